#pragma once

// Drives the frame loop: a display link on the main run loop calls the player
// once every `interval` display refreshes while the application is active, and
// carries out a reload the page asked for before any further frame of the old
// context runs. The link may be stopped and made anew from inside its own call.

#include "platform/app/NotificationCenter.h"

#include <cstdint>
#include <memory>

namespace ostrel::platform {
class DisplayLink;
}

namespace ostrel {

class OstrelNativePlayer_ios;

class OstrelRenderTicker : public std::enable_shared_from_this<OstrelRenderTicker> {
public:
    static std::shared_ptr<OstrelRenderTicker> create();
    ~OstrelRenderTicker();
    OstrelRenderTicker(const OstrelRenderTicker&) = delete;
    OstrelRenderTicker& operator=(const OstrelRenderTicker&) = delete;

    // Keeps the player and (re)starts the display link.
    void startMainLoop(std::shared_ptr<OstrelNativePlayer_ios> player);
    void stopMainLoop();
    // Seconds per frame; the frame interval becomes seconds x 60 refreshes, truncated.
    void setAnimationInterval(double seconds);
    // One display-link call, with the link's timestamp in seconds.
    void doCaller(double timestamp);
    void appDidBecomeActive() { m_isAppActive = true; }
    void appDidBecomeInactive() { m_isAppActive = false; }
    void startMainLoopInner();

    std::int32_t interval() const { return m_interval; }
    bool isRunning() const { return m_displayLink != nullptr; }
    bool isAppActive() const { return m_isAppActive; }
    const std::shared_ptr<platform::DisplayLink>& displayLink() const { return m_displayLink; }

private:
    OstrelRenderTicker();

    std::shared_ptr<platform::DisplayLink> m_displayLink;
    std::int32_t m_interval = 1;
    bool m_isAppActive = false;
    std::shared_ptr<OstrelNativePlayer_ios> m_player;
    platform::NotificationCenter::Token m_activeObserver = 0;
    platform::NotificationCenter::Token m_inactiveObserver = 0;
};

} // namespace ostrel
