#pragma once

// Shows a page as the app shows one: on a new navigation stack that becomes the window's root,
// with its view loaded.

#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <memory>

namespace ostrel::test {

// The stack the page now stands on, for the test to keep.
template<typename Page>
std::shared_ptr<platform::NavigationController> showOnNewStack(platform::Window& window,
                                                               const std::shared_ptr<Page>& page)
{
    auto navigation = std::make_shared<platform::NavigationController>();
    window.setRootViewController(navigation);
    navigation->pushViewController(page, false);
    page->view();
    return navigation;
}

} // namespace ostrel::test
