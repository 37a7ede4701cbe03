#pragma once

// The helper ball: the SDK's floating button over the game, shown after a login. It can be
// dragged and snaps to the nearest edge, where it rests half hidden; a tap opens the user
// centre (scene "CVSuTabBarVC", through the scene factory). It keeps the last login's
// failure block, through which a logout in the user centre reaches the caller as
// ("注销", "-9"), and it runs the online-time timer: the first tick at once only counts,
// then "login/setTime" every 120 seconds until the server says play must stop, which puts
// up the anti-addiction notice once. One ball per process, on the top window. Main thread.

#include "platform/loop/Dispatch.h"
#include "platform/ui/Button.h"
#include "sdk/channel/core/CorvaneSDKBlocks.h"
#include "sdk/channel/core/net/CVBaseResponse.h"
#include "sdk/channel/core/state/ChannelServices.h"

#include <memory>
#include <optional>
#include <string>

namespace ostrel::channel {

class KVDHelperBtn : public platform::Button {
public:
    enum Direction { Left = 0, Top = 1, Right = 2, Bottom = 3, None = 4 };
    static constexpr double kWidth = 60;
    static constexpr double kHeight = 90;
    // Points per second of a move, and how close to the centre a finger stays for a tap.
    static constexpr double kMoveSpeed = 600;
    static constexpr double kTapRadius = 30;
    static constexpr double kSnapDuration = 0.1;
    static constexpr double kReportInterval = 120;
    static constexpr const char* kAccessibilityIdentifier = "helper_ball";

    // Where a drop ends: the centre, the status and direction it leaves, and the look it
    // takes (none: unchanged).
    struct SnapTarget {
        platform::Point centre;
        int status = 0;
        int btnAnimations = None;
        std::optional<std::string> image;
        std::optional<platform::EdgeInsets> imageInsets;
        std::optional<double> alpha;
    };

    // The edge a ball dropped with its centre there goes to, in a window of that size.
    static Direction checkingDirection(platform::Point centre, platform::Size window);
    // Where the snap puts it. `insetLeftCase`: the key window has a bottom safe-area inset on a
    // system of version 11 or later, and the screen is in landscape.
    static SnapTarget snapTarget(Direction direction, platform::Point centre, platform::Size window, bool portrait,
                                 bool insetLeftCase);
    // The time a move over that distance takes.
    static double moveDuration(double distance) { return distance / kMoveSpeed; }

    // The one ball, made on the top window on first use (hidden until shown).
    static std::shared_ptr<KVDHelperBtn> shared();
    // Shows the ball, which from then on opens the user centre and reports the online time
    // through these services.
    static void show(ChannelServices& services);
    static void hide();
    void setServices(ChannelServices& services) { m_services = services.weak_from_this(); }
    // Drops the ball and cancels its timer, so the next test starts from none.
    static void resetForTesting();

    int status() const { return m_status; }
    // Also moves a free ball that rests exactly on an edge inwards.
    void setStatus(int status);
    int btnAnimations() const { return m_btnAnimations; }
    int screenFlag() const { return m_screenFlag; }
    bool isMoving() const { return m_isMoving; }
    int touchCount() const { return m_touchCount; }

    // The online-time timer; null when none was started since the last clear.
    const std::shared_ptr<platform::DispatchTimer>& timer() const { return m_timer; }
    void setTimer(std::shared_ptr<platform::DispatchTimer> timer) { m_timer = std::move(timer); }
    // Cancels the running timer (if any) and starts a new one.
    void startTimer();
    // Cancels and clears the timer.
    void stopTimer();

    LoginWindowFailed FailedBlock;
    // The last login's reply, as the login window handed it over.
    std::shared_ptr<CVBaseResponse> loginData;

    // Touch-up-inside: a tap opens the user centre, a drop snaps.
    void endDo();
    void doShowHelperVC();
    // The window's size now: the ball's window when it has one, else the top window's.
    platform::Size windowSize() const;

    void touchesMoved(const platform::Touch& touch) override;

    KVDHelperBtn();

private:
    // The ball outlives the services that showed it: it uses them while they run.
    std::weak_ptr<ChannelServices> m_services;
    void recordScreenStatus();
    void starMoveToCenter(platform::Point point);
    void startAnimation(Direction direction);
    void setLook(const std::string& image, const platform::EdgeInsets& insets);
    void requestTimer();

    int m_status = 0;
    int m_btnAnimations = None;
    int m_screenFlag = 0;
    bool m_isMoving = false;
    int m_touchCount = 0;
    std::shared_ptr<platform::DispatchTimer> m_timer;
};

} // namespace ostrel::channel
