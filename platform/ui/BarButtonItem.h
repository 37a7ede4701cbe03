#pragma once

// Stands in for a navigation bar item: here always an item around a custom view (a
// button, a container holding one, or an empty view), which is how the screens build
// theirs. Main thread only.

#include <memory>
#include <string>

namespace ostrel::platform {

class View;

class BarButtonItem {
public:
    explicit BarButtonItem(std::shared_ptr<View> customView)
        : m_customView(std::move(customView))
    {
    }
    const std::shared_ptr<View>& customView() const { return m_customView; }

private:
    std::shared_ptr<View> m_customView;
};

// What a controller shows in the navigation bar while it is on top of a stack.
struct NavigationItem {
    std::string title;
    std::shared_ptr<View> titleView;
    std::shared_ptr<BarButtonItem> leftBarButtonItem;
    std::shared_ptr<BarButtonItem> rightBarButtonItem;
};

} // namespace ostrel::platform
