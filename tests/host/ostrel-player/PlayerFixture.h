#pragma once

// What a test of ostrel-player on a page needs: a loopback HTTP server to serve the page
// and take the page's report, and a scratch directory for the player's home and the test's
// files.

#include "tests/support/HttpTestServer.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>

// The whole content of a file, empty when it cannot be read.
inline std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PlayerFixture : public ::testing::Test {
public:
    // True in a build under AddressSanitizer or ThreadSanitizer, where the player runs a page
    // several times slower: a page that plays thousands of frames plays fewer there, so its run
    // stays bounded by its work.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    static constexpr bool kSanitized = true;
#else
    static constexpr bool kSanitized = false;
#endif

    // How long a page may take to report before the run counts as hung: a safety net, not a
    // verdict. Alone a page here reports within seconds; this leaves room for a machine running
    // twelve times as many busy processes as it has cores besides (a thousand pictures asked at
    // once took over 180 s there), and a sanitized player on a machine that busy draws a frame
    // in a second or more.
    static constexpr std::chrono::seconds kPageRunLimit {kSanitized ? 1800 : 600};

    // The frames or seconds a long-play page plays: the environment's `name` (OSTREL_LONG_PLAY_FRAMES,
    // OSTREL_LONG_PLAY_SECONDS; say 20000 and 600) when set, else the suite's own.
    static int longPlay(const char* name, int suite)
    {
        const char* text = std::getenv(name);
        const int value = text ? std::atoi(text) : 0;
        return value > 0 ? value : suite;
    }

    // How many collections of `scope` ("Eden" for young, "Full") the engine logged in a player's
    // output, run with JSC_logGC=basic.
    static int loggedCollections(const std::string& output, const std::string& scope)
    {
        const std::string mark = "=> " + scope + "Collection";
        int count = 0;
        for (std::size_t at = output.find(mark); at != std::string::npos; at = output.find(mark, at + 1))
            ++count;
        return count;
    }
    // When the environment asks the engine to log its collections (JSC_logGC=basic), prints how
    // many of each kind it ran in a player's output: long-play figures come with them.
    static void printLoggedCollections(const std::string& name, const std::string& output)
    {
        if (std::getenv("JSC_logGC"))
            std::cout << name << ": the engine's collections: young " << loggedCollections(output, "Eden") << ", full "
                      << loggedCollections(output, "Full") << "\n";
    }

    // Gives a page report(text), which posts the text to "/report".
    static constexpr const char* kReportScript =
        "function report(text) {"
        " var request = new XMLHttpRequest(); request.open('POST', '/report'); request.send(text); }\n";
    // Gives a page cpuMs(): the processor time, in ms, that the player's main thread (where script
    // runs) has used so far, read by the server while the page waits on a synchronous request;
    // NaN when it could not be read. Load delays a page without adding to it, so a page weighs
    // the cost of its work by it, never by its clock.
    static constexpr const char* kCpuScript =
        "function cpuMs() {"
        " var request = new XMLHttpRequest(); request.open('POST', '/cpu', false); request.send('');"
        " var text = request.responseText; return text ? Number(text) : NaN; }\n";

    // Gives a page residentMiB(): the memory the player holds resident now, in MiB, read by the
    // server while the page waits; NaN when it could not be read.
    static constexpr const char* kResidentScript =
        "function residentMiB() {"
        " var request = new XMLHttpRequest(); request.open('POST', '/resident', false); request.send('');"
        " var text = request.responseText; return text ? Number(text) / 1024 : NaN; }\n";

    // A page that draws a small stage every frame, so the game counts as running when the
    // player is stopped, and then runs `script`. The drawing function has a name no page's
    // script uses: pages count their own frames in a global `frame`.
    static std::string playingPage(const std::string& script)
    {
        return std::string("<!DOCTYPE html><html><body><canvas id=\"stage\"></canvas><script>\n") + kReportScript
            + kCpuScript
            + "var stage = document.getElementById('stage'); stage.width = 64; stage.height = 64;\n"
              "var stageContext = stage.getContext('2d'), frames = 0;\n"
              "function drawStage() {\n"
              "  stageContext.fillRect(0, 0, 8, 8); ++frames; requestAnimationFrame(drawStage);\n"
              "}\n"
              "requestAnimationFrame(drawStage);\n"
            + script + "\n</script></body></html>\n";
    }

protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_dir.empty()) << "no scratch directory";
        m_server.server().Post("/report", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(m_reportMutex);
            m_report = request.body;
            response.set_content("ok", "text/plain");
        });
        m_server.server().Post("/cpu", [this](const httplib::Request&, httplib::Response& response) {
            // This test's server is in the player's command line, which tells it from the
            // players of tests running beside it.
            std::optional<double> ms = ostrel::test::mainThreadCpuMs("ostrel-player", m_server.url("/"));
            response.set_header("Cache-Control", "no-store");
            response.set_content(ms ? std::to_string(*ms) : "NaN", "text/plain");
        });
        m_server.server().Post("/resident", [this](const httplib::Request&, httplib::Response& response) {
            std::optional<long> kib = ostrel::test::residentKiB("ostrel-player", m_server.url("/"));
            response.set_header("Cache-Control", "no-store");
            response.set_content(kib ? std::to_string(*kib) : "NaN", "text/plain");
        });
    }

    void servePage(const std::string& path, const std::string& html)
    {
        m_server.server().Get(path, [html](const httplib::Request&, httplib::Response& response) {
            response.set_content(html, "text/html");
        });
    }
    // Serves the npm packages of the tree under "/node_modules/", as pages of games load their
    // engines.
    void serveNodeModules()
    {
        const char* source = std::getenv("OSTREL_SOURCE_DIR");
        m_server.server().set_mount_point("/node_modules",
                                          std::string(source && *source ? source : ".") + "/node_modules");
    }
    // What a page last posted to "/report".
    std::optional<std::string> report()
    {
        std::lock_guard lock(m_reportMutex);
        return m_report;
    }
    void forgetReport()
    {
        std::lock_guard lock(m_reportMutex);
        m_report.reset();
    }
    // Plays the page served at `path` in ostrel-player, with `options` before its URL and its home
    // in the scratch directory, until the page reports (or `limit` passes: the run has hung).
    ostrel::test::ProgramRun playPage(const std::string& path, const std::string& options,
                                      std::chrono::seconds limit = kPageRunLimit)
    {
        forgetReport();
        return ostrel::test::runProgramUntil(
            OSTREL_PLAYER_PATH, m_dir + "/home", options + " " + ostrel::test::shellQuoted(m_server.url(path)),
            [this] { return report().has_value(); }, limit);
    }
    ostrel::test::HttpTestServer m_server;
    ostrel::test::ScratchDirectory m_scratch {"ostrel-player"};
    const std::string m_dir = m_scratch.path();

private:
    std::mutex m_reportMutex;
    std::optional<std::string> m_report;
};
