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
