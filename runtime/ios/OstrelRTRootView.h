#pragma once

// The view the player hands to the host application. It keeps a container
// view inside the screen's safe area (clear of the sensor housing unless the
// game uses the notch), holds the GL view and further native views filling the
// container, lifts the container for the on-screen keyboard, and carries the
// script console's toggle button. Main thread only.

#include "platform/app/NotificationCenter.h"
#include "platform/ui/View.h"
#include "runtime/core/ScreenAdapter.h"

#include <functional>
#include <memory>
#include <vector>

namespace ostrel {

namespace platform {
class Label;
}

struct RuntimeOptions;

class OstrelRTRootView : public platform::View {
public:
    // What the root view needs of the GL view: making it over a frame, its
    // teardown, and hiding the attached context's text input. Without make
    // the GL view is a plain view.
    struct GLViewHooks {
        std::function<std::shared_ptr<platform::View>(const platform::Rect&)> make;
        std::function<void()> destroy;
        std::function<void()> hideTextInput;
    };

    static std::shared_ptr<OstrelRTRootView> create(GLViewHooks hooks = {});
    ~OstrelRTRootView() override;

    // Stops observing the status bar and tears the GL view down.
    void destroy();
    void setFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;
    void safeAreaInsetsDidChange() override;
    void onOrientationChanged();
    void setNotch(bool useNotch);
    void runLayoutSubViews(bool force);

    const std::shared_ptr<platform::View>& containerView() const { return m_containerView; }
    const std::shared_ptr<platform::View>& getGLView() const { return m_eglView; }
    platform::Rect containerViewFrame() const { return m_containerViewFrame; }
    bool isFullScreen() const { return m_fullScreen; }

    // The view fills the container from now on.
    void addChildView(const std::shared_ptr<platform::View>& view);
    // The board shows and keeps what the start's options say.
    void setFPSBoardEnable(bool enabled, const RuntimeOptions& options);
    // top: the keyboard's top in window coordinates.
    void offsetForKeyBoard(double top, bool keyboardVisible);

    // The console toggle, made once; the view it toggles fills the root view.
    void jsConsoleCreateButton(const std::shared_ptr<platform::View>& consoleView);
    void jsConsoleMoveButtonToCorner();
    // A drag of the button by the pan's translation.
    void jsConsoleAction(const platform::Point& translation);
    // A tap on the button.
    void onJsConsoleButton();
    const std::shared_ptr<platform::Label>& jsConsoleButton() const { return m_jsConsoleButton; }

private:
    struct Token { };

public:
    OstrelRTRootView(Token, GLViewHooks hooks);

private:
    void init();

    ScreenAdapter m_adapter;
    platform::Rect m_containerViewFrame;
    std::shared_ptr<platform::View> m_containerView;
    std::shared_ptr<platform::View> m_eglView;
    std::vector<std::shared_ptr<platform::View>> m_views;
    std::shared_ptr<platform::View> m_jsConsoleView;
    std::shared_ptr<platform::Label> m_jsConsoleButton;
    bool m_useNotch = false;
    bool m_layoutSubviewsCalled = false;
    bool m_frameChanged = true;
    bool m_fullScreen = true;
    GLViewHooks m_hooks;
    platform::NotificationCenter::Token m_orientationObserver = 0;
};

} // namespace ostrel
