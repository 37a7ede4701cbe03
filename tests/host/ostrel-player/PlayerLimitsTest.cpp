// Limits that keep a hostile page or server from exhausting the host, met as a game meets
// them: through ostrel-player with the program's own options and caps, nothing lowered for
// the test. The pages report back to the loopback server and the player is then stopped as
// a person stops it.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/WebSocketTestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;
using ostrel::test::WebSocketTestServer;

constexpr auto kRunLimit = std::chrono::seconds(90);

// The stage draws every frame, so the game counts as running when the player is stopped.
std::string pageWith(const std::string& script)
{
    return std::string("<!DOCTYPE html><html><body><canvas id=\"stage\"></canvas><script>\n")
        + PlayerFixture::kReportScript
        + "var stage = document.getElementById('stage'); stage.width = 64; stage.height = 64;\n"
          "var stageContext = stage.getContext('2d'), frames = 0;\n"
          "function frame() { stageContext.fillRect(0, 0, 8, 8); ++frames; requestAnimationFrame(frame); }\n"
          "requestAnimationFrame(frame);\n"
        + script + "\n</script></body></html>\n";
}

class PlayerLimitsTest : public PlayerFixture {
protected:
    // Runs the player on the page at `path` until the page reported.
    ProgramRun playUntilReport(const std::string& path, const std::string& options)
    {
        forgetReport();
        return ostrel::test::runProgramUntil(
            OSTREL_PLAYER_PATH, m_dir + "/home", options + " " + shellQuoted(m_server.url(path)),
            [this] { return report().has_value(); }, kRunLimit);
    }
};

// Thirty canvases of 2048 x 2048 (16 MiB each) and twelve uploads of 16 MiB under a budget of
// 48 MiB: canvases past it get no context, uploads past it answer OUT_OF_MEMORY, and the
// process grows by about the budget, not by the 672 MiB asked for.
TEST_F(PlayerLimitsTest, AGraphicsBudgetOptionBoundsThePlayersMemory)
{
    servePage("/plain.html", pageWith("requestAnimationFrame(function () { report('plain'); });"));
    servePage("/budget.html", pageWith(R"(
        var made = [], refused = 0;
        for (var i = 0; i < 30; ++i) {
            var c = document.createElement('canvas'); c.width = 2048; c.height = 2048;
            var x = c.getContext('2d');
            if (!x) { ++refused; continue; }
            // Read back, so the storage is really there.
            x.fillRect(0, 0, 2048, 2048); x.getImageData(0, 0, 1, 1); made.push(c);
        }
        made.forEach(function (c) { c.width = 0; c.height = 0; });
        var gl = document.createElement('canvas').getContext('webgl');
        var pixels = new Uint8Array(2048 * 2048 * 4).fill(200);
        var ok = 0, outOfMemory = 0, other = 0;
        for (var i = 0; i < 12; ++i) {
            gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
            gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 2048, 2048, 0, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
            var error = gl.getError();
            if (error === 0) ++ok; else if (error === gl.OUT_OF_MEMORY) ++outOfMemory; else ++other;
        }
        gl.finish();
        // A WebGL canvas grown past the budget keeps its drawing buffer, and says so.
        var grown = document.createElement('canvas'); grown.width = 4096; grown.height = 1;
        var g = grown.getContext('webgl');
        grown.height = 4096;
        var kept = g.drawingBufferWidth + 'x' + g.drawingBufferHeight;
        requestAnimationFrame(function () {
            report('budget ' + [made.length, refused, ok, outOfMemory, other, kept].join(' '));
        });
    )"));

    ProgramRun plain = playUntilReport("/plain.html", "");
    ASSERT_EQ(plain.status, 0) << plain.output;
    ASSERT_FALSE(plain.timedOut) << plain.output;
    ProgramRun run = playUntilReport("/budget.html", "--option graphics.memoryBudgetMB=48");
    EXPECT_EQ(run.status, 0) << run.output;
    ASSERT_FALSE(run.timedOut) << run.output;

    int made = -1, refused = -1, ok = -1, outOfMemory = -1, other = -1;
    char kept[32] = {};
    const std::string text = report().value_or("");
    ASSERT_EQ(std::sscanf(text.c_str(), "budget %d %d %d %d %d %31s", &made, &refused, &ok, &outOfMemory, &other, kept),
              6)
        << text;
    EXPECT_GE(made, 1);
    EXPECT_LE(made, 3) << "48 MiB hold three canvases of 16 MiB at most";
    EXPECT_EQ(made + refused, 30);
    EXPECT_GE(ok, 1) << "the canvases gave their memory back";
    EXPECT_LE(ok, 3);
    EXPECT_EQ(ok + outOfMemory, 12);
    EXPECT_EQ(other, 0);
    EXPECT_STREQ(kept, "4096x1") << "the drawing buffer's size, not the canvas's";

    // The page's own 16 MiB array and copies on the way come on top of the budget; a budget
    // that did not hold would add hundreds of MiB.
    constexpr long kAllowanceKiB = 200 * 1024;
    EXPECT_LE(run.peakResidentKiB, plain.peakResidentKiB + kAllowanceKiB)
        << "peak " << run.peakResidentKiB / 1024 << " MiB against " << plain.peakResidentKiB / 1024
        << " MiB for a page that asks for nothing";
}

// Records what the socket on `url` hears after it sent `command`; once it closed, a second
// socket's echo shows the page can go on.
constexpr const char* kSocketScript = R"(
    var events = [];
    var ws = new WebSocket(url);
    ws.binaryType = 'arraybuffer';
    ws.onopen = function () { events.push('open'); ws.send(command); };
    ws.onmessage = function (e) { events.push('message ' + e.data.byteLength); };
    ws.onerror = function () { events.push('error'); };
    ws.onclose = function (e) {
        events.push('close ' + e.code);
        var next = new WebSocket(url);
        next.onopen = function () { next.send('after'); };
        next.onmessage = function (e) {
            events.push('echo ' + e.data); next.close(); report('events ' + events.join());
        };
    };)";

// A server sends one message just past the program's 64 MiB cap, in 1 MiB writes, as one frame
// or as 65 fragments: the page hears an error and the close, never the message, and can still
// open the next socket; the player ends cleanly.
TEST_F(PlayerLimitsTest, AWebSocketMessagePastTheCapFailsOnlyItsConnection)
{
    const std::string mib = std::to_string(1u << 20);
    struct Case {
        const char* page;
        std::string command;
    } cases[] = {
        {"/frame.html", "frame " + std::to_string((64u << 20) + 1) + " " + mib},
        {"/fragments.html", "fragments 65 " + mib},
    };
    WebSocketTestServer server;
    ASSERT_TRUE(server.running());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        servePage(c.page,
                  pageWith("var url = '" + server.url("/big") + "', command = '" + c.command + "';\n" + kSocketScript));
        ProgramRun run = playUntilReport(c.page, "");
        EXPECT_EQ(run.status, 0) << run.output;
        ASSERT_FALSE(run.timedOut) << run.output;
        // The connection failed on our side, so no close frame of the peer's gave a code.
        EXPECT_EQ(report().value_or(""), "events open,error,close 1005,echo after");
    }
}

} // namespace
