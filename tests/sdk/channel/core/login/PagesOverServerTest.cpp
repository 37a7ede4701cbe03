// The login pages and panels with the application's page services, against the operator's
// stand-in server: each page's request reaches the server on its transport with its keys, and
// the server's answer reaches the page.
#include "platform/loop/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "sdk/channel/core/ChannelPageServices.h"
#include "sdk/channel/core/login/CVLoginRzView.h"
#include "sdk/channel/core/login/CVPhoneLoginView.h"
#include "sdk/channel/core/login/CVSubView.h"
#include "sdk/channel/core/state/ShareVale.h"
#include "tests/sdk/channel/core/OperatorServerFixture.h"
#include "tests/support/TestDriver.h"

#include <gtest/gtest.h>

#include <optional>

namespace ostrel::test {
namespace {

using platform::TestDriver;

class PagesOverServerTest : public OperatorServerTest {
protected:
    void SetUp() override
    {
        // Animation, keyboard and screen are shared by the whole process, so they are reset before
        // each test. The user name is set because the real-name request sends it along as field i.
        OperatorServerTest::SetUp();
        platform::Animation::resetForTesting();
        platform::Keyboard::shared().resetForTesting();
        platform::Screen::main().resetForTesting();
        channel::ShareVale::sharedInstance().setUserName("player1");
        m_window = platform::Window::create();
        m_window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // The window lets go of its pages before the keyboard is reset and the base fixture is
        // taken down.
        m_window.reset();
        platform::Keyboard::shared().resetForTesting();
        OperatorServerTest::TearDown();
    }
    static std::string lastToast(const std::shared_ptr<platform::View>& view)
    {
        auto toasts = TestDriver::toastTexts(view);
        return toasts.empty() ? std::string() : toasts.back();
    }
    std::shared_ptr<platform::Window> m_window;
};

TEST_F(PagesOverServerTest, PhoneCodeGoesOutOnTheFormTransportAndItsAnswerReachesThePage)
{
    // An a of 1 means the code was sent. The page then shows its own fixed text, not the "ok" in
    // b.
    server->answerJson("Sdkhome/yzm", R"({"a":1,"b":"ok"})");
    auto page = channel::CVPhoneLoginView::make(channel::channelPageServices(services()));
    m_window->addSubview(page);
    ASSERT_TRUE(TestDriver::type(page->phoneF(), "13800138000"));
    ASSERT_TRUE(TestDriver::tap(page->codeBtn()));
    ASSERT_TRUE(runUntil([&] { return lastToast(page) == "验证码已发送"; }));
    auto request = server->lastRequest("Sdkhome/yzm");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->transport, "form");
    EXPECT_EQ(request->field("sj"), "13800138000");
    EXPECT_EQ(request->field("type"), "8");
    // The disabled button keeps the person from asking again while the count-down runs.
    EXPECT_FALSE(page->codeBtn()->isEnabled()) << "the count-down runs";

    server->answerJson("Sdkhome/yzm", R"({"a":0,"b":"发送太频繁"})");
    // A fresh page is needed, as the first one's button is still counting down. With a at 0 the
    // toast is the server's text from b and the button stays enabled, so another try is possible
    // at once.
    auto second = channel::CVPhoneLoginView::make(channel::channelPageServices(services()));
    m_window->addSubview(second);
    ASSERT_TRUE(TestDriver::type(second->phoneF(), "13800138000"));
    ASSERT_TRUE(TestDriver::tap(second->codeBtn()));
    ASSERT_TRUE(runUntil([&] { return lastToast(second) == "发送太频繁"; }));
    EXPECT_TRUE(second->codeBtn()->isEnabled());
}

// A dictionary or a list reaches the page as it came (the gift list's reply is a list); any
// other reply, and one JSON cannot carry, as an empty dictionary.
TEST_F(PagesOverServerTest, AReplyThatIsNeitherDictionaryNorListReachesThePagesAsAnEmptyOne)
{
    auto pages = channel::channelPageServices(services());
    // 9.9e308 is beyond the largest double, about 1.8e308, so JSON cannot carry it. It sits deep
    // inside a list and a dictionary here, and in both cases the whole reply becomes {}, not just
    // the value that could not be read. A bare string is replaced too, though it is valid JSON.
    struct Case {
        const char* body;
        const char* seen;
    } cases[] = {
        {R"({"a":1,"b":[2.5,"x",null]})", R"({"a":1,"b":[2.5,"x",null]})"},
        {"[1,2]", "[1,2]"},
        {R"([{"a":{"b":9.9e308}}])", "{}"},
        {R"("text")", "{}"},
        {R"({"a":{"b":9.9e308}})", "{}"},
    };
    for (const Case& c : cases) {
        server->answerJson("Sdkhome/echo", c.body);
        // Starts unset, and the failure callback writes "failed", so an empty dictionary, a failed
        // request and a callback that did not run can be told apart.
        std::optional<std::string> seen;
        pages->postForm(
            "Sdkhome/echo", {}, [&](const channel::Value& reply) { seen = reply.toJson().value_or("none"); },
            [&] { seen = "failed"; });
        ASSERT_TRUE(runUntil([&] { return seen.has_value(); })) << c.body;
        EXPECT_EQ(*seen, c.seen) << c.body;
    }
}

TEST_F(PagesOverServerTest, RealNameGoesOutOnTheCodedTransportAndStoresTheVerifiedStatus)
{
    server->answerJson("login/idcheck", R"({"z":1,"x":"认证成功","nrz":"1","frz":0,"lmit":"0"})");
    auto panel = channel::CVLoginRzView::make(channel::channelPageServices(services()));
    m_window->addSubview(panel);
    // The three values are the status, whether verification is mandatory, and the time limit. The
    // panel gets a shared pointer, so the test sees its changes in this same object.
    auto login = std::make_shared<channel::RealNameValues>(channel::RealNameValues {"0", true, ""});
    panel->setLoginData(login);
    int told = 0;
    panel->rzBlock = [&] { ++told; };
    ASSERT_TRUE(TestDriver::type(panel->nameF(), "王五"));
    ASSERT_TRUE(TestDriver::type(panel->codeF(), "110105194912310021"));
    ASSERT_TRUE(TestDriver::tap(panel->rzBtn()));
    // The owner's callback serves as the signal that the reply has been handled; the stored values
    // are looked at only after it.
    ASSERT_TRUE(runUntil([&] { return told == 1; }));
    auto request = server->lastRequest("login/idcheck");
    ASSERT_TRUE(request);
    // The name and identity number take the coded transport, unlike the phone code, which goes out
    // as a plain form.
    EXPECT_EQ(request->transport, "coded");
    EXPECT_EQ(request->field("r"), "王五");
    EXPECT_EQ(request->field("id"), "110105194912310021");
    EXPECT_EQ(request->field("i"), "player1");
    // The status reaches two places: the login's own values and ShareVale, which later readers
    // use.
    EXPECT_EQ(login->rzStatus, "1");
    EXPECT_EQ(channel::ShareVale::sharedInstance().isRz(), "1");
    // The identity number is personal data and must not appear in any log line, even when the
    // request succeeds.
    for (const auto& line : logLines)
        EXPECT_EQ(line.find("110105194912310021"), std::string::npos) << line;
}

// A sub-account row must bring the account it logs in and its sign: one without them logs
// nobody in, sends no login record and stores nothing, as a login reply without its account.
TEST_F(PagesOverServerTest, ASubAccountRowWithoutItsAccountOrSignLogsNobodyIn)
{
    server->answerJson("Index/adddllog", R"({"a":1})");
    struct Case {
        const char* row;
        bool logsIn;
    };
    // The first row lacks both the account and the sign, the second lacks the sign and the third
    // the account. The last has both and proves that the refusals come from the missing values and
    // not from the set-up.
    const Case cases[] = {
        {R"({"id":31,"nickname":"小号一","login_time":"1700000031","lasttime":"1"})", false},
        {R"({"id":31,"nickname":"小号一","username":"sub-31","login_time":"1"})", false},
        {R"({"id":31,"nickname":"小号一","sign":"sign-31","login_time":"1"})", false},
        {R"({"id":31,"nickname":"小号一","username":"sub-31","sign":"sign-31","login_time":"1"})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // A known nickname is planted first, so a refused row that stored its own would be
        // noticed.
        channel::ShareVale::sharedInstance().xiaohao_nickName = std::string("kept");
        server->answerJson("loginxiao/xiaohao", std::string(R"({"code":1,"data":[)") + c.row + "]}");
        const std::size_t records = requestsFor("Index/adddllog");
        auto chooser = channel::CVSubView::make(channel::channelPageServices(services()));
        m_window->addSubview(chooser);
        std::optional<channel::CVSubViewModel> picked;
        // The model is copied, because the reference is handed over for the call alone.
        chooser->loginBlock = [&](const channel::CVSubViewModel& model) { picked = model; };
        chooser->loadData();
        // Incomplete rows are still listed; they are turned down when selected. The wait therefore
        // looks for one row in each case.
        ASSERT_TRUE(runUntil([&] { return chooser->tableView()->numberOfRows() == 1; }));
        ASSERT_TRUE(chooser->tableView()->selectRowForTesting(0));
        if (c.logsIn) {
            ASSERT_TRUE(runUntil([&] { return picked.has_value(); }));
            EXPECT_EQ(picked->username, "sub-31");
            EXPECT_EQ(picked->sign, "sign-31");
            // By the time the callback has run, the login record has already reached the server.
            EXPECT_EQ(requestsFor("Index/adddllog"), records + 1);
            continue;
        }
        // Nothing signals that a login did not happen, so the loop runs for 200 ms before the
        // absence of a callback and of a record is trusted.
        platform::RunLoop::main().runFor(std::chrono::milliseconds(200));
        EXPECT_FALSE(picked);
        EXPECT_EQ(lastToast(chooser), "登录信息不完整，请重试");
        EXPECT_EQ(requestsFor("Index/adddllog"), records) << "no login record goes out";
        EXPECT_EQ(channel::ShareVale::sharedInstance().xiaohao_nickName, std::optional<std::string>("kept"));
        chooser->removeFromSuperview();
    }
}

// A sub-account row whose id is no number and no text is not offered: its id would become the
// sub-account every later request names.
TEST_F(PagesOverServerTest, ASubAccountRowWithoutAUsableIdIsNotOffered)
{
    server->answerJson("Index/adddllog", R"({"a":1})");
    // One id is a list, one an empty string and one the number 32. The first two rows are complete
    // in every other way, so their id alone is the reason they are dropped.
    server->answerJson("loginxiao/xiaohao",
                       R"({"code":1,"data":[{"id":[31],"nickname":"坏","username":"sub-31","sign":"s-31"},)"
                       R"({"id":"","nickname":"空","username":"sub-30","sign":"s-30"},)"
                       R"({"id":32,"nickname":"好","username":"sub-32","sign":"s-32","login_time":"1"}]})");
    auto chooser = channel::CVSubView::make(channel::channelPageServices(services()));
    m_window->addSubview(chooser);
    std::optional<channel::CVSubViewModel> picked;
    chooser->loginBlock = [&](const channel::CVSubViewModel& model) { picked = model; };
    chooser->loadData();
    ASSERT_TRUE(runUntil([&] { return chooser->tableView()->numberOfRows() > 0; }));
    // The wait accepts any number of rows and the exact count is checked afterwards, so a wrong
    // count shows up as a number rather than as a timeout.
    EXPECT_EQ(chooser->tableView()->numberOfRows(), 1);
    ASSERT_TRUE(chooser->tableView()->selectRowForTesting(0));
    ASSERT_TRUE(runUntil([&] { return picked.has_value(); }));
    EXPECT_EQ(picked->username, "sub-32");
    // The remaining row is now at index 0, and its id is 32, so the rows after a dropped one keep
    // their own values.
    EXPECT_EQ(picked->xiaohao_id, 32);
    EXPECT_TRUE(logContains("RVLog:loginxiao/xiaohao answered 2 row(s) without their id; dropped"));
}

TEST_F(PagesOverServerTest, AnUnreachableServerGivesThePagesTheServerErrorText)
{
    // The server goes away before the panel is made, so the request finds nobody listening. The
    // toast must then be the fixed server error text.
    server.reset();
    auto panel = channel::CVLoginRzView::make(channel::channelPageServices(services()));
    m_window->addSubview(panel);
    panel->setLoginData(std::make_shared<channel::RealNameValues>());
    ASSERT_TRUE(TestDriver::type(panel->nameF(), "王五"));
    ASSERT_TRUE(TestDriver::type(panel->codeF(), "110105194912310021"));
    ASSERT_TRUE(TestDriver::tap(panel->rzBtn()));
    ASSERT_TRUE(runUntil([&] { return lastToast(panel) == "服务器错误"; }));
    // A request that got no answer must not leave the person marked as verified.
    EXPECT_NE(channel::ShareVale::sharedInstance().isRz(), "1");
}

} // namespace
} // namespace ostrel::test

namespace ostrel::test {
namespace {

// Covers the two readers that take a value out of a reply by key. Neither fails on a value of the
// wrong kind: text falls back to an empty string and a number to 0.
TEST(PageRepliesTest, ValuesReadAsTheSdkReadsThem)
{
    channel::Value reply = channel::Value::fromJson(
                               R"({"s":"x","i":3,"r":1.5,"t":"12abc","f":2.9,"b":true,"n":null,"o":{}})")
                               .value_or(channel::Value {});
    EXPECT_EQ(channel::replyText(reply, "s"), "x");
    EXPECT_EQ(channel::replyText(reply, "i"), "3");
    EXPECT_EQ(channel::replyText(reply, "r"), "1.5");
    // Numbers turn into text, but true does not: it reads as an empty string here and as 1 when a
    // number is asked for below.
    for (const char* none : {"b", "n", "o", "missing"})
        EXPECT_EQ(channel::replyText(reply, none), "") << none;
    // Leading digits count and the rest is dropped, so "12abc" gives 12; 2.9 is cut to 2, not
    // rounded to 3; "x" has no digits and gives 0.
    EXPECT_EQ(channel::replyInt(reply, "t"), 12);
    EXPECT_EQ(channel::replyInt(reply, "f"), 2);
    EXPECT_EQ(channel::replyInt(reply, "b"), 1);
    EXPECT_EQ(channel::replyInt(reply, "s"), 0);
    // A list has no keys, so a lookup in it gives the same defaults as a missing key.
    channel::Value notAnObject = channel::Value::fromJson("[1]").value_or(channel::Value {});
    EXPECT_EQ(channel::replyInt(notAnObject, "s"), 0);
    EXPECT_EQ(channel::replyText(notAnObject, "s"), "");
}

} // namespace
} // namespace ostrel::test
