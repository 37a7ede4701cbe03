// The user centre opened on one of its paged tabs, with the requests its pages send recorded
// by the fake page services and answered by the test.
#pragma once

#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "sdk/channel/ucenter/PagedContainer.h"
#include "tests/sdk/channel/ucenter/UserCentreFixture.h"
#include "tests/support/TestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace ostrel::test {

class PagedPagesFixture : public UserCentreFixture {
protected:
    // The root page of the tab at that index, the tab shown.
    template<typename Page>
    std::shared_ptr<Page> openTab(std::size_t index)
    {
        m_tabs = openUserCentre();
        if (!m_tabs)
            return nullptr;
        m_tabs->setSelectedIndex(index);
        auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(
            m_tabs->viewControllers().at(index));
        return navigation ? std::dynamic_pointer_cast<Page>(navigation->viewControllers().front()) : nullptr;
    }

    // Taps the container's segment and lets its scroll animation end.
    void tapSegment(const std::shared_ptr<channel::PagedContainer>& container, std::size_t index)
    {
        ASSERT_TRUE(platform::TestDriver::tap(container->segmentButton(index)));
        advanceSeconds(platform::ScrollView::ScrollAnimationDuration + 0.01);
    }

    std::size_t formsTo(const std::string& path) const
    {
        return static_cast<std::size_t>(
            std::count_if(m_fake.forms.begin(), m_fake.forms.end(),
                          [&](const FakePageServices::Post& post) { return post.path == path; }));
    }
    // The last form request to the path; fails the test when there is none.
    FakePageServices::Post* lastForm(const std::string& path)
    {
        for (auto it = m_fake.forms.rbegin(); it != m_fake.forms.rend(); ++it) {
            if (it->path == path)
                return &*it;
        }
        ADD_FAILURE() << "no request to " << path;
        return nullptr;
    }
    // Answers the last request to the path with the JSON text, then lets the pages finish.
    void answer(const std::string& path, const char* json)
    {
        if (auto* post = lastForm(path)) {
            auto success = post->success;
            auto reply = jsonReply(json);
            success(reply);
        }
        m_loop.runOnce();
    }
    void fail(const std::string& path)
    {
        if (auto* post = lastForm(path)) {
            auto failure = post->failure;
            failure();
        }
        m_loop.runOnce();
    }

    std::shared_ptr<channel::CVSuTabBarVC> m_tabs;
};

} // namespace ostrel::test
