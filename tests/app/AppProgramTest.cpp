// ostrel-app run as a user runs it: on the demo page served over loopback with the
// probe host on loopback, and on a page that ends the application.

#include "tests/support/HttpTestServer.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/StuckPageRun.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using ostrel::test::ProgramRun;

// The key scripts/run.sh signs the demo's account requests with.
constexpr const char* kDemoSigningKey = "d3e0c0ffee5e7b1a2c4d6e8f0a1b3c59";
using ostrel::test::shellQuoted;

ProgramRun runApp(const std::string& home, const std::string& arguments)
{
    return ostrel::test::runProgram(OSTREL_APP_PATH, home, arguments);
}

// What a run that reached running printed: the page drew its first frame.
constexpr const char* kRunning = R"(Get @onState: {"state":"running"})";
// Frames enough that a run never ends by them: a run ends once it has printed what its test
// judges, and the frames are only a safety net.
constexpr const char* kSafetyFrames = "--frames 30000 ";

// Runs ostrel-app until `done` says what it has printed so far holds all its test judges, then
// ends it the normal way (SIGTERM).
ProgramRun runAppUntil(const std::string& home, const std::string& arguments,
                       const std::function<bool(const std::string&)>& done)
{
    std::string progress;
    ProgramRun run = ostrel::test::runProgramUntil(
        OSTREL_APP_PATH, home, arguments, [&] { return done(progress); }, std::chrono::minutes(4), &progress);
    EXPECT_FALSE(run.timedOut) << run.output;
    return run;
}

// Whether `output` holds each of `lines`.
bool printedAll(const std::string& output, const std::vector<std::string>& lines)
{
    return std::all_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return output.find(line) != std::string::npos; });
}

// Whether the person of the run is through the script: done, or given up (which the test tells).
bool personThrough(const std::string& output)
{
    return output.find("person: done") != std::string::npos || output.find("person: gave up") != std::string::npos;
}

class AppProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* source = std::getenv("OSTREL_SOURCE_DIR");
        ASSERT_TRUE(source && *source) << "OSTREL_SOURCE_DIR is not set";
        m_source = source;
        ASSERT_FALSE(m_dir.empty()) << "no scratch directory";
    }
    std::string settingsFor(const std::string& entry)
    {
        return "--set " + shellQuoted("EntryPage=" + entry) + " --set ProbeHost=127.0.0.1";
    }

    // scripts/demo-server.py on loopback: the account API over http and the channel
    // operator's API over https, with the CA the application is told to trust.
    struct DemoServer {
        pid_t pid = -1;
        std::string port, securePort, ca;
        // What the server printed: scripts/run.sh shows it beside the application's lines.
        std::string logPath;
        std::string output() const
        {
            std::ifstream in(logPath);
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        ~DemoServer()
        {
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
    };
    void startDemoServer(DemoServer& demo)
    {
        const std::string portFile = m_dir + "/port";
        demo.logPath = m_dir + "/demo-server.log";
        demo.pid = fork();
        ASSERT_GE(demo.pid, 0);
        if (demo.pid == 0) {
            FILE* log = std::fopen(demo.logPath.c_str(), "w");
            if (log) {
                dup2(fileno(log), STDOUT_FILENO);
                dup2(fileno(log), STDERR_FILENO);
            }
            const std::string script = m_source + "/scripts/demo-server.py";
            const std::string folder = m_source + "/resources/demo";
            execlp("python3", "python3", script.c_str(), folder.c_str(), portFile.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Python starts slowly on a loaded machine: wait for the ports as long as the server lives.
        for (int i = 0; i < 1200 && demo.ca.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::ifstream in(portFile);
            in >> demo.port >> demo.securePort >> demo.ca;
            if (waitpid(demo.pid, nullptr, WNOHANG) != 0) {
                demo.pid = -1;
                break;
            }
        }
        ASSERT_FALSE(demo.port.empty()) << "the demo server did not start";
    }
    // The channel SDK on the demo server's operator API, played by the person of `script`.
    // The CA the application trusts is the demo server's unless another is named.
    static std::string channelSettings(const DemoServer& demo, const std::string& script, std::string ca = {})
    {
        return " --set " + shellQuoted("ChannelAPIBase=https://127.0.0.1:" + demo.securePort + "/sdkapicoupon2/")
            + " --set " + shellQuoted("TrustedCertificates=" + (ca.empty() ? demo.ca : ca)) + " --set "
            + shellQuoted("Demo.Script=" + script);
    }
    // The demo with a person who signs in with an account and password once, until the person is
    // through and the failed login's toast is shown.
    ProgramRun runLoginAttempt(const DemoServer& demo, const std::string& extra, const std::string& ca = {})
    {
        const std::string script = m_dir + "/person.txt";
        {
            std::ofstream out(script);
            out << "tap 账号登录\ntype 1 player01\ntype 2 demo-pass-1\ntick 《用户协议》\ntap 登录\n";
        }
        const std::string base = "http://127.0.0.1:" + demo.port;
        return runAppUntil(m_dir + "/home",
                           kSafetyFrames + settingsFor(base + "/index.html") + " --set "
                               + shellQuoted("AccountSettings.APIBase=" + base) + " --set "
                               + shellQuoted("AccountSettings.WebBase=" + base) + extra
                               + channelSettings(demo, script, ca),
                           [](const std::string& output) {
                               return personThrough(output) && output.find("toast: 服务器错误") != std::string::npos;
                           });
    }

    ostrel::test::HttpTestServer m_server;
    std::string m_source;
    ostrel::test::ScratchDirectory m_scratch {"ostrel-app"};
    const std::string m_dir = m_scratch.path();
};

TEST_F(AppProgramTest, DemoPageStartsOnTheFirstReachableReportAndTalksToTheShell)
{
    ASSERT_TRUE(m_server.server().set_mount_point("/", m_source + "/resources/demo"));
    ProgramRun run = runAppUntil(m_dir + "/home", kSafetyFrames + settingsFor(m_server.url("/index.html")),
                                 [](const std::string& output) {
                                     return printedAll(output,
                                                       {kRunning, "网络监测只调用了1次", "page: game URL ",
                                                        "page: network ", "PHSDK HideLoading", "VIZeriVUR初始化成功"});
                                 });
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("**************************网络监测只调用了1次**************************"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("page: game URL " + m_server.url("/index.html") + "?platform=IOS&sdktype="),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("page: network "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("PHSDK HideLoading"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("VIZeriVUR初始化成功"), std::string::npos) << run.output;
    // The app key is a secret.
    EXPECT_EQ(run.output.find("0123456789ABCDEF0123456789ABCDEF"), std::string::npos);
    // The bundle ships no signing key: that is said once, naming the setting.
    const std::string warning = ":WARNING:AppSettings: AccountSettings.SigningKey is empty";
    std::size_t first = run.output.find(warning);
    ASSERT_NE(first, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(warning, first + 1), std::string::npos) << run.output;
}

TEST_F(AppProgramTest, ExitAppEndsWithStatusZeroAfterTheRuntimeWroteItsStorage)
{
    ASSERT_TRUE(m_server.server().set_mount_point("/", m_source + "/tests/app/fixtures/exit"));
    // Far more frames than the page needs: only its exitApp ends the run early.
    const std::string arguments = "--frames 20000 " + settingsFor(m_server.url("/index.html"));
    ProgramRun first = runApp(m_dir + "/home", arguments);
    EXPECT_EQ(first.status, 0) << first.output;
    EXPECT_NE(first.output.find("page: previous runs none"), std::string::npos) << first.output;
    EXPECT_NE(first.output.find("page: asking to exit"), std::string::npos) << first.output;
    EXPECT_EQ(first.output.find("frames: "), std::string::npos) << "the run went on after exitApp";

    ProgramRun second = runApp(m_dir + "/home", arguments);
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_NE(second.output.find("page: previous runs 1"), std::string::npos) << second.output;
}

// The demo as scripts/run.sh runs it: the demo server of scripts/demo-server.py answers the
// account API and, over https with a CA the application trusts by a setting, the channel
// operator's API; the person of resources/demo/person.txt signs in at the channel's login
// window and pays with platform coins in its recharge centre. The game hears its login and
// its payment only from the adapter's notifications, in the order a person lives them.
TEST_F(AppProgramTest, DemoFlowRunsTheChannelChainWithAPersonAndShowsNoSecret)
{
    DemoServer demo;
    startDemoServer(demo);
    const std::string base = "http://127.0.0.1:" + demo.port;
    // As scripts/run.sh runs it: with the sound drivers the host has, not the tests' null one.
    std::string drivers = std::getenv("ALSOFT_DRIVERS") ? std::getenv("ALSOFT_DRIVERS") : "";
    unsetenv("ALSOFT_DRIVERS");
    // Until the person is through the demo and the user centre's tabs have loaded their pages.
    ProgramRun run = runAppUntil(
        m_dir + "/home",
        kSafetyFrames + settingsFor(base + "/index.html") + " --set " + shellQuoted("AccountSettings.APIBase=" + base)
            + " --set " + shellQuoted("AccountSettings.WebBase=" + base) + " --set AccountSettings.SigningKey="
            + kDemoSigningKey + channelSettings(demo, m_source + "/resources/demo/person.txt"),
        [&demo](const std::string& output) {
            return personThrough(output)
                && printedAll(demo.output(),
                              {"operator: GET Agreement/rw [", "operator: GET sdkservicesdk/sdk_kefu_index ["});
        });
    if (!drivers.empty())
        setenv("ALSOFT_DRIVERS", drivers.c_str(), 1);
    EXPECT_EQ(run.status, 0) << run.output;
    // Each step after the one before.
    const char* steps[] = {
        "RelvoSDK开始拉起登录",
        "person: taps \"账号登录\"",
        "person: taps \"登录\"",
        "person: selects row 1",
        "渠道登录成功",
        "page: Plenth_Login uid=10001",
        "VIZeriVUR创建订单成功",
        "RVLog:渠道上传角色信息：提交成功",
        "person: taps \"立即支付\"",
        "用户充值成功",
        "VIZeriVUR支付成功",
        // The user centre from the helper ball: each screen shows what its request brought,
        // the gift list filled from the server's list.
        "person: presses \"helper_ball\"",
        "person: sees \"账号：player01\"",
        "person: taps \"预约\"",
        "person: sees \"星海远航\"",
        "person: taps \"福利\"",
        "person: sees \"充值返利10%\"",
        "person: taps \"礼包\"",
        "person: sees \"新手礼包\"",
        "person: done",
    };
    std::size_t at = 0;
    for (const char* step : steps) {
        std::size_t found = run.output.find(step, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << step << "\n" << run.output;
        at = found;
    }
    // The whole output of scripts/run.sh: the application's lines and the demo server's, which
    // names each request's and answer's fields.
    const std::string server = demo.output();
    EXPECT_NE(server.find("operator: login/dologin ["), std::string::npos) << server;
    EXPECT_NE(server.find("account: /api/mix/orderInfoV2 ["), std::string::npos) << server;
    // The user centre's task and customer-service tabs load their pages from the operator.
    EXPECT_NE(server.find("operator: GET Agreement/rw ["), std::string::npos) << server;
    EXPECT_NE(server.find("operator: GET sdkservicesdk/sdk_kefu_index ["), std::string::npos) << server;
    EXPECT_EQ(run.output.find("加载失败"), std::string::npos) << run.output;
    // Each of the server's lines is one request with its answer.
    std::istringstream served(server);
    for (std::string line; std::getline(served, line);) {
        EXPECT_TRUE(line.rfind("operator: ", 0) == 0 || line.rfind("account: ", 0) == 0) << line;
        EXPECT_EQ(line.find("account: ", 1), std::string::npos) << line;
        EXPECT_EQ(line.find("operator: ", 1), std::string::npos) << line;
    }
    const std::string whole = run.output + server;
    for (const char* secret : {"demo-token-5f2c9a", "demo-pass-1", "pw-echo", "main-sign", "sid-demo", "sign-31"})
        EXPECT_EQ(whole.find(secret), std::string::npos) << secret << "\n" << whole;
    // The order id carries the game's values from GameInfo.plist.
    EXPECT_NE(run.output.find("_7001"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("_(null)"), std::string::npos) << run.output;
    // The pay-notify token of the order's callback URL shows as its length only.
    EXPECT_EQ(run.output.find("A1b2C3d4E5f6G7h8"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("/h/(16 bytes)/m/pay/"), std::string::npos) << run.output;
    // Nothing was wrong: no error, no warning but that of a host without sound (this one has
    // none), nothing from the libraries under the program, and every request of the channel
    // SDK was answered.
    for (const char* fault : {":ERROR:", "ALSA lib", "AL lib:", "failed: "})
        EXPECT_EQ(run.output.find(fault), std::string::npos) << fault << "\n" << run.output;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(":WARNING:") != std::string::npos) {
            EXPECT_NE(line.find("no sound device: sound plays silently"), std::string::npos) << line;
        }
    }
}

// A keychain file in the player's home that is damaged (a NUL byte inside a text, or no
// property list at all) ends neither this run nor the next: the account SDK reads it at start
// (its login token moves there from the defaults), a WARNING names the file, a file that cannot
// be read is kept aside whole, and the application goes on to end the normal way.
TEST_F(AppProgramTest, ADamagedKeychainFileEndsNoRun)
{
    namespace fs = std::filesystem;
    const std::string xmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    const std::string nul = xmlHead + "<key>VIZeriVUR</key><dict><key>VTTOKEN</key><string>tok" + '\0'
        + "en</string></dict>\n<key>com.corvanesdk.app.game</key><dict><key>com.corvanesdk.app.game</key>"
          "<string>uu"
        + '\0' + "id</string></dict>\n</dict>\n</plist>\n";
    std::string random(4096, '\0');
    unsigned seed = 122;
    for (char& c : random)
        c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
        bool keptAside;
    };
    const Case cases[] = {
        {"nul", nul, "holds a text with a NUL byte", false},
        {"random", random, "cannot be read", true},
    };
    ASSERT_TRUE(m_server.server().set_mount_point("/", m_source + "/tests/app/fixtures/exit"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string home = m_dir + "/home-" + c.name;
        const fs::path keychain = fs::path(home) / "Library" / "Keychain" / "items.plist";
        fs::create_directories(keychain.parent_path());
        std::ofstream(keychain, std::ios::binary) << c.bytes;
        // A token the defaults of an older build kept: the start moves it into the keychain.
        fs::create_directories(fs::path(home) / "Library" / "Preferences");
        std::ofstream(fs::path(home) / "Library" / "Preferences" / "_standard.plist")
            << xmlHead << "<key>VTTOKEN</key><string>old-token</string>\n</dict>\n</plist>\n";
        for (int start = 0; start < 2; ++start) {
            SCOPED_TRACE(start);
            ProgramRun run = runApp(home, "--frames 20000 " + settingsFor(m_server.url("/index.html")));
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_EQ(run.signal, 0) << run.output;
            EXPECT_NE(run.output.find("page: asking to exit"), std::string::npos) << run.output;
            std::size_t warnings = 0;
            std::istringstream lines(run.output);
            for (std::string line; std::getline(lines, line);) {
                if (line.find(":WARNING:") != std::string::npos && line.find(keychain.string()) != std::string::npos) {
                    ++warnings;
                    EXPECT_NE(line.find(c.says), std::string::npos) << line;
                }
            }
            // At most once a run. A file set aside is not met again; a text cut at its NUL stays
            // in the file until an item is written, and is named again when read again.
            EXPECT_LE(warnings, 1u) << run.output;
            if (start == 0 || c.keptAside) {
                EXPECT_EQ(warnings, start == 0 ? 1u : 0u) << run.output;
            }
        }
        std::ifstream aside(keychain.string() + ".damaged", std::ios::binary);
        EXPECT_EQ(aside.good(), c.keptAside);
        if (c.keptAside) {
            std::string kept((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
            EXPECT_TRUE(kept == c.bytes) << "kept " << kept.size() << " of the " << c.bytes.size() << " bytes";
        }
    }
}

// The operator refuses a request without this application's ids, as a real operator does;
// the SDK's ids come from the bundle's CV.plist, each replaceable with --set CV.KEY. The
// refused login shows in the log as the person saw it: the failed request with its path and
// cause, and the toast with its text. The login window stays open for another attempt.
TEST_F(AppProgramTest, ARequestWithoutTheAppIdIsRefusedAndTheFailureShowsInTheLog)
{
    DemoServer demo;
    startDemoServer(demo);
    ProgramRun run = runLoginAttempt(demo, " --set CV.CORVANE_APPID=");
    EXPECT_EQ(run.status, 0) << run.output;
    const char* steps[] = {
        "person: taps \"登录\"",
        "RVLog:request /sdkapicoupon2/login/dologin failed: the server answered with HTTP status 400",
        "toast: 服务器错误"};
    std::size_t at = 0;
    for (const char* step : steps) {
        std::size_t found = run.output.find(step, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << step << "\n" << run.output;
        at = found;
    }
    EXPECT_EQ(run.output.find("渠道登录成功"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("demo-pass-1"), std::string::npos) << run.output;
}

// A channel API whose certificate the application does not trust: the log says so with the
// request's path, rather than the person waiting at the screen for a minute.
TEST_F(AppProgramTest, AnUntrustedOperatorCertificateShowsInTheLog)
{
    DemoServer demo;
    startDemoServer(demo);
    // The tests' own CA, which never issued the demo's certificate.
    ProgramRun run = runLoginAttempt(demo, "", ostrel::test::HttpTestServer::caFile());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("RVLog:request /sdkapicoupon2/login/dologin failed: the server's certificate is not "
                              "trusted (error -1202)"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("toast: 服务器错误"), std::string::npos) << run.output;
}

// The account server turned hostile: the first login succeeds and hands out the token, then
// the order, the role report and the next login get what the test's mode answers. Each run
// must end normally, with the token nowhere in what the program printed.
class HostileAccountServerTest : public AppProgramTest, public ::testing::WithParamInterface<std::string> {
protected:
    static constexpr const char* kToken = "hostile-token-7Qx2";

    void SetUp() override
    {
        AppProgramTest::SetUp();
        httplib::Server& server = m_server.server();
        ASSERT_TRUE(server.set_mount_point("/", m_source + "/tests/app/fixtures/hostile"));
        auto json = [](httplib::Response& response, const std::string& body) {
            response.set_content(body, "application/json");
        };
        server.Post("/api/mix/userInfoV2", [this, json](const httplib::Request&, httplib::Response& response) {
            if (m_logins++ == 0)
                json(response,
                     std::string(R"({"code":1,"msg":"ok","data":"10001","token":")") + kToken
                         + R"(","realNameInfo":{"age":"20"}})");
            else
                hostile(response);
        });
        server.Post("/api/mix/vtSecondRealName",
                    [json](const httplib::Request&, httplib::Response& response) { json(response, R"({"code":0})"); });
        server.Post("/api/member/loginOut",
                    [json](const httplib::Request&, httplib::Response& response) { json(response, R"({"code":1})"); });
        for (const char* path : {"/api/mix/orderInfoV2", "/api/mix/memRoleInfo"})
            server.Post(path, [this](const httplib::Request&, httplib::Response& response) { hostile(response); });
    }

    void hostile(httplib::Response& response)
    {
        const std::string& mode = GetParam();
        if (mode == "deep") {
            response.set_content(R"({"code":1,"data":)" + std::string(200000, '[') + std::string(200000, ']') + "}",
                                 "application/json");
        } else if (mode == "huge") {
            // 300 MB in chunks, with no length declared.
            const std::string chunk(1 << 20, ' ');
            response.set_chunked_content_provider("application/json",
                                                  [chunk, left = std::size_t(300)](std::size_t,
                                                                                   httplib::DataSink& sink) mutable {
                                                      if (left-- == 0) {
                                                          sink.done();
                                                          return true;
                                                      }
                                                      return sink.write(chunk.data(), chunk.size());
                                                  });
        } else if (mode == "500") {
            response.status = 500;
            response.set_content("<html><body><h1>500 Internal Server Error</h1></body></html>", "text/html");
        } else {
            response.set_content(R"({"code":-10,"msg":"账号已冻结"})", "application/json");
        }
    }

    std::atomic<int> m_logins {0};
    // What the program has printed so far, while it runs.
    std::string m_progress;
};

TEST_P(HostileAccountServerTest, TheRunEndsNormallyAndNeverShowsTheToken)
{
    // The channel's login window is played by a person, who signs in again after the logout.
    DemoServer demo;
    startDemoServer(demo);
    const std::string script = m_dir + "/person.txt";
    {
        std::ofstream out(script);
        const char* login =
            "tap 账号登录\ntype 1 player01\ntype 2 demo-pass-1\ntick 《用户协议》\ntap 登录\nselect 1\n";
        out << login << "pause 5\n" << login;
    }
    const std::string base = m_server.url("");
    // The run is ended the normal way (SIGTERM) as soon as the second login's hostile reply was
    // handled, which is all there is left to see; the frames are only a safety net.
    const auto secondLoginRefused = [this, &run = m_progress] {
        std::size_t logout = run.find("page: Plenth_Logout");
        return m_logins.load() >= 2 && logout != std::string::npos
            && run.find("VIZeriVUR登录失败", logout) != std::string::npos
            && run.find("activity: broken script") != std::string::npos;
    };
    ProgramRun run = ostrel::test::runProgramUntil(
        OSTREL_APP_PATH, m_dir + "/home",
        kSafetyFrames + settingsFor(base + "/index.html") + " --set " + shellQuoted("AccountSettings.APIBase=" + base)
            + " --set " + shellQuoted("AccountSettings.WebBase=" + base)
            + " --set AccountSettings.SigningKey=7c1e0b9a4d3f2e6a8b5c0d1e2f3a4b5c" + channelSettings(demo, script),
        secondLoginRefused, std::chrono::minutes(4), &m_progress);
    EXPECT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("frames: "), std::string::npos) << "the run went to its end\n" << run.output;
    EXPECT_NE(run.output.find("page: Plenth_Login 1 token=18 chars"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("console: activity: ready"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("activity: broken script"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("page: Plenth_Logout"), std::string::npos) << run.output;
    EXPECT_GE(m_logins.load(), 2) << "the second login reached the server\n" << run.output;
    EXPECT_EQ(run.output.find("page: Plenth_Login 2"), std::string::npos) << "a hostile reply logs nobody in";
    EXPECT_EQ(run.output.find("SigningKey is empty"), std::string::npos) << "a key was given";
    EXPECT_EQ(run.output.find(kToken), std::string::npos) << run.output;
    // The operator reads why a request gave nothing: its path and the cause, no field values.
    const std::string& mode = GetParam();
    const std::string cause = mode == "500" ? "the server answered with HTTP status 500"
        : mode == "deep"                    ? "the reply could not be read"
        : mode == "huge"                    ? "no reply came: "
                                            : "";
    if (!cause.empty()) {
        EXPECT_NE(run.output.find("VIZeriVUR: request /api/mix/userInfoV2 failed: " + cause), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("VIZeriVUR: request /api/mix/orderInfoV2 failed: " + cause), std::string::npos)
            << run.output;
    }
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("同步登录数据失败") != std::string::npos) {
            EXPECT_EQ(line.find("(null)"), std::string::npos) << line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, HostileAccountServerTest, ::testing::Values("deep", "huge", "500", "code-10"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param == "code-10" ? std::string("CodeMinus10")
                                 : info.param == "500"      ? std::string("ErrorPage500")
                                                            : info.param;
                         });

// A game page that does not load is a status of its own, so a script can tell it from a run.
TEST_F(AppProgramTest, AGamePageThatDoesNotLoadEndsWithStatusThree)
{
    const std::string unreachable = "http://127.0.0.1:1/nothing.html";
    ProgramRun failed = runApp(m_dir + "/home", "--frames 600 " + settingsFor(unreachable));
    EXPECT_EQ(failed.status, 3) << failed.output;
    EXPECT_NE(failed.output.find("ostrel-app: " + unreachable), std::string::npos) << failed.output;
    EXPECT_NE(failed.output.find("did not load: no answer"), std::string::npos) << failed.output;
}

TEST_F(AppProgramTest, UnknownSettingIsAUsageError)
{
    for (const char* key : {"NoSuchKey", "CV.NoSuchKey", "GameInfo.CORVANE_APPID", "CV.vtGameId"}) {
        ProgramRun run = runApp(m_dir + "/home", std::string("--set ") + key + "=1");
        EXPECT_EQ(run.status, 2) << key;
        EXPECT_NE(run.output.find(std::string("no setting ") + key), std::string::npos) << run.output;
    }
}

// A game page stuck in script never hands the application's loop back: one SIGTERM must still end
// the application with its frame report, its screenshot and the status the run had reached, in
// real time and stepped alike, as it ends ostrel-player.
TEST_F(AppProgramTest, ATermSignalEndsAPageLoopingInATimer)
{
    const std::string page = std::string(
                                 "<!DOCTYPE html><html><body><canvas id=\"stage\"></canvas><script>\n"
                                 "var stage = document.getElementById('stage'); stage.width = stage.height = 64;\n"
                                 "var context = stage.getContext('2d'), frames = 0;\n"
                                 "(function frame() { context.fillRect(0, 0, 8, 8); ++frames; "
                                 "requestAnimationFrame(frame); })();\n")
        + ostrel::test::kLoopWhenDrawn + "</script></body></html>\n";
    m_server.server().Get("/stuck.html", [page](const httplib::Request&, httplib::Response& response) {
        response.set_content(page, "text/html");
    });
    for (const char* frames : {"", "--frames 1000000 "}) {
        SCOPED_TRACE(frames[0] ? "stepped" : "real time");
        const std::string shot = m_dir + "/stuck.png";
        ostrel::test::expectOneTermEndsTheStuckPage(OSTREL_APP_PATH, m_dir + "/home",
                                                    std::string(frames) + "--fail-on-error --screenshot "
                                                        + shellQuoted(shot) + " "
                                                        + settingsFor(m_server.url("/stuck.html")),
                                                    shot, std::chrono::minutes(3));
    }
}

} // namespace

// The channel SDK's and the account SDK's bundle files are read without a word when they are
// damaged, so the application says so at start, once for each, naming the file; the game
// still starts. A bundle file a --set replaces is named all the same: its other values are lost.
TEST_F(AppProgramTest, ADamagedBundleFileIsNamedInOneWarning)
{
    namespace fs = std::filesystem;
    const fs::path bundle = fs::path(m_dir) / "bundle";
    std::error_code ec;
    fs::copy(fs::path(m_source) / "resources" / "bundle", bundle, fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
    // Cut short in the middle of a key, and bytes that are no property list at all.
    std::ofstream(bundle / "CV.plist", std::ios::trunc)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>CORVANE_AP";
    std::ofstream(bundle / "GameInfo.plist", std::ios::binary | std::ios::trunc)
        << std::string("\x01\xff\x00garbage", 10);
    ostrel::test::ScopedEnvironment useBundle("OSTREL_BUNDLE", bundle.string());
    ASSERT_TRUE(m_server.server().set_mount_point("/", m_source + "/resources/demo"));
    ProgramRun run = runAppUntil(m_dir + "/home",
                                 kSafetyFrames + settingsFor(m_server.url("/index.html"))
                                     + " --set GameInfo.gameName=g",
                                 [](const std::string& output) {
                                     return printedAll(output, {"网络监测只调用了1次", kRunning});
                                 });
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("网络监测只调用了1次"), std::string::npos) << run.output;
    for (const std::string file : {"CV.plist", "GameInfo.plist"}) {
        SCOPED_TRACE(file);
        int warnings = 0;
        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);) {
            if (line.find(":WARNING:") != std::string::npos && line.find(file) != std::string::npos) {
                ++warnings;
                EXPECT_NE(line.find("the bundle's " + file + " is damaged"), std::string::npos) << line;
            }
        }
        EXPECT_EQ(warnings, 1) << run.output;
    }
}
