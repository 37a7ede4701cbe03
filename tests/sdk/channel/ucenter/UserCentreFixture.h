// The user centre as the helper ball opens it: the scenes registered with fake page services,
// the tab bar controller made by the scene factory and presented on a window's root.
#pragma once

#include "platform/device/Device.h"
#include "platform/ui/Window.h"
#include "sdk/channel/core/ui/SceneFactory.h"
#include "sdk/channel/ucenter/tabbar/CVSuTabBarVC.h"
#include "sdk/channel/ucenter/tabbar/UserCentreScenes.h"
#include "tests/sdk/channel/core/FakePageServices.h"
#include "tests/sdk/channel/core/ScreenKitFixture.h"

#include <memory>

namespace ostrel::test {

inline channel::Value jsonReply(const char* json)
{
    return channel::Value::fromJson(json).value_or(channel::Value {});
}

class UserCentreFixture : public ScreenKitFixture {
protected:
    void SetUp() override
    {
        ScreenKitFixture::SetUp();
        platform::Device::setSystemVersionForTesting("12.0");
        m_fake.storedName = "player01";
        m_window = platform::Window::create();
        m_presenter = std::make_shared<platform::ViewController>();
        m_window->setRootViewController(m_presenter);
        m_window->makeKeyAndVisible();
        channel::registerUserCentreScenes(channel::SceneFactory::shared(), m_fake.make());
    }
    void TearDown() override
    {
        platform::Device::resetForTesting();
        ScreenKitFixture::TearDown();
    }

    // Made through the scene factory, given a logout handling, presented and loaded.
    std::shared_ptr<channel::CVSuTabBarVC> openUserCentre()
    {
        auto tabs = channel::SceneFactory::shared().scene<channel::CVSuTabBarVC>(channel::CVSuTabBarVC::kStoryboard);
        EXPECT_TRUE(tabs);
        if (!tabs)
            return nullptr;
        tabs->setModalPresentationStyle(platform::ViewController::ModalPresentationStyle::FullScreen);
        tabs->logoutBlock = [this] { ++m_logouts; };
        EXPECT_TRUE(m_presenter->presentViewController(tabs, true));
        tabs->view();
        return tabs;
    }

    FakePageServices m_fake;
    std::shared_ptr<platform::Window> m_window;
    std::shared_ptr<platform::ViewController> m_presenter;
    int m_logouts = 0;
};

} // namespace ostrel::test
