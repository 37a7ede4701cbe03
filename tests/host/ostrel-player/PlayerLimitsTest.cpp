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
using ostrel::test::WebSocketTestServer;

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

class PlayerLimitsTest : public PlayerFixture { };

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

    ProgramRun plain = playPage("/plain.html", "");
    ASSERT_EQ(plain.status, 0) << plain.output;
    ASSERT_FALSE(plain.timedOut) << plain.output;
    ProgramRun run = playPage("/budget.html", "--option graphics.memoryBudgetMB=48");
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

// Under a budget of 64 MiB, WebGL buffers and renderbuffers of 32 MiB fit two at a time at
// most: the rest answer OUT_OF_MEMORY without taking memory, deleting one gives its bytes back,
// and a buffer of 256 MiB is refused outright.
TEST_F(PlayerLimitsTest, WebGLBuffersAndRenderbuffersCountAgainstTheGraphicsBudget)
{
    servePage("/glbudget.html", pageWith(R"(
        var gl = document.createElement('canvas').getContext('webgl');
        var size = 32 * 1024 * 1024, side = 4096;
        gl.getError();
        function tally(make) {
            var made = [], refused = 0, other = 0;
            for (var i = 0; i < 6; ++i) {
                var object = make();
                var error = gl.getError();
                if (error === 0) made.push(object); else if (error === gl.OUT_OF_MEMORY) ++refused; else ++other;
            }
            return {made: made, refused: refused, other: other};
        }
        var buffers = tally(function () {
            var b = gl.createBuffer(); gl.bindBuffer(gl.ARRAY_BUFFER, b);
            gl.bufferData(gl.ARRAY_BUFFER, size, gl.STATIC_DRAW); return b;
        });
        // Deleted, their data leaves the budget; data replaced by less gives back the rest.
        buffers.made.forEach(function (b) { gl.deleteBuffer(b); });
        var again = gl.createBuffer(); gl.bindBuffer(gl.ARRAY_BUFFER, again);
        gl.bufferData(gl.ARRAY_BUFFER, size, gl.STATIC_DRAW);
        var afterDelete = gl.getError();
        gl.bufferData(gl.ARRAY_BUFFER, 256 * 1024 * 1024, gl.STATIC_DRAW);
        var huge = gl.getError();
        gl.bufferData(gl.ARRAY_BUFFER, 16, gl.STATIC_DRAW);
        var shrunk = gl.getError();
        var renderbuffers = tally(function () {
            var r = gl.createRenderbuffer(); gl.bindRenderbuffer(gl.RENDERBUFFER, r);
            gl.renderbufferStorage(gl.RENDERBUFFER, gl.RGBA4, side, side); return r;
        });
        requestAnimationFrame(function () {
            report('glbudget ' + [buffers.made.length, buffers.refused, buffers.other, afterDelete, huge, shrunk,
                                  renderbuffers.made.length, renderbuffers.refused, renderbuffers.other].join(' '));
        });
    )"));

    ProgramRun run = playPage("/glbudget.html", "--option graphics.memoryBudgetMB=64");
    EXPECT_EQ(run.status, 0) << run.output;
    ASSERT_FALSE(run.timedOut) << run.output;
    int buffers = -1, buffersRefused = -1, buffersOther = -1, afterDelete = -1, huge = -1, shrunk = -1;
    int renderbuffers = -1, renderbuffersRefused = -1, renderbuffersOther = -1;
    const std::string text = report().value_or("");
    ASSERT_EQ(std::sscanf(text.c_str(), "glbudget %d %d %d %d %d %d %d %d %d", &buffers, &buffersRefused, &buffersOther,
                          &afterDelete, &huge, &shrunk, &renderbuffers, &renderbuffersRefused, &renderbuffersOther),
              9)
        << text;
    constexpr int kOutOfMemory = 0x0505;
    EXPECT_GE(buffers, 1);
    EXPECT_LE(buffers, 2) << "64 MiB hold two buffers of 32 MiB at most";
    EXPECT_EQ(buffers + buffersRefused, 6);
    EXPECT_EQ(buffersOther, 0);
    EXPECT_EQ(afterDelete, 0) << "deleted buffers gave their bytes back";
    EXPECT_EQ(huge, kOutOfMemory);
    EXPECT_EQ(shrunk, 0);
    EXPECT_GE(renderbuffers, 1);
    EXPECT_LE(renderbuffers, 2) << "64 MiB hold two renderbuffers of 4096 x 4096 RGBA4 at most";
    EXPECT_EQ(renderbuffers + renderbuffersRefused, 6);
    EXPECT_EQ(renderbuffersOther, 0);
    EXPECT_NE(run.output.find("WebGL.bufferData: Error(GL_OUT_OF_MEMORY)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("WebGL.renderbufferStorage: Error(GL_OUT_OF_MEMORY)"), std::string::npos) << run.output;
}

// A page that keeps what it allocates, in a timer loop as the page that found it did or in
// one loop that never returns, is ended once it passes the script memory limit: the player
// says so, names the limit and exits with its own status, having held about the limit. Each
// page stops by itself at 768 MiB, so a player without the limit reports instead of
// exhausting the machine.
TEST_F(PlayerLimitsTest, APageThatKeepsAllocatingIsEndedAtItsScriptMemoryLimit)
{
    struct Case {
        const char* page;
        const char* script;
    } cases[] = {
        {"/timer.html", R"(
            var kept = [];
            function grow() {
                for (var i = 0; i < 4; ++i) kept.push(new Array(1 << 20).fill(i));
                if (kept.length >= 96) { report('kept ' + kept.length); return; }
                setTimeout(grow, 0);
            }
            setTimeout(grow, 0);)"},
        {"/loop.html", R"(
            var kept = [];
            while (kept.length < 96) kept.push(new Array(1 << 20).fill(kept.length));
            report('kept ' + kept.length);)"},
    };
    constexpr long kLimitMiB = 256;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        servePage(c.page, pageWith(c.script));
        ProgramRun run = playPage(c.page, "--option script.memoryLimitMB=" + std::to_string(kLimitMiB));
        EXPECT_FALSE(report().has_value()) << "the page ran past its limit: " << report().value_or("");
        EXPECT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.status, 5) << run.output;
        EXPECT_NE(run.output.find("was ended: its memory passed the limit of 256 MB"), std::string::npos) << run.output;
        // The line says what was measured: the process's memory besides the graphics budget.
        EXPECT_NE(run.output.find("The page's memory passed its limit of 256 MB: the process holds "),
                  std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("of canvases, textures and images in the graphics budget"), std::string::npos)
            << run.output;
        // The script that was stopped is no error of the page's.
        EXPECT_EQ(run.output.find("JS Error"), std::string::npos) << run.output;
        // Measured every 100 ms of script: the page overshoots by what it allocates between two
        // looks, far less than the 768 MiB it asks for.
        EXPECT_LE(run.peakResidentKiB, (kLimitMiB + 128) * 1024) << "peak " << run.peakResidentKiB / 1024 << " MiB";
    }
}

// A chain where each call sets two zero-delay timeouts multiplies without end; the page's own
// two-second timeout still fires, after the chain timers that fell due before it, within a
// few seconds of frame time, and the frames go on meanwhile.
TEST_F(PlayerLimitsTest, ZeroDelayTimersThatMultiplyDoNotHoldBackALaterTimer)
{
    servePage("/chain.html", pageWith(R"(
        var stop = false, runs = 0;
        function chain() { if (stop) return; ++runs; setTimeout(chain, 0); setTimeout(chain, 0); }
        setTimeout(function () {
            stop = true;
            var at = frames;
            requestAnimationFrame(function () { report('fired ' + at + ' ' + runs); });
        }, 2000);
        chain();)"));
    ProgramRun run = playPage("/chain.html", "--frames 1200");
    ASSERT_FALSE(run.timedOut) << "the two-second timer never fired";
    int frame = -1;
    long runs = -1;
    const std::string text = report().value_or("");
    ASSERT_EQ(std::sscanf(text.c_str(), "fired %d %ld", &frame, &runs), 2) << text;
    // Due at frame 120; the chain timers already due go first, about as many frames again.
    EXPECT_GE(frame, 119);
    EXPECT_LE(frame, 600) << "the chain held the timer back " << frame << " frames";
    EXPECT_GT(runs, 1000);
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
        ProgramRun run = playPage(c.page, "");
        EXPECT_EQ(run.status, 0) << run.output;
        ASSERT_FALSE(run.timedOut) << run.output;
        // The connection failed on our side, so no close frame of the peer's gave a code.
        EXPECT_EQ(report().value_or(""), "events open,error,close 1005,echo after");
    }
}

} // namespace
