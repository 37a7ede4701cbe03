/*
 * Builds windows, swaps in the content view of a root view controller, and carries inset changes
 * down the view tree. Which window is key is recorded by the application, so both setting and
 * testing it go there. The content is sized to the bounds when it is set and again at each layout.
 */
#include "platform/ui/Window.h"

#include "platform/app/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"

namespace ostrel::platform {

Window::Window(Token, const Rect& frame)
    : View(frame)
{
    setHidden(true);
}

std::shared_ptr<Window> Window::create()
{
    return create(Screen::main().bounds());
}

std::shared_ptr<Window> Window::create(const Rect& frame)
{
    auto window = std::make_shared<Window>(Token {}, frame);
    Application::shared().registerWindow(window);
    return window;
}

void Window::setRootViewController(const std::shared_ptr<ViewController>& controller)
{
    if (controller == m_rootViewController)
        return;
    if (m_rootViewController && m_rootViewController->isViewLoaded()) {
        auto old = m_rootViewController->view();
        // The old view may have been given another parent since; it is taken out only while it
        // still sits in this window.
        if (old->superview().get() == this)
            old->removeFromSuperview();
    }
    m_rootViewController = controller;
    if (controller) {
        auto content = controller->view();
        content->setFrame(bounds());
        addSubview(content);
        controller->notifyWillAppear(false);
    }
}

void Window::makeKeyWindow()
{
    // shared_from_this() needs a window already owned by a shared_ptr, as create() makes it.
    Application::shared().setKeyWindow(std::static_pointer_cast<Window>(shared_from_this()));
}

void Window::makeKeyAndVisible()
{
    setHidden(false);
    makeKeyWindow();
}

bool Window::isKeyWindow() const
{
    return Application::shared().keyWindow().get() == this;
}

static void tellSafeAreaChanged(View& view)
{
    view.safeAreaInsetsDidChange();
    // Read after the view's own callback, so subviews added there are told too, and kept in a
    // local that the loop walks while children run their callbacks.
    auto children = view.subviews();
    for (const auto& child : children)
        tellSafeAreaChanged(*child);
}

void Window::setSafeAreaInsetsForTesting(const EdgeInsets& insets)
{
    if (insets == m_safeAreaInsets)
        return;
    m_safeAreaInsets = insets;
    tellSafeAreaChanged(*this);
}

void Window::layoutSubviews()
{
    if (m_rootViewController && m_rootViewController->isViewLoaded()) {
        auto content = m_rootViewController->view();
        if (content->superview().get() == this)
            content->setFrame(bounds());
    }
}

} // namespace ostrel::platform
