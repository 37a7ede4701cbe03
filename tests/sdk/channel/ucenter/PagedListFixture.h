// The user centre's paged lists on a navigation stack in a shown window, their requests
// recorded by fake page services and answered by the test.
#pragma once

#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/sdk/channel/core/FakePageServices.h"
#include "tests/sdk/channel/core/ScreenKitFixture.h"
#include "tests/support/ShowOnStack.h"
#include "tests/support/TestDriver.h"

#include <gtest/gtest.h>

namespace ostrel::test {

class PagedListFixture : public ScreenKitFixture {
protected:
    void SetUp() override
    {
        ScreenKitFixture::SetUp();
        fake.storedName = "player01";
        window = platform::Window::create();
        window->makeKeyAndVisible();
    }

    // Puts the page on a new stack in the window; its view loads.
    template<typename Page>
    std::shared_ptr<Page> show(std::shared_ptr<Page> page)
    {
        navigation = showOnNewStack(*window, page);
        return page;
    }

    // Answers the request with the JSON text and runs the deferred finish.
    void answer(FakePageServices::Post& post, const char* json)
    {
        auto reply = channel::Value::fromJson(json);
        ASSERT_TRUE(reply) << json;
        post.success(*reply);
        m_loop.runOnce();
    }
    void fail(FakePageServices::Post& post)
    {
        post.failure();
        m_loop.runOnce();
    }
    std::string lastToast(const std::shared_ptr<platform::View>& root)
    {
        auto toasts = platform::TestDriver::toastTexts(root);
        return toasts.empty() ? std::string() : toasts.back();
    }

    FakePageServices fake;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::NavigationController> navigation;
};

} // namespace ostrel::test
