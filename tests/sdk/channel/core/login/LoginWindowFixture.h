// The login window, the helper ball and the start-up utility run against the fake operator
// server, on the test clock, over a key game window whose root controller presents the user
// centre. The user centre is a placeholder scene that only keeps its logout handling.
#pragma once

#include "platform/app/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "sdk/channel/core/ball/KVDHelperBtn.h"
#include "sdk/channel/core/login/CVLoginVC.h"
#include "sdk/channel/core/ui/CVLogoutHolder.h"
#include "sdk/channel/core/ui/SceneFactory.h"
#include "tests/sdk/channel/core/OperatorServerFixture.h"
#include "tests/sdk/channel/core/ScreenKitFixture.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::test {

class UserCentrePlaceholder : public platform::ViewController, public channel::CVLogoutHolder { };

// A login reply, a notice that shows, one sub-account and an accepted login record.
constexpr const char* kLoginReply =
    R"({"z":1,"b":"player01","c":"pw-echo","d":"main-sign","sid":"sid-9","rz":"0","isck":"1","nrz":"2"})";
constexpr const char* kNoticeReply = R"({"code":1,"data":{"content":"今日公告","status":"0","id":"n5"}})";
constexpr const char* kSubsReply = R"({"code":1,"data":[{"id":31,"nickname":"小号一","username":"sub-31",
    "sign":"sign-31","login_time":"1700000031","lasttime":"1"}]})";

class LoginWindowTest : public OperatorServerTest {
protected:
    void SetUp() override
    {
        OperatorServerTest::SetUp();
        resetScreenKit();
        platform::RunLoop::main().useManualClockForTesting();
        channel::KVDHelperBtn::resetForTesting();
        game = platform::Window::create();
        gameRoot = std::make_shared<platform::ViewController>();
        game->setRootViewController(gameRoot);
        game->makeKeyAndVisible();
        channel::SceneFactory::shared().registerScene("CVSuTabBarVC", "CVSuTabBarVC",
                                                      [] { return std::make_shared<UserCentrePlaceholder>(); });
    }
    void TearDown() override
    {
        // An open login window keeps itself alive, as on the phone, until it closes.
        for (const auto& window : platform::Application::shared().windows()) {
            auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(window->rootViewController());
            if (navigation && !navigation->viewControllers().empty()) {
                if (auto login = std::dynamic_pointer_cast<channel::CVLoginVC>(navigation->viewControllers().front()))
                    opened.push_back(login);
            }
        }
        for (const auto& opened : opened)
            opened->goBackToPreviousWindow();
        platform::RunLoop::main().advanceClockForTesting(std::chrono::seconds(1));
        platform::RunLoop::main().runOnce();
        opened.clear();
        channel::KVDHelperBtn::resetForTesting();
        channel::SceneFactory::shared().registerScene("CVSuTabBarVC", "CVSuTabBarVC", nullptr);
        controller.reset();
        game.reset();
        gameRoot.reset();
        resetScreenKit();
        OperatorServerTest::TearDown();
    }

    void open()
    {
        controller = channel::CVLoginVC::loadAlterLoginVCResultSuccess(
            services(),
            [this](const std::string& time, const std::string& name, const std::string& sign, const std::string& rz) {
                successes.push_back({time, name, sign, rz});
            },
            [this](const channel::CorvaneLoginFailure& failure) {
                failures.push_back({failure.message, std::to_string(failure.code)});
                failureKinds.push_back(failure.kind);
            });
        opened.push_back(controller);
    }

    // Moves the test clock on, then turns the loop until `done` (or once, without one).
    void advance(double seconds, const std::function<bool()>& done = {})
    {
        platform::RunLoop::main().advanceClockForTesting(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)));
        if (done)
            ASSERT_TRUE(runUntil(done));
        else
            platform::RunLoop::main().runOnce(std::chrono::milliseconds(20));
    }

    // True once the path was requested `count` times and the loop turned after its answer.
    bool waitForRequests(const std::string& path, std::size_t count)
    {
        return requestsArrived(path, count, std::chrono::milliseconds(100));
    }

    // The login windows shown now.
    std::vector<std::shared_ptr<channel::CVLoginVC>> openLoginWindows() const
    {
        std::vector<std::shared_ptr<channel::CVLoginVC>> found;
        for (const auto& window : platform::Application::shared().windows()) {
            auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(window->rootViewController());
            if (window->isHidden() || !navigation || navigation->viewControllers().empty())
                continue;
            if (auto login = std::dynamic_pointer_cast<channel::CVLoginVC>(navigation->viewControllers().front()))
                found.push_back(login);
        }
        return found;
    }

    bool windowOpen() const
    {
        for (const auto& window : platform::Application::shared().windows()) {
            if (controller && window == controller->keyWindow() && !window->isHidden())
                return true;
        }
        return false;
    }

    // The user-centre placeholder the ball presented on the game, or null.
    std::shared_ptr<UserCentrePlaceholder> userCentre() const
    {
        return std::dynamic_pointer_cast<UserCentrePlaceholder>(gameRoot->presentedViewController());
    }

    struct Success {
        std::string time, name, sign, rz;
        friend bool operator==(const Success&, const Success&) = default;
    };
    std::shared_ptr<platform::Window> game;
    std::shared_ptr<platform::ViewController> gameRoot;
    std::shared_ptr<channel::CVLoginVC> controller;
    std::vector<std::shared_ptr<channel::CVLoginVC>> opened;
    std::vector<Success> successes;
    std::vector<std::pair<std::string, std::string>> failures;
    std::vector<channel::CorvaneLoginFailure::Kind> failureKinds;
};

} // namespace ostrel::test
