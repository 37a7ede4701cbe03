#pragma once

// Stands in for a view controller: owns one view, made the first time it is
// asked for. Subclasses make their own view in loadView and finish it in
// viewDidLoad. Main thread only.

#include "platform/app/ApplicationDelegate.h"
#include "platform/ui/BarButtonItem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::platform {

class NavigationController;
class View;

class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    // How a presented controller covers its presenter, and how it comes in. Custom leaves the
    // presenter's views in place under the presented one (a panel over a page).
    enum class ModalPresentationStyle { Automatic, FullScreen, PageSheet, OverFullScreen, Custom };
    enum class ModalTransitionStyle { CoverVertical, FlipHorizontal, CrossDissolve };

    ViewController() = default;
    virtual ~ViewController() = default;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    std::shared_ptr<View> view();
    bool isViewLoaded() const { return m_view != nullptr; }
    void setView(const std::shared_ptr<View>& view) { m_view = view; }

    // Shows `controller` over this one. Refused (false, nothing shown, no completion) while
    // this one already presents a controller or the controller is presented elsewhere, as
    // the phone refuses it. Nothing animates headless, so the completion runs at once.
    bool presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                               std::function<void()> completion = {});
    // Dismisses what this controller presents, or, when it presents nothing, this controller
    // from its presenter; a child of a container asks the container's presenter, so a page
    // inside a tab closes the whole container. A container may filter what it is sent.
    virtual void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    std::shared_ptr<ViewController> presentedViewController() const { return m_presented; }
    std::shared_ptr<ViewController> presentingViewController() const { return m_presenting.lock(); }
    // Whether the last presentation or dismissal asked for animation.
    bool lastTransitionAnimated() const { return m_lastAnimated; }
    ModalPresentationStyle modalPresentationStyle() const { return m_modalPresentationStyle; }
    void setModalPresentationStyle(ModalPresentationStyle style) { m_modalPresentationStyle = style; }
    // True while this controller's view goes away because the controller is dismissed.
    bool isBeingDismissed() const { return m_beingDismissed; }

    // What the controller answers the system about the status bar and rotation; the
    // system's defaults are a shown bar, rotation allowed, all but upside down.
    virtual bool prefersStatusBarHidden() const { return false; }
    virtual bool shouldAutorotate() const { return true; }
    virtual std::uint32_t supportedInterfaceOrientations() const { return InterfaceOrientationMaskAllButUpsideDown; }
    virtual std::uint32_t preferredInterfaceOrientationForPresentation() const { return 0; }

    ModalTransitionStyle modalTransitionStyle() const { return m_modalTransitionStyle; }
    void setModalTransitionStyle(ModalTransitionStyle style) { m_modalTransitionStyle = style; }

    // The title the navigation bar shows when the item has none of its own.
    const std::string& title() const { return m_title; }
    virtual void setTitle(const std::string& title) { m_title = title; }
    NavigationItem& navigationItem() { return m_navigationItem; }
    // The stack this controller is on, or the stack its parent is on; null when neither is.
    std::shared_ptr<NavigationController> navigationController() const;
    bool hidesBottomBarWhenPushed() const { return m_hidesBottomBarWhenPushed; }
    void setHidesBottomBarWhenPushed(bool hides) { m_hidesBottomBarWhenPushed = hides; }
    bool automaticallyAdjustsScrollViewInsets() const { return m_automaticallyAdjustsScrollViewInsets; }
    void setAutomaticallyAdjustsScrollViewInsets(bool adjusts) { m_automaticallyAdjustsScrollViewInsets = adjusts; }

    // Child controllers: the parent keeps them in the order added; a child knows its parent
    // weakly. Adding takes the child from its previous parent. Adding the controller itself or
    // one of its ancestors is refused (false). Where a child's view goes is up to the parent.
    bool addChildViewController(const std::shared_ptr<ViewController>& child);
    void removeFromParentViewController();
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return m_children; }
    std::shared_ptr<ViewController> parentViewController() const { return m_parent.lock(); }

    // Told by whoever brings the controller's view on screen: a presentation, a push or a pop
    // that uncovers it.
    void notifyWillAppear(bool animated) { viewWillAppear(animated); }

protected:
    // The default view fills the main screen.
    virtual void loadView();
    virtual void viewDidLoad() { }
    virtual void viewWillAppear(bool /*animated*/) { }
    // Called when the presented controller is about to go, before it leaves its presenter.
    virtual void viewWillDisappear(bool /*animated*/) { }

private:
    std::shared_ptr<View> m_view;
    std::shared_ptr<ViewController> m_presented;
    std::weak_ptr<ViewController> m_presenting;
    bool m_lastAnimated = false;
    bool m_beingDismissed = false;
    ModalPresentationStyle m_modalPresentationStyle = ModalPresentationStyle::Automatic;

    friend class NavigationController;
    friend class TabBarController;
    ModalTransitionStyle m_modalTransitionStyle = ModalTransitionStyle::CoverVertical;
    std::string m_title;
    NavigationItem m_navigationItem;
    std::weak_ptr<NavigationController> m_navigationController;
    bool m_hidesBottomBarWhenPushed = false;
    bool m_automaticallyAdjustsScrollViewInsets = true;
    std::vector<std::shared_ptr<ViewController>> m_children;
    std::weak_ptr<ViewController> m_parent;
};

} // namespace ostrel::platform
