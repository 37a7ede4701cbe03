#pragma once

// What the tests that run ostrel-app with the scripted person share: the channel operator's
// answers for the demo login, the person's sign-in, and the run of the program until the person
// is done.

#include "tests/support/FakeChannelServer.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <fstream>
#include <functional>
#include <string>

namespace ostrel::test {

// The person signs in at the channel's login window with an account and password and takes
// the first sub-account.
inline constexpr const char* kSignInAsPlayer01 =
    "tap 账号登录\ntype 1 player01\ntype 2 demo-pass-1\ntick 《用户协议》\ntap 登录\nselect 1\n";

// The operator of the demo: no SDK update, a password login of "player01" with one sub-account,
// the game's role and logout, and the user centre's mine page and guides.
inline void answerDemoLogin(FakeChannelServer& channel)
{
    const std::pair<const char*, const char*> answers[] = {
        {"Service/getkefu", R"({"z":1,"url":""})"},
        {"Sdkmsg/getmsg", R"({"code":0})"},
        {"login/dologin",
         R"({"z":1,"b":"player01","c":"pw-echo","d":"main-sign","sid":"sid-1","rz":"0","isck":"1","nrz":"2"})"},
        {"loginxiao/xiaohao",
         R"({"code":1,"data":[{"id":31,"nickname":"小号一","username":"sub-31","sign":"sign-31",)"
         R"("login_time":"1700000031","lasttime":"1"}]})"},
        {"Index/adddllog", R"({"a":1})"},
        {"login/setTime", R"({"z":1})"},
        {"User/setRole", R"({"code":1})"},
        {"login/logout", R"({"z":1})"},
        {"sdkhomexiao/index",
         R"({"a":1,"b":"","c":{"uinfo":{"avatar":"","vippic":"","paypic":"","nicename":"小号一",)"
         R"("user_login":"player01","money":"1000","djq":"0","starcoin":"0","ismobile":false,"id_card":true,)"
         R"("mobile":"","weidu":0},"coupon":{"money":"0","count":"0"}}})"},
        {"Sdkdetail/gonglue", R"({"lists":[],"now_page":1,"total_page":1})"},
    };
    for (const auto& [path, json] : answers)
        channel.answerJson(path, json);
}

// How often `part` stands in `text`, counted without overlaps.
inline std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Runs ostrel-app on `entryUrl` with the person of `script` (written into `dir`), the account
// SDK on `accountBase` and the channel SDK on `channelBase`, until the person is done (or gave
// up) and `settled` says what the test waits for has happened; `progress` holds the output so
// far. `watch` is asked as often while the program runs.
inline ProgramRun runAppWithPerson(const std::string& dir, const std::string& entryUrl, const std::string& accountBase,
                                   const std::string& channelBase, const std::string& script,
                                   const std::function<bool()>& settled, std::string& progress,
                                   const std::function<void()>& watch = {})
{
    const std::string scriptPath = dir + "/person.txt";
    {
        std::ofstream out(scriptPath);
        out << script;
    }
    const std::string arguments = "--frames 30000 --set " + shellQuoted("EntryPage=" + entryUrl)
        + " --set ProbeHost=127.0.0.1 --set " + shellQuoted("AccountSettings.APIBase=" + accountBase) + " --set "
        + shellQuoted("AccountSettings.WebBase=" + accountBase) + " --set "
        + shellQuoted("ChannelAPIBase=" + channelBase) + " --set "
        + shellQuoted("TrustedCertificates=" + HttpTestServer::caFile()) + " --set "
        + shellQuoted("Demo.Script=" + scriptPath);
    const auto done = [&] {
        if (watch)
            watch();
        if (progress.find("person: gave up") != std::string::npos)
            return true;
        return progress.find("person: done") != std::string::npos && settled();
    };
    ProgramRun ran = runProgramUntil(OSTREL_APP_PATH, dir + "/home", arguments, done, std::chrono::minutes(4),
                                     &progress);
    EXPECT_FALSE(ran.timedOut) << ran.output;
    EXPECT_EQ(ran.status, 0) << ran.output;
    EXPECT_EQ(ran.output.find("person: gave up"), std::string::npos) << ran.output;
    return ran;
}

} // namespace ostrel::test
