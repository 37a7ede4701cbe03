/*
 * Keeps child controllers, their items and the bar's buttons in step by index, and shows the
 * selected child's view beneath the bar. A tap on a button goes through setSelectedIndex, which
 * swaps the views, tells the page coming back that it will appear and then marks the matching
 * button. The bar is made on first need, so adding a tab also loads the container's own view.
 */
#include "platform/ui/TabBarController.h"

#include "platform/app/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace ostrel::platform {

std::shared_ptr<TabBar> TabBarController::tabBar()
{
    if (!m_bar) {
        auto content = view();
        double height = TabBar::kHeight;
        // The height is chosen once, when the bar is made: the tall one applies only if there is a
        // key window with a bottom inset at that moment.
        if (auto key = Application::shared().keyWindow(); key && key->safeAreaInsets().bottom > 0)
            height = TabBar::kTallHeight;
        Rect bounds = content->bounds();
        m_bar = std::make_shared<TabBar>(Rect {0, bounds.height() - height, bounds.width(), height});
        content->addSubview(m_bar);
    }
    return m_bar;
}

void TabBarController::addChildViewController(const std::shared_ptr<ViewController>& controller, TabBarItem item)
{
    // Refuses null, the container itself and a controller that already has a parent or sits in a
    // navigation stack, so a child has one container at a time.
    if (!controller || controller.get() == this || controller->parentViewController()
        || controller->navigationController())
        return;
    controller->m_parent = weak_from_this();
    m_children.push_back(controller);
    m_items.push_back(std::move(item));

    auto bar = tabBar();
    const std::size_t index = m_children.size() - 1;
    auto button = std::make_shared<Button>();
    const TabBarItem& added = m_items.back();
    button->setTitle(added.title);
    button->setImage(added.image);
    button->setImage(added.selectedImage, Button::State::Selected);
    // The button is owned by the bar, which this controller owns; a strong reference here would
    // form a cycle that keeps them all alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    button->addTouchUpInside([weak, index] {
        if (auto self = std::static_pointer_cast<TabBarController>(weak.lock()))
            self->setSelectedIndex(index);
    });
    bar->addSubview(button);
    bar->m_buttons.push_back(button);
    // The buttons share the width equally, so each added tab narrows the earlier ones: at 375
    // points, three tabs get 125 each, at x = 0, 125 and 250.
    const double width = bar->bounds().width() / static_cast<double>(bar->m_buttons.size());
    for (std::size_t i = 0; i < bar->m_buttons.size(); ++i)
        bar->m_buttons[i]->setFrame({width * static_cast<double>(i), 0, width, bar->bounds().height()});

    // The first tab is shown as soon as there is one.
    if (m_children.size() == 1)
        showSelected(false);
    updateButtons();
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const
{
    return m_selected < m_children.size() ? m_children[m_selected] : nullptr;
}

void TabBarController::setSelectedIndex(std::size_t index)
{
    // Tapping the tab already selected changes nothing and sends no second appearance notice.
    if (index >= m_children.size() || index == m_selected)
        return;
    m_selected = index;
    showSelected(true);
    updateButtons();
}

void TabBarController::showSelected(bool appearing)
{
    auto content = view();
    for (const auto& child : m_children) {
        // Checking isViewLoaded first avoids building the view of a tab that has not been opened
        // yet.
        if (child->isViewLoaded() && child->view()->superview() == content)
            child->view()->removeFromSuperview();
    }
    auto selected = selectedViewController();
    if (!selected)
        return;
    auto bar = tabBar();
    auto shown = selected->view();
    Rect bounds = content->bounds();
    // The page ends where the bar begins: a content height of 667 with a 49 point bar leaves 618.
    shown->setFrame({0, 0, bounds.width(), bounds.height() - bar->bounds().height()});
    // Index 0 puts the page behind the bar, which stays on top and keeps its buttons reachable.
    content->insertSubview(shown, 0);
    if (!appearing)
        return;
    selected->notifyWillAppear(false);
    // A stack's top page is what comes back into sight.
    if (auto navigation = std::dynamic_pointer_cast<NavigationController>(selected))
        if (auto top = navigation->topViewController())
            top->notifyWillAppear(false);
}

void TabBarController::updateButtons()
{
    // Selection can be marked only once the bar exists; exactly the button whose index equals
    // m_selected ends up selected.
    if (!m_bar)
        return;
    for (std::size_t i = 0; i < m_bar->m_buttons.size(); ++i)
        m_bar->m_buttons[i]->setSelected(i == m_selected);
}

} // namespace ostrel::platform
