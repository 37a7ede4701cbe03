#pragma once

// Stands in for a window: the root of a view tree, shown on the main screen,
// holding a root view controller. Windows register with the application when
// made, so the application's list and key-window lookup see them.

#include "platform/ui/View.h"

namespace ostrel::platform {

class ViewController;

class Window : public View {
public:
    // Windows start hidden, with the main screen's bounds unless told otherwise.
    static std::shared_ptr<Window> create();
    static std::shared_ptr<Window> create(const Rect& frame);

    std::shared_ptr<ViewController> rootViewController() const { return m_rootViewController; }
    // The controller's view becomes the window's content, filling its bounds.
    void setRootViewController(const std::shared_ptr<ViewController>& controller);

    void makeKeyWindow();
    void makeKeyAndVisible();
    bool isKeyWindow() const;

    EdgeInsets safeAreaInsets() const { return m_safeAreaInsets; }
    // Tells every view in the tree, as a device rotation would.
    void setSafeAreaInsetsForTesting(const EdgeInsets& insets);

    void layoutSubviews() override;

private:
    struct Token { };

public:
    Window(Token, const Rect& frame);

private:
    std::shared_ptr<ViewController> m_rootViewController;
    EdgeInsets m_safeAreaInsets;
};

} // namespace ostrel::platform
