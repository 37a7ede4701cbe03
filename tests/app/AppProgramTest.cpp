// ostrel-app run as a user runs it: on the demo page served over loopback with the
// probe host on loopback, and on a page that ends the application.

#include "tests/support/HttpTestServer.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string shellQuoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct AppRun {
    int status = -1;
    std::string output;
};

AppRun runApp(const std::string& home, const std::string& arguments)
{
    std::string command = "OSTREL_HOME=" + shellQuoted(home) + " " + shellQuoted(OSTREL_APP_PATH) + " " + arguments
        + " 2>&1";
    AppRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 4096> buffer;
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        run.output.append(buffer.data(), n);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class AppProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* source = std::getenv("OSTREL_SOURCE_DIR");
        ASSERT_TRUE(source && *source) << "OSTREL_SOURCE_DIR is not set";
        m_source = source;
        std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-app-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir, ec);
    }
    std::string settingsFor(const std::string& entry)
    {
        return "--set " + shellQuoted("EntryPage=" + entry) + " --set ProbeHost=127.0.0.1";
    }

    ostrel::test::HttpTestServer m_server;
    std::string m_source;
    std::string m_dir;
};

TEST_F(AppProgramTest, DemoPageStartsOnTheFirstReachableReportAndTalksToTheShell)
{
    ASSERT_TRUE(m_server.server().set_mount_point("/", m_source + "/resources/demo"));
    AppRun run = runApp(m_dir + "/home", "--frames 120 " + settingsFor(m_server.url("/index.html")));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("**************************网络监测只调用了1次**************************"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("page: game URL " + m_server.url("/index.html") + "?platform=IOS&sdktype="),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("page: network "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("PHSDK HideLoading"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("account: initWithConfig"), std::string::npos) << run.output;
    // The app key is a secret.
    EXPECT_EQ(run.output.find("0123456789ABCDEF0123456789ABCDEF"), std::string::npos);
}

TEST_F(AppProgramTest, ExitAppEndsWithStatusZeroAfterTheRuntimeWroteItsStorage)
{
    ASSERT_TRUE(m_server.server().set_mount_point("/", m_source + "/tests/app/fixtures/exit"));
    // Far more frames than the page needs: only its exitApp ends the run early.
    const std::string arguments = "--frames 20000 " + settingsFor(m_server.url("/index.html"));
    AppRun first = runApp(m_dir + "/home", arguments);
    EXPECT_EQ(first.status, 0) << first.output;
    EXPECT_NE(first.output.find("page: previous runs none"), std::string::npos) << first.output;
    EXPECT_NE(first.output.find("page: asking to exit"), std::string::npos) << first.output;
    EXPECT_EQ(first.output.find("frames: "), std::string::npos) << "the run went on after exitApp";

    AppRun second = runApp(m_dir + "/home", arguments);
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_NE(second.output.find("page: previous runs 1"), std::string::npos) << second.output;
}

TEST_F(AppProgramTest, UnknownSettingIsAUsageError)
{
    AppRun run = runApp(m_dir + "/home", "--set NoSuchKey=1");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("no setting NoSuchKey"), std::string::npos) << run.output;
}

} // namespace
