#pragma once

// Stands in for a tab bar controller: child controllers, one per tab, each with an item
// (title, image and selected image) shown as a button in the bar along the bottom; the
// selected child's view fills the rest. The bar's look (background and shadow images,
// tint, or the newer appearance objects) is recorded, not drawn. Tapping an item's button
// selects its tab, as a person's finger does. Main thread only.

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::platform {

struct TabBarItem {
    std::string title;
    std::shared_ptr<Image> image;
    std::shared_ptr<Image> selectedImage;
    // The images are drawn with their own colours, not tinted by the bar.
    bool keepsImageColours = false;
};

// The look of the bar through an appearance object: background colour, the shadow line's
// image and the title colour of the selected item.
struct TabBarAppearance {
    Color backgroundColor = Color::whiteColor();
    std::shared_ptr<Image> shadowImage;
    std::optional<Color> selectedTitleColor;
};

class TabBar : public View {
public:
    static constexpr double kHeight = 49;
    // With a bottom safe-area inset (a phone without a home button).
    static constexpr double kTallHeight = 83;
    using View::View;

    std::shared_ptr<Image> backgroundImage;
    std::shared_ptr<Image> shadowImage;
    std::optional<Color> tintColor;
    std::optional<TabBarAppearance> standardAppearance;
    std::optional<TabBarAppearance> scrollEdgeAppearance;

    // One button per item, in tab order.
    const std::vector<std::shared_ptr<Button>>& itemButtons() const { return m_buttons; }

private:
    friend class TabBarController;
    std::vector<std::shared_ptr<Button>> m_buttons;
};

class TabBarController : public ViewController {
public:
    // Adds the controller as the last tab; a controller already in a container is refused.
    void addChildViewController(const std::shared_ptr<ViewController>& controller, TabBarItem item);
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return m_children; }
    const TabBarItem& tabBarItemAt(std::size_t index) const { return m_items.at(index); }

    std::size_t selectedIndex() const { return m_selected; }
    // Shows that tab; the page coming back is told it appears. An index past the tabs is ignored.
    void setSelectedIndex(std::size_t index);
    std::shared_ptr<ViewController> selectedViewController() const;

    std::shared_ptr<TabBar> tabBar();

private:
    void showSelected(bool appearing);
    void updateButtons();

    std::vector<std::shared_ptr<ViewController>> m_children;
    std::vector<TabBarItem> m_items;
    std::size_t m_selected = 0;
    std::shared_ptr<TabBar> m_bar;
};

} // namespace ostrel::platform
