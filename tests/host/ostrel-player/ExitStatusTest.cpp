// The host program's exit status, as a script that runs it in CI sees it: 3 when the game
// did not start (its page or package did not load, saying why, or it never reached running
// within the frames), 4 for an uncaught script error only with --fail-on-error, 0 for a page that ran.

#include "tests/support/HttpTestServer.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;

// Draws every frame, so the runtime reaches running, and throws in a script of its own.
constexpr const char* kThrowingPage = R"(<!DOCTYPE html>
<html><body><canvas id="stage"></canvas>
<script>
  var canvas = document.getElementById('stage');
  var ctx = canvas.getContext('2d');
  function frame() {
    ctx.fillStyle = '#336699';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    requestAnimationFrame(frame);
  }
  requestAnimationFrame(frame);
</script>
<script>throw new Error('thrown at load');</script>
</body></html>)";

// Loads, but draws nothing: the runtime stays "starting".
constexpr const char* kIdlePage = "<!DOCTYPE html><html><body><script>console.log('idle page');</script></body></html>";

class ExitStatusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* source = std::getenv("OSTREL_SOURCE_DIR");
        ASSERT_TRUE(source && *source) << "OSTREL_SOURCE_DIR is not set";
        ASSERT_TRUE(m_server.server().set_mount_point("/demo", std::string(source) + "/resources/demo"));
        for (const auto& [path, body] : {std::pair {"/throws.html", kThrowingPage}, {"/idle.html", kIdlePage}}) {
            m_server.server().Get(path, [body = std::string(body)](const httplib::Request&, httplib::Response& r) {
                r.set_content(body, "text/html");
            });
        }
        // Two MiB of page: past a disk cache of one, which could never keep it, and past a bound
        // of one on what is held in memory.
        m_server.server().Get("/large.html", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(std::string(kIdlePage) + std::string(std::size_t {2} << 20, ' '), "text/html");
        });
        // Announces more page than it sends, then closes the connection.
        m_server.server().Get("/cut.html", [](const httplib::Request&, httplib::Response& r) {
            r.set_content_provider(100000, "text/html", [](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset > 0)
                    return false;
                return sink.write(kIdlePage, std::strlen(kIdlePage));
            });
        });
        std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-exit-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir, ec);
    }

    ostrel::test::HttpTestServer m_server;
    std::string m_dir;
};

TEST_F(ExitStatusTest, EachWayARunEndsHasItsStatusAndSaysWhy)
{
    struct Case {
        const char* name;
        std::string arguments;
        int status;
        // On stderr, besides the game's URL where it failed; empty: no failure message.
        std::string says;
        std::string url;
    };
    const std::string unreachable = "http://127.0.0.1:1/nothing.html";
    const std::vector<Case> cases = {
        {"unreachable URL", "--frames 600 " + unreachable, 3, "did not load: no answer", unreachable},
        {"missing file", "--frames 600 /nonexistent/file.html", 3, "did not load", "/nonexistent/file.html"},
        {"missing package", "--option runtime.mode=1 --frames 600 /nonexistent/game.zip", 3,
         "did not load: No such file or directory", "/nonexistent/game.zip"},
        // The limit is named: the connection itself was fine. A page larger than the HTTP cache
        // is handed over from memory, so only the bound on bodies in memory stops it.
        {"a page larger than the HTTP cache and the memory bound",
         "--option httpCache.sizeMB=1 --option memoryBodyLimit=1048576 --frames 600 " + m_server.url("/large.html"), 3,
         "did not load: its body passed the size limit of 1 MiB", m_server.url("/large.html")},
        // The server answered: the network is not what failed, and the message says what did.
        {"a page cut short by the server", "--frames 600 " + m_server.url("/cut.html"), 3,
         "did not load: the connection closed before the body ended", m_server.url("/cut.html")},
        {"a page that never draws", "--frames 30 " + m_server.url("/idle.html"), 3,
         "did not reach running within 30 frames", m_server.url("/idle.html")},
        {"a page that throws at load", "--frames 150 " + m_server.url("/throws.html"), 0, "", ""},
        {"a page that throws at load, --fail-on-error", "--fail-on-error --frames 150 " + m_server.url("/throws.html"),
         4, "1 uncaught script error (--fail-on-error)", ""},
        {"the demo page, --fail-on-error", "--frames 150 --fail-on-error " + m_server.url("/demo/index.html"), 0, "",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run = ostrel::test::runProgram(OSTREL_PLAYER_PATH, m_dir + "/home", c.arguments);
        EXPECT_EQ(run.status, c.status) << run.output;
        if (c.says.empty()) {
            EXPECT_EQ(run.output.find("ostrel-player: "), std::string::npos) << run.output;
            continue;
        }
        EXPECT_NE(run.output.find("ostrel-player: " + c.url), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
}

} // namespace
