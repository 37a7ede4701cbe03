// A page's WebSockets in ostrel-player against a loopback server, ended each way a game
// meets: the server closes with its own code and reason (a player sent away because they
// logged in elsewhere), the page closes twice with a code of its own, and the link is cut.
// The page's close event says what a browser's would.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/WebSocketTestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;
using ostrel::test::WebSocketTestServer;

// Each socket records "code:reason:wasClean:readyState" of its close event; the page reports
// them, with the count of close events, once all three have closed.
std::string socketClosePage(const std::string& serverUrl)
{
    return PlayerFixture::playingPage(
        "var results = {}, closes = 0, base = '" + serverUrl
        + "';\n"
          "function watch(name, onopen) {\n"
          "  var ws = new WebSocket(base + name);\n"
          "  ws.onopen = function () { onopen(ws); };\n"
          "  ws.onerror = function () { };\n"
          "  ws.addEventListener('close', function (e) {\n"
          "    ++closes;\n"
          "    results[name] = [e.code, e.reason, e.wasClean, ws.readyState].join(':');\n"
          "    if (Object.keys(results).length === 3)\n"
          "      setTimeout(function () {\n"
          "        report([results.server, results.page, results.cut, closes].join(' '));\n"
          "      }, 500);\n"
          "  });\n"
          "}\n"
          "watch('server', function (ws) { ws.send('close 4001 bye-reason'); });\n"
          "watch('page', function (ws) { ws.close(4000, 'done'); ws.close(); });\n"
          "watch('cut', function (ws) { ws.send('drop'); });\n");
}

class SocketClosePageTest : public PlayerFixture { };

TEST_F(SocketClosePageTest, TheCloseEventCarriesTheServersCodeOrThePagesFirstOne)
{
    WebSocketTestServer sockets;
    ASSERT_TRUE(sockets.running());
    servePage("/index.html", socketClosePage(sockets.url("/")));
    ProgramRun run = ostrel::test::runProgramUntil(
        OSTREL_PLAYER_PATH, m_dir + "/home", shellQuoted(m_server.url("/index.html")),
        [this] { return report().has_value(); }, kPageRunLimit);
    ASSERT_FALSE(run.timedOut) << run.output;
    // The server's own code and reason, from a clean handshake; the page's first close code,
    // not the 1005 of its second close(); a cut link had no handshake and says so.
    EXPECT_EQ(report().value_or(""), "4001:bye-reason:true:3 4000:done:true:3 1005::false:3 3") << run.output;
    // The page's close went out once, with its first code and reason, whatever the second
    // close() asked.
    EXPECT_EQ(sockets.closeCodesReceived(), std::vector<int> {4000});
    EXPECT_EQ(sockets.closeReasonsReceived(), std::vector<std::string> {"done"});
}

} // namespace
