#pragma once

// The SDK's floating ball: a round button 60 points across that floats over
// the game, can be dragged, docks to the nearer side edge when released, slides
// half off the screen after 4 seconds without use, and opens a small menu of
// the maker's web pages (user, gift, service and, when switched on, forum).
// One ball per process, held in the SDK's shared state (the facade's, handed to
// the creator), made by the first suspendBallWithFrame (or createBall); the
// creator adds it to a view. Each menu entry builds an account web page for its
// address through the state it was made with and attaches it nowhere: where it
// goes is the host's choice. Positions compare by exact equality, as
// the ball's rules are written. A new idle timer cancels a pending one. Main
// thread only.

#include "platform/app/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::platform {
class GestureRecognizer;
class Image;
class PanGestureRecognizer;
class RunLoopTimer;
class UserDefaults;
class Window;
}

namespace ostrel {

class AccountState;
class SuspendBall;
class VIZeriVURDelegate;

class SuspendBallDelegte {
public:
    virtual ~SuspendBallDelegte() = default;
    virtual void suspendBallDidSelectTag(platform::View&, int) { }
};

class SuspendBall : public platform::Button {
public:
    static constexpr double kBallSize = 60;
    // Tags of the menu entries: user, gift, service, forum.
    static constexpr int kFirstMenuTag = 60;

    // The state's ball at (0, 150, 60, 60) without a delegate.
    static std::shared_ptr<SuspendBall> createBall(AccountState& state);
    // The state's ball; made with this frame and delegate the first time, unchanged after.
    static std::shared_ptr<SuspendBall> suspendBallWithFrame(AccountState& state, const platform::Rect& frame,
                                                             const std::shared_ptr<SuspendBallDelegte>& delegate);
    // An image of the SDK's bundle "VIZERIVUR"; null when it has none of that name.
    static std::shared_ptr<platform::Image> getImage(const std::string& name);
    // Takes the state's ball off the screen; nothing when there is none.
    static void removeSuspendBall(AccountState& state);

    // A ball of its own, outside the shared one (plain initialisation, then initWithFrame); its
    // menu's pages come from the state.
    static std::shared_ptr<SuspendBall> make(AccountState& state, const platform::Rect& frame);
    ~SuspendBall() override;

    // The qev accessors: one component of the frame or centre, the rest kept.
    double qev_x() const { return frame().x(); }
    void setQev_x(double x);
    double qev_y() const { return frame().y(); }
    void setQev_y(double y);
    double qev_width() const { return frame().width(); }
    void setQev_width(double width);
    double qev_height() const { return frame().height(); }
    void setQev_height(double height);
    double qev_centerX() const { return center().x; }
    void setQev_centerX(double x);
    double qev_centerY() const { return center().y; }
    void setQev_centerY(double y);

    void didMoveToSuperview() override;
    // The tap on the ball.
    void suspendBallShow();
    void moveSuspend(platform::PanGestureRecognizer& recognizer);
    void judgeLeftOrRight(platform::PanGestureRecognizer& recognizer);
    void timerEnd();
    void timerAction();
    void stopTimer();
    void handleDeviceOrientationDidChange(const platform::Notification& notification);
    // Built on first use from the icons and titles.
    const std::shared_ptr<platform::View>& functionMenu();
    void functionMenuShow();
    // Builds the account web page of the tapped entry (through the state's page maker, the
    // page being another feature's) and answers it; its address is empty for a tag without a
    // page. Null once the state is gone.
    std::shared_ptr<platform::View> menuBtnClicked(platform::GestureRecognizer& recognizer);
    void click(platform::GestureRecognizer& recognizer);

    double endX() const { return m_endX; }
    double endY() const { return m_endY; }
    bool showFunction() const { return m_showFunction; }
    void setShowFunction(bool value) { m_showFunction = value; }
    bool stickToScreen() const { return m_stickToScreen; }
    void setStickToScreen(bool value) { m_stickToScreen = value; }
    const std::vector<std::shared_ptr<platform::Image>>& imageNameGroup() const { return m_imageNameGroup; }
    // Also discards the built menu, so that it is built again.
    void setImageNameGroup(std::vector<std::shared_ptr<platform::Image>> images);
    const std::vector<std::string>& titleArr() const { return m_titleArr; }
    void setTitleArr(std::vector<std::string> titles) { m_titleArr = std::move(titles); }
    platform::Color superBallBackColor() const { return m_superBallBackColor; }
    // Also the ball's background.
    void setSuperBallBackColor(const platform::Color& color);
    void setShow(std::function<void(bool)> show) { m_show = std::move(show); }
    void setClose(std::function<void(bool)> close) { m_close = std::move(close); }
    std::shared_ptr<SuspendBallDelegte> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<SuspendBallDelegte>& delegate) { m_delegate = delegate; }
    std::shared_ptr<VIZeriVURDelegate> VTDelegate() const { return m_VTDelegate.lock(); }
    void setVTDelegate(const std::shared_ptr<VIZeriVURDelegate>& delegate) { m_VTDelegate = delegate; }
    const std::shared_ptr<platform::Window>& window() const { return m_window; }
    void setWindow(std::shared_ptr<platform::Window> window) { m_window = std::move(window); }
    const std::shared_ptr<platform::RunLoopTimer>& timer() const { return m_timer; }
    const std::shared_ptr<platform::PanGestureRecognizer>& panRecognizer() const { return m_pan; }

    // The page address of a menu entry, with every query value percent-encoded; empty for a tag
    // without a page, or when the settings lack its host.
    static std::string pageAddressForTag(const AccountState& state, int tag);

private:
    struct Passkey { };

public:
    SuspendBall(Passkey);

private:
    void initWithFrame(const platform::Rect& frame);
    void initialization();
    // Moves one frame component over `duration` seconds.
    void animateX(double x, double duration);
    void animateY(double y, double duration);
    double screenWidth() const;
    double screenHeight() const;

    double m_endX = 0;
    double m_endY = 0;
    bool m_showFunction = false;
    bool m_stickToScreen = false;
    std::vector<std::shared_ptr<platform::Image>> m_imageNameGroup;
    std::shared_ptr<platform::View> m_functionMenu;
    platform::Color m_superBallBackColor;
    std::vector<std::string> m_titleArr;
    std::function<void(bool)> m_show;
    std::function<void(bool)> m_close;
    std::weak_ptr<SuspendBallDelegte> m_delegate;
    std::weak_ptr<VIZeriVURDelegate> m_VTDelegate;
    std::shared_ptr<platform::Window> m_window;
    std::shared_ptr<platform::RunLoopTimer> m_timer;
    std::shared_ptr<platform::PanGestureRecognizer> m_pan;
    platform::NotificationCenter::Token m_orientationObservation = 0;
    // The state holds the ball, so the ball only looks back.
    std::weak_ptr<AccountState> m_state;
};

} // namespace ostrel
