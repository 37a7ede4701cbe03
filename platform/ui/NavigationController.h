#pragma once

// Stands in for a navigation controller: a stack of view controllers whose top one's
// view fills the controller's view under a navigation bar, with push and pop (the
// animated flag recorded; an animated step counts as a running transition until its
// duration has passed on the main run loop's clock), a bar that can be hidden and an
// interactive back swipe whose start a delegate may refuse. Main thread only.

#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <vector>

namespace ostrel::platform {

class RunLoopTimer;

// The bar across the top of a navigation controller's view. The top controller's items are
// shown in it; screens may add their own subviews (a custom title view) too.
class NavigationBar : public View {
public:
    static constexpr double kHeight = 44;
    using View::View;

    Color barTintColor = Color::whiteColor();
    Color tintColor = Color::blackColor();
    Color titleTextColor = Color::blackColor();
    std::shared_ptr<Image> shadowImage;

    // Puts the item's custom views (left, title, right) in the bar in place of the ones put
    // there before; other subviews stay.
    void showItem(const NavigationItem& item);
    // The custom view of the shown item's left button, where a pushed page's back button sits;
    // null when the item has none.
    std::shared_ptr<View> leftItemView() const { return m_leftItemView.lock(); }

private:
    std::vector<std::weak_ptr<View>> m_itemViews;
    std::weak_ptr<View> m_leftItemView;
};

class NavigationController : public ViewController {
public:
    // The duration of an animated push or pop.
    static constexpr double kTransitionDuration = 0.35;

    NavigationController() = default;
    ~NavigationController() override;

    // Puts the first controller on the stack through pushViewController, as the phone's
    // initialiser does (so an override sees it).
    void setRootViewController(const std::shared_ptr<ViewController>& root);

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return m_stack; }
    std::shared_ptr<ViewController> topViewController() const { return m_stack.empty() ? nullptr : m_stack.back(); }
    // A controller already on a stack is refused.
    virtual void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
    // Null (nothing popped) on the root controller.
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    bool lastTransitionAnimated() const { return m_lastStepAnimated; }
    bool isTransitioning() const { return m_transitioning; }

    std::shared_ptr<NavigationBar> navigationBar();
    // Shows the top controller's navigation item again, after the controller changed it.
    void updateNavigationBar();
    bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    // The interactive back swipe: off when disabled; otherwise it starts when the delegate (if
    // any) agrees, and pops the top controller.
    bool isInteractivePopEnabled() const { return m_interactivePopEnabled; }
    void setInteractivePopEnabled(bool enabled) { m_interactivePopEnabled = enabled; }
    void setInteractivePopShouldBegin(std::function<bool()> shouldBegin) { m_popShouldBegin = std::move(shouldBegin); }
    // A person's swipe from the left edge; false when it did not start.
    bool swipeBackForTesting();

private:
    void show(const std::shared_ptr<ViewController>& controller);
    void beginTransition(bool animated);
    void layoutContent();

    std::vector<std::shared_ptr<ViewController>> m_stack;
    std::shared_ptr<NavigationBar> m_bar;
    bool m_barHidden = false;
    bool m_lastStepAnimated = false;
    bool m_transitioning = false;
    std::shared_ptr<RunLoopTimer> m_transitionTimer;
    bool m_interactivePopEnabled = true;
    std::function<bool()> m_popShouldBegin;
};

} // namespace ostrel::platform
