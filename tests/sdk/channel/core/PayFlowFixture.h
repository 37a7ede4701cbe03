// The pay flows end to end: the operator's fake server, the SDK's own parts (so the app-pay
// library's return URL reaches the shared bridge), an application delegate that hands opened
// URLs to the SDK as the host does, the payment app played through the library's stand-in, and
// a clean screen on the manual clock with a key window to show pages on.
#pragma once

#include "platform/app/Application.h"
#include "platform/app/ApplicationDelegate.h"
#include "platform/foundation/UrlOpener.h"
#include "platform/loop/RunLoop.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/vendor/AppPayService.h"
#include "sdk/channel/core/CorvaneSDK.h"
#include "sdk/channel/core/pay/CVPayPlug.h"
#include "tests/sdk/channel/core/OperatorServerFixture.h"
#include "tests/sdk/channel/core/ScreenKitFixture.h"
#include "tests/support/TestDriver.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace ostrel::test {

class UrlsToCorvaneSDK : public platform::ApplicationDelegate {
public:
    bool openURLOptions(platform::Application& application, const std::string& url,
                        const platform::UserInfo& options) override
    {
        channel::CorvaneSDK::openURL(&application, url,
                                     std::map<std::string, std::string>(options.begin(), options.end()));
        return true;
    }
};

class PayFlowTest : public OperatorServerTest {
protected:
    void SetUp() override
    {
        OperatorServerTest::SetUp();
        resetScreenKit();
        platform::RunLoop::main().useManualClockForTesting();
        channel::CorvaneSDK::setParts(nullptr);
        platform::Application::shared().setDelegate(std::make_shared<UrlsToCorvaneSDK>());
        payApp().resetForTesting();
        channel::CVPayPlug::sharedInstance().resetForTesting();
        channel::ShareVale::sharedInstance().setUserName(std::string("player1"));
        window = platform::Window::create();
        window->setRootViewController(std::make_shared<platform::ViewController>());
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        window.reset();
        channel::CVPayPlug::sharedInstance().resetForTesting();
        payApp().resetForTesting();
        resetScreenKit();
        platform::RunLoop::main().resetForTesting();
        OperatorServerTest::TearDown();
    }

    static platform::AppPayService& payApp() { return platform::AppPayService::defaultService(); }

    // Moves the test clock on, running the timers that fall due and the main queue after them.
    void advanceSeconds(double seconds)
    {
        platform::RunLoop::main().advanceClockForTesting(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)));
        platform::RunLoop::main().runOnce();
    }
    // Runs the main queue until the server has seen `count` requests of the path and their replies
    // have had a few turns to arrive.
    bool requestsArrived(const std::string& path, std::size_t count)
    {
        return OperatorServerTest::requestsArrived(path, count, kSettle);
    }
    // A few turns of the main queue, for replies already on their way.
    static void settle() { platform::RunLoop::main().runFor(kSettle); }
    static constexpr std::chrono::milliseconds kSettle {150};
    std::size_t requestCount(const std::string& path) const { return requestsFor(path); }

    std::shared_ptr<platform::Window> window;
};

} // namespace ostrel::test
