// ostrel-app run as a user runs it, with the scripted person where a person reaches, against
// stand-ins of the maker's account server and of the channel operator's API, judged by what the
// servers recorded: sub-accounts added and renamed through the dialogs of a page inside the user
// centre, comments and replies sent from the comment bars of the guides tab, and the real-name
// dialog typed into while the login window behind it closes.

#include "sdk/channel/core/state/ChannelSettings.h"
#include "tests/app/PersonProgram.h"
#include "tests/support/FakeChannelServer.h"
#include "tests/support/FakeOperatorServer.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using ostrel::test::FakeChannelServer;
using ostrel::test::FakeOperatorServer;
using ostrel::test::kSignInAsPlayer01;
using ostrel::test::occurrences;
using ostrel::test::ProgramRun;

constexpr const char* kIdleGamePath = "/view/idle-game.html";

// A game that logs in and reports its role, then only draws.
constexpr const char* kIdleGamePage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>game</title></head><body><script>
  function callHost(name, value) {
    ostrel_native.sendInfoToPlugin(JSON.stringify({ functionName: name, value: value }));
  }
  window.Plenth_Login = function () {
    console.log('page: Plenth_Login');
    callHost('PHSDK_LoginLog', JSON.stringify({ serverName: 'S1', roleName: 'Hero', serverID: '1', roleID: 'r-1',
      roleLevel: '1' }));
  };
  setTimeout(function () {
    callHost('PHSDK_JsReady', '');
    callHost('PHSDK_DistroyLoading', '');
  }, 100);
  var canvas = document.createElement('canvas');
  canvas.width = 64;
  canvas.height = 64;
  document.body.appendChild(canvas);
  var context = canvas.getContext('2d');
  requestAnimationFrame(function draw() {
    context.fillStyle = '#204060';
    context.fillRect(0, 0, 64, 64);
    requestAnimationFrame(draw);
  });
</script></body></html>)";

// ... then opens the user centre from the helper ball.
constexpr const char* kOpenTheUserCentre = "press helper_ball\nwait 账号：player01\n";

// `count` code points cycling through `pattern`'s (UTF-8 in, UTF-8 out).
std::string codePoints(const std::vector<std::string>& pattern, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += pattern[i % pattern.size()];
    return text;
}

// The values of `key` in the operator's requests to `path` that answer `chosen`, sorted: the
// requests of quick taps may overtake one another on the way.
std::vector<std::string> recordedValues(const FakeChannelServer& server, const std::string& path,
                                        const std::string& key,
                                        const std::function<bool(const FakeChannelServer::Request&)>& chosen)
{
    std::vector<std::string> values;
    for (const auto& request : server.requests()) {
        if (request.path == path && chosen(request))
            values.push_back(request.field(key).value_or("(missing)"));
    }
    std::sort(values.begin(), values.end());
    return values;
}

std::vector<std::string> sorted(std::vector<std::string> values)
{
    std::sort(values.begin(), values.end());
    return values;
}

class ScriptedPersonProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_dir.empty()) << "no scratch directory";
        m_channel = std::make_unique<FakeChannelServer>(ostrel::channel::ChannelSettings {}.alphabet);
        // The operator: the demo's login of "player01" with one sub-account, and the user centre's
        // sub-account list, the guides' comments and their replies.
        ostrel::test::answerDemoLogin(*m_channel);
        const std::pair<const char*, const char*> answers[] = {
            {"Sdkhome/myxiaohao",
             R"({"a":1,"b":"","c":[{"nickname":"小号一","username":"sub-31","rolename":"Hero","zonename":"S1",)"
             R"("rolelevel":"1","lasttime":"1"}]})"},
            {"loginxiao/addxiaohao", R"({"code":1,"msg":"添加成功"})"},
            {"Sdkhome/editxiaohao", R"({"a":1,"b":"修改成功"})"},
            {"Sdkcomments/get",
             R"({"a":1,"b":"","c":{"now_page":1,"total_page":1,"lists":[{"id":71,"full_name":"甲",)"
             R"("content":"第一条评论","createtime":"1分钟前","good":0,"isgood":0,"level":0,"goldcoin":0,)"
             R"("vippic":"","paypic":{}}]}})"},
            {"Sdkcomments/listscomments",
             R"({"a":1,"b":"","c":{"now_page":1,"total_page":1,"lists":[{"id":81,"full_name":"乙",)"
             R"("content":"第一条回复","createtime":"刚刚","vippic":"","paypic":{}}]}})"},
            {"Sdkcomments/commit", R"({"a":1,"b":"发表成功"})"},
        };
        for (const auto& [path, json] : answers)
            m_channel->answerJson(path, json);
        m_account.setPage(kIdleGamePath, kIdleGamePage);
    }

    // Runs ostrel-app with the person of `script` until the person is done (or gave up) and
    // `settled` says what the test waits for has reached the servers.
    ProgramRun runPerson(const std::string& script, const std::function<bool()>& settled)
    {
        return ostrel::test::runAppWithPerson(m_dir, m_account.url(kIdleGamePath), m_account.baseUrl(),
                                              m_channel->baseUrl(), script, settled, m_progress);
    }

    // Whether the operator has recorded `count` requests to the paths of `paths`.
    std::function<bool()> operatorRecorded(std::vector<std::string> paths, std::size_t count) const
    {
        return [this, paths = std::move(paths), count] {
            std::size_t recorded = 0;
            for (const auto& request : m_channel->requests())
                recorded += std::count(paths.begin(), paths.end(), request.path);
            return recorded >= count;
        };
    }

    ostrel::test::ScratchDirectory m_scratch {"ostrel-person-program"};
    const std::string m_dir = m_scratch.path();
    FakeOperatorServer m_account;
    std::unique_ptr<FakeChannelServer> m_channel;
    std::string m_progress;
};

// Names of 1 to 8 UTF-16 code units are sent as they were typed; an empty name and longer ones
// (9 characters, 200, five emoji of two units each) are refused on the page and never sent.
TEST_F(ScriptedPersonProgramTest, SubAccountsAreAddedAndRenamedWithinTheNameBounds)
{
    const std::vector<std::string> accepted = {"甲", "八个字的小号名字", "abcdefgh", "😀😀😀😀", "小号名字很长😀"};
    const std::vector<std::string> refused = {"", "九个字的小号名字啊", codePoints({"名", "a", "😀"}, 200), "😀😀😀😀😀",
                                              "七个字的名字啊😀"};
    std::string script = std::string(kSignInAsPlayer01) + kOpenTheUserCentre + "tap 小号管理\nwait 小号一\n";
    auto named = [&](const std::string& open, const std::string& title, const std::string& name) {
        script += open + "\nwait " + title + "\n";
        if (!name.empty())
            script += "type 1 " + name + "\n";
        script += "tap 确认\n";
    };
    for (const auto* names : {&accepted, &refused}) {
        for (const std::string& name : *names) {
            named("tap 添加小号", "添加新小号", name);
            named("select 1", "修改小号昵称", name);
        }
    }
    // Back to the mine page: the person left the sub-account page by its back button.
    script += "press nav_back\nwait 账号：player01\n";
    ProgramRun ran = runPerson(script,
                               operatorRecorded({"loginxiao/addxiaohao", "Sdkhome/editxiaohao"}, accepted.size() * 2));
    const auto all = [](const FakeChannelServer::Request&) { return true; };
    EXPECT_EQ(recordedValues(*m_channel, "loginxiao/addxiaohao", "x", all), sorted(accepted)) << ran.output;
    EXPECT_EQ(recordedValues(*m_channel, "Sdkhome/editxiaohao", "nickname", all), sorted(accepted)) << ran.output;
    EXPECT_EQ(recordedValues(*m_channel, "Sdkhome/editxiaohao", "xiaohao", all),
              std::vector<std::string>(accepted.size(), "sub-31"));
    EXPECT_EQ(occurrences(ran.output, "toast: 请输入有效字符"), refused.size() * 2) << ran.output;
    EXPECT_NE(ran.output.find("person: presses \"nav_back\""), std::string::npos) << ran.output;
}

// Comments and replies go out with their text exactly as typed, whatever it holds: nothing
// (the bar sends an empty text too), markup, or 3,000 characters. The operator answers each send
// in words of its own, and the person waits for that answer before the next step, as a person
// does: leaving a page before its answer is back would drop the answer with the page.
TEST_F(ScriptedPersonProgramTest, CommentsAndRepliesArriveExactlyAsTyped)
{
    const std::vector<std::string> texts = {"", "<b>粗体</b><script>alert('x')</script>&amp;\"引号\" 😀",
                                            codePoints({"长", "<", "评", "&", "a", "😀", " "}, 3000)};
    std::size_t answers = 0;
    auto send = [&] {
        std::string steps;
        for (const std::string& text : texts) {
            const std::string answer = "发表成功" + std::to_string(++answers);
            m_channel->answerJsonOnce("Sdkcomments/commit", R"({"a":1,"b":")" + answer + R"("})");
            steps += (text.empty() ? "" : "type 1 " + text + "\n") + "tap 发送\nwait " + answer + "\n";
        }
        return steps;
    };
    // The operator answers the sends in the order they come: the comments' first.
    const std::string comments = send();
    const std::string replies = send();
    const std::string script = std::string(kSignInAsPlayer01) + kOpenTheUserCentre
        + "tap 攻略\ntap 评论\nwait 第一条评论\n" + comments + "select 1\nwait 第一条回复\n" + replies
        + "press nav_back\nwait 游戏点评\n";
    ProgramRun ran = runPerson(script, operatorRecorded({"Sdkcomments/commit"}, texts.size() * 2));
    const auto comment = [](const FakeChannelServer::Request& request) { return !request.field("pid"); };
    const auto reply = [](const FakeChannelServer::Request& request) { return request.field("pid") == "71"; };
    EXPECT_EQ(recordedValues(*m_channel, "Sdkcomments/commit", "content", comment), sorted(texts)) << ran.output;
    EXPECT_EQ(recordedValues(*m_channel, "Sdkcomments/commit", "content", reply), sorted(texts)) << ran.output;
    EXPECT_EQ(recordedValues(*m_channel, "Sdkcomments/commit", "content", [](const auto&) { return true; }).size(),
              texts.size() * 2);
    EXPECT_EQ(occurrences(ran.output, "toast: 发表成功"), texts.size() * 2) << ran.output;
}

// The account server asks for the real name: its dialog shows over the game while the login
// window in front of it is still closing, its panel slid away. Typed into at once, the dialog
// gets the name and number (never the login window's fields behind it), and the submission
// carries them, while the output shows them in no form.
TEST_F(ScriptedPersonProgramTest, TheRealNameDialogGetsWhatIsTypedAsSoonAsItShows)
{
    m_account.setReply(FakeOperatorServer::SecondRealNamePath,
                       FakeOperatorServer::Reply::json(R"({"code":1,"msg":"请先实名认证"})"));
    m_account.setReply(FakeOperatorServer::RealNamePath, FakeOperatorServer::Reply::json(R"({"code":0,"msg":"ok"})"));
    const std::string name = "王小明";
    const std::string number = "11010119900307002X";
    const std::string script = std::string(kSignInAsPlayer01)
        + "wait 根据国家相关规定，游戏用户需要进行实名认证\ntype 1 " + name + "\ntype 2 " + number + "\ntap 确认\n";
    // An empty dialog is not sent: it says so, and the run ends there.
    ProgramRun ran = runPerson(script, [this] {
        return m_account.requestCount(FakeOperatorServer::RealNamePath) >= 1
            || m_progress.find("toast: 请输入姓名") != std::string::npos;
    });
    ASSERT_EQ(m_account.requestCount(FakeOperatorServer::RealNamePath), 1u) << ran.output;
    const auto request = m_account.lastRequest(FakeOperatorServer::RealNamePath);
    ASSERT_TRUE(request);
    // The form carries them in Base64.
    const std::string name64 = "546L5bCP5piO";
    const std::string number64 = "MTEwMTAxMTk5MDAzMDcwMDJY";
    EXPECT_EQ(request->formValue("realName"), name64);
    EXPECT_EQ(request->formValue("cardId"), number64);
    for (const std::string& secret : {name, number, name64, number64})
        EXPECT_EQ(ran.output.find(secret), std::string::npos) << secret << "\n" << ran.output;
}

} // namespace
