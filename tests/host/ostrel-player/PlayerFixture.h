#pragma once

// What a test of ostrel-player on a page needs: a loopback HTTP server to serve the page
// and take the page's report, and a scratch directory for the player's home and the test's
// files.

#include "tests/support/HttpTestServer.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>

class PlayerFixture : public ::testing::Test {
public:
    // Gives a page report(text), which posts the text to "/report".
    static constexpr const char* kReportScript =
        "function report(text) {"
        " var request = new XMLHttpRequest(); request.open('POST', '/report'); request.send(text); }\n";

    // A page that draws a small stage every frame, so the game counts as running when the
    // player is stopped, and then runs `script`.
    static std::string playingPage(const std::string& script)
    {
        return std::string("<!DOCTYPE html><html><body><canvas id=\"stage\"></canvas><script>\n") + kReportScript
            + "var stage = document.getElementById('stage'); stage.width = 64; stage.height = 64;\n"
              "var stageContext = stage.getContext('2d'), frames = 0;\n"
              "function frame() { stageContext.fillRect(0, 0, 8, 8); ++frames; requestAnimationFrame(frame); }\n"
              "requestAnimationFrame(frame);\n"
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
    }

    void servePage(const std::string& path, const std::string& html)
    {
        m_server.server().Get(path, [html](const httplib::Request&, httplib::Response& response) {
            response.set_content(html, "text/html");
        });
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
    ostrel::test::HttpTestServer m_server;
    ostrel::test::ScratchDirectory m_scratch {"ostrel-player"};
    const std::string m_dir = m_scratch.path();

private:
    std::mutex m_reportMutex;
    std::optional<std::string> m_report;
};
