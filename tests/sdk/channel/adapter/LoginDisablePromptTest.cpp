/*
 * Runs the LoginDisablePrompt plugin through the plugin driver, with replies in JSON, and watches
 * what the user would see and whether the application ends. The fixture writes a plugin list,
 * registers the classes it names except one, and shows a window whose root controller carries the
 * alerts. Pressing a button steps the main loop once, after which the recorded exit statuses and
 * termination notices tell what the plugin did. The last test covers AlertTool, which builds
 * alerts and maps reply codes to texts.
 */
#include "sdk/channel/adapter/LoginDisablePrompt.h"
#include "platform/app/Application.h"
#include "platform/app/NotificationCenter.h"
#include "platform/loop/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Window.h"
#include "platform/vendor/ChannelPluginDriver.h"
#include "sdk/channel/adapter/AlertTool.h"
#include "tests/sdk/channel/ChannelFixture.h"
#include "tests/support/SteppedLoop.h"
#include "tests/support/TestDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace ostrel::test {
namespace {

using channel::AlertTool;
using channel::LoginDisablePrompt;
using platform::TestDriver;

// The driver calls below take parsed documents, while the plugin's own methods take JSON text.
rapidjson::Document json(const char* text)
{
    rapidjson::Document document;
    document.Parse(text);
    return document;
}

// Another plugin of the list that offers only the order hook.
struct OrderOnly : platform::ChannelPluginHooks {
    int orders = 0;
    // Stays at zero as long as the driver asks before it calls: this plugin has a login hook but
    // does not announce it.
    int logins = 0;
    bool respondsToGetOrderResult() const override { return true; }
    void relvoGetOrderResult(std::string_view) override { ++orders; }
    void checkLoginResult(std::string_view) override { ++logins; }
};

// Exits and termination notices are recorded instead of acted on, so a test can follow the
// application to its end and still go on.
class LoginDisablePromptTest : public ChannelTest {
protected:
    void SetUp() override
    {
        // The base comes first because it creates the temporary bundle that the plugin list is
        // written into.
        ChannelTest::SetUp();
        platform::Application::shared().resetForTesting();
        // Replaces the real exit, which would end the test process; the status is kept for the
        // checks.
        platform::Application::shared().setExitFunction([this](int status) { exits.push_back(status); });
        m_window = platform::Window::create();
        m_root = std::make_shared<platform::ViewController>();
        m_window->setRootViewController(m_root);
        m_window->makeKeyAndVisible();
        // The four entries cover a class name nested under eventManager, an entry with no class
        // name, a name under managerName, and a name that is never registered.
        writeBundleFile("relvoPlugins.cfg", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array>
<dict><key>eventManager</key><dict><key>manager</key><string>OrderOnly</string></dict></dict>
<dict><key>other</key><string>x</string></dict>
<dict><key>managerName</key><string>LoginDisablePrompt</string></dict>
<dict><key>managerName</key><string>NotRegistered</string></dict>
</array></plist>)");
        LoginDisablePrompt::registerPluginClass();
        platform::ChannelPluginRegistry::registerClass("OrderOnly",
                                                       [this]() -> platform::ChannelPluginHooks& { return m_other; });
        // The token is kept because the observer captures this fixture and has to be removed
        // before the fixture goes.
        m_terminating = platform::NotificationCenter::defaultCenter().addObserver(
            platform::Application::WillTerminateNotification, nullptr,
            [this](const platform::Notification&) { ++willTerminate; });
    }
    void TearDown() override
    {
        // The observer, the OrderOnly factory and the exit function all capture this fixture, so
        // they are undone here before its members are destroyed.
        platform::NotificationCenter::defaultCenter().removeObserver(m_terminating);
        platform::ChannelPluginRegistry::unregisterClass("OrderOnly");
        platform::ChannelPluginRegistry::unregisterClass(LoginDisablePrompt::kClassName);
        platform::Application::shared().resetForTesting();
        ChannelTest::TearDown();
    }

    // Gives the last alert of those shown on the root controller, or null when there is none, so
    // it also serves as a yes-or-no check.
    std::shared_ptr<platform::AlertController> shownAlert()
    {
        auto alerts = TestDriver::shownAlerts(m_root);
        return alerts.empty() ? nullptr : alerts.back();
    }
    // Presses the alert's button and lets the main loop run what it queued.
    void press(const std::string& title)
    {
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(TestDriver::tapAlertAction(m_root, title));
        m_loop.runOnce();
    }

    SteppedLoop m_loop;
    std::shared_ptr<platform::Window> m_window;
    std::shared_ptr<platform::ViewController> m_root;
    // Handed to the registry by reference; each test has its own fixture, so the counts start at
    // zero.
    OrderOnly m_other;
    platform::NotificationCenter::Token m_terminating;
    std::vector<int> exits;
    int willTerminate = 0;
    rapidjson::Document m_config = json(R"({"channel":"relvo"})");
};

TEST_F(LoginDisablePromptTest, PluginListNamesTheClassesInEitherPlace)
{
    platform::ChannelPluginDriver driver;
    // The names come in file order, the entry without one is skipped, and a name nobody registered
    // is still listed.
    EXPECT_EQ(driver.pluginNames(), (std::vector<std::string> {"OrderOnly", "LoginDisablePrompt", "NotRegistered"}));
    // Hooks reach only the plugins that offer them.
    driver.getOrderResult(m_config, nullptr);
    driver.checkLoginResult(m_config, nullptr);
    EXPECT_EQ(m_other.orders, 1);
    EXPECT_EQ(m_other.logins, 0);
    EXPECT_FALSE(shownAlert()) << "a missing reply is an empty dictionary";
    // Bytes that are no property list give an empty list.
    EXPECT_TRUE(platform::ChannelPluginDriver::pluginNamesFromList({'x', 'y'}).empty());
}

TEST_F(LoginDisablePromptTest, ShippedPluginListNamesThePrompt)
{
    const char* source = std::getenv("OSTREL_SOURCE_DIR");
    // Points the bundle at the source tree, or at a path relative to the working directory when
    // the variable is unset. TearDown deletes only the temporary bundle, so the shipped files
    // stay.
    setenv("OSTREL_BUNDLE", (std::string(source ? source : "..") + "/resources/bundle").c_str(), 1);
    platform::Bundle::main().resetForTesting();
    platform::ChannelPluginDriver driver;
    EXPECT_EQ(driver.pluginNames(), (std::vector<std::string> {"LoginDisablePrompt"}));
}

// Only error id 30001 refuses a login, and it counts as text too. Another id, a missing id or an
// error that is no object brings no alert.
TEST_F(LoginDisablePromptTest, LoginRefusalEndsTheApplicationThroughItsStopSteps)
{
    platform::ChannelPluginDriver driver;
    struct Case {
        const char* reply;
        bool alert;
    } cases[] = {
        {R"({"error":{"id":30002,"message":"m"}})", false},
        {R"({"error":{"message":"m"}})", false},
        {R"({"error":"30001"})", false},
        {R"({"error":{"id":1000,"message":"m"}})", false},
        {R"({"error":{"id":"30001","message":"账号已禁用"}})", true},
    };
    // The refusing reply is last because its alert stays up for the checks after the loop; placed
    // earlier, it would still be showing when the next case is checked.
    for (const Case& c : cases) {
        auto reply = json(c.reply);
        driver.checkLoginResult(m_config, &reply);
        EXPECT_EQ(static_cast<bool>(shownAlert()), c.alert) << c.reply;
    }
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "提示");
    EXPECT_EQ(alert->message(), "账号已禁用");
    ASSERT_EQ(alert->actions().size(), 1u);
    // Showing the alert ends nothing; the exit follows only when the button is pressed.
    EXPECT_TRUE(exits.empty());
    press("确定");
    EXPECT_EQ(willTerminate, 1) << "observers hear of the end first";
    EXPECT_EQ(exits, (std::vector<int> {0}));

    // Fewer than two elements: nothing.
    LoginDisablePrompt::sharedInstance().checkLoginResult(R"([{"error":{"id":30001}}])");
    EXPECT_FALSE(shownAlert());
}

// Id 1000, which the login check ignores, does raise an alert here, and the button merely closes
// it.
TEST_F(LoginDisablePromptTest, OrderRefusalOnlyCloses)
{
    platform::ChannelPluginDriver driver;
    auto reply = json(R"({"error":{"id":1000,"message":"订单被拒绝"}})");
    driver.getOrderResult(m_config, &reply);
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "订单被拒绝");
    press("确定");
    EXPECT_FALSE(shownAlert());
    EXPECT_TRUE(exits.empty()) << "the application goes on";
    EXPECT_EQ(willTerminate, 0);
}

// A role is refused when its creation time is at or after the stop time: 1700000000 against the
// same stop is refused, 1699999999 is not. The stop time may be a number or text. A stop of "0"
// means no limit, since otherwise 1700000000 would be refused.
TEST_F(LoginDisablePromptTest, RolesAtOrAfterTheStopTimeAreRefused)
{
    platform::ChannelPluginDriver driver;
    struct Case {
        const char* stop;
        const char* created;
        bool refused;
    } cases[] = {
        {R"({"data":{"created_at":1700000000}})", "1700000000", true},
        {R"({"data":{"created_at":1700000000}})", "1699999999", false},
        {R"({"data":{"created_at":"1700000000"}})", "1700000500", true},
        {R"({"data":{"created_at":"0"}})", "1700000000", false},
        {R"({"data":{"created_at":1700000000}})", "0", false},
        {R"({"data":{}})", "1700000000", false},
        {R"({"data":"x"})", "1700000000", false},
    };
    for (const Case& c : cases) {
        auto data = json(c.stop);
        driver.confirmCreateRole(m_config, data, c.created);
        auto alert = shownAlert();
        EXPECT_EQ(static_cast<bool>(alert), c.refused) << c.stop << " " << c.created;
        if (alert) {
            EXPECT_EQ(alert->message(), LoginDisablePrompt::kRoleStoppedMessage);
            // Dismissed without pressing the button, so the exit does not run and the next case
            // starts with no alert.
            m_root->dismissViewControllerAnimated(false);
        }
    }
    EXPECT_TRUE(exits.empty());

    // Equal times, 10 and 10, refuse the role, and the reply's own message takes the place of the
    // default one.
    auto withMessage = json(R"({"data":{"created_at":10},"error":{"message":"停止创建角色"}})");
    driver.confirmCreateRole(m_config, withMessage, "10");
    ASSERT_TRUE(shownAlert());
    EXPECT_EQ(shownAlert()->message(), "停止创建角色");
    press("确定");
    EXPECT_EQ(exits, (std::vector<int> {0}));

    // The stop time of 1 sits in the second element, but without a third there is no creation time
    // to compare it with.
    LoginDisablePrompt::sharedInstance().comfirmAbleCreatRoleWithResult(R"([{}, {"data":{"created_at":1}}])");
    EXPECT_FALSE(shownAlert()) << "fewer than three elements: nothing";
}

// Covers the button index handed to the callback, an alert without buttons, and the order in which
// a reply's code and message are used.
TEST_F(LoginDisablePromptTest, AlertToolButtonsAndCodeTable)
{
    std::vector<int> pressed;
    AlertTool::showAlertArrayWith(m_root, "t", "m", [&](int index) { pressed.push_back(index); }, {"a", "b", "c"});
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    ASSERT_EQ(alert->actions().size(), 3u);
    EXPECT_EQ(alert->actions()[2].style(), platform::AlertAction::Style::Default);
    press("b");
    // Indexes count from zero in the order of the titles, so "b" reports 1.
    EXPECT_EQ(pressed, (std::vector<int> {1}));
    AlertTool::showAlertArrayWith(m_root, "t", "m", {}, {});
    ASSERT_TRUE(shownAlert());
    EXPECT_TRUE(shownAlert()->actions().empty());
    // With no buttons there is nothing to press, so the alert is taken down through its
    // controller.
    m_root->dismissViewControllerAnimated(false);

    // A known code wins over the message, as -12 with "x" shows, and may be given as text. An
    // unknown code such as 5 falls back to the message, and without one there is no text.
    struct Case {
        const char* dictionary;
        std::optional<std::string> text;
    } cases[] = {
        {R"({"code":-1})", "密码错误"},
        {R"({"code":-2})", "用户不存在"},
        {R"({"code":-10})", "需要登录或登录已超时"},
        {R"({"code":-11})", "短信验证码超时"},
        {R"({"code":-12,"message":"x"})", "短信验证码不正确"},
        {R"({"code":"-12"})", "短信验证码不正确"},
        {R"({"code":-13})", "该手机已注册"},
        {R"({"code":-14})", "服务器注册异常"},
        {R"({"code":-100})", "不支持该操作"},
        {R"({"code":-1002})", "版本不匹配"},
        {R"({"code":-1101})", "昵称已存在"},
        {R"({"code":-1102})", "该信息(手机号、微信、微博、QQ)已绑定其他账号"},
        {R"({"code":-1300})", "查询数据为空"},
        {R"({"code":-1104})", "您已成功参与该活动"},
        {R"({"code":5,"message":"服务繁忙"})", "服务繁忙"},
        {R"({"code":5})", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AlertTool::showAlertStringWihtCode(
                      channel::Value::fromJson(c.dictionary).value_or(channel::Value {})),
                  c.text)
            << c.dictionary;
}

} // namespace
} // namespace ostrel::test
