#include "runtime/ios/OstrelRenderTicker.h"

#include "platform/app/Application.h"
#include "platform/loop/DisplayLink.h"
#include "runtime/ios/OstrelNativePlayer_ios.h"
#include "runtime/ios/iOSNativeContext.h"

namespace ostrel {

std::shared_ptr<OstrelRenderTicker> OstrelRenderTicker::create()
{
    std::shared_ptr<OstrelRenderTicker> ticker(new OstrelRenderTicker());
    std::weak_ptr<OstrelRenderTicker> weak = ticker;
    auto& center = platform::NotificationCenter::defaultCenter();
    ticker->m_activeObserver = center.addObserver(platform::Application::DidBecomeActiveNotification, nullptr,
                                                  [weak](const platform::Notification&) {
                                                      if (auto self = weak.lock())
                                                          self->appDidBecomeActive();
                                                  });
    ticker->m_inactiveObserver = center.addObserver(platform::Application::WillResignActiveNotification, nullptr,
                                                    [weak](const platform::Notification&) {
                                                        if (auto self = weak.lock())
                                                            self->appDidBecomeInactive();
                                                    });
    return ticker;
}

OstrelRenderTicker::OstrelRenderTicker()
    : m_isAppActive(platform::Application::shared().state() == platform::Application::State::Active)
{
}

OstrelRenderTicker::~OstrelRenderTicker()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(m_activeObserver);
    center.removeObserver(m_inactiveObserver);
    stopMainLoop();
}

void OstrelRenderTicker::startMainLoop(std::shared_ptr<OstrelNativePlayer_ios> player)
{
    m_player = std::move(player);
    stopMainLoop();
    startMainLoopInner();
}

void OstrelRenderTicker::startMainLoopInner()
{
    // The link must not own its target: the loop keeps the link until it is invalidated.
    std::weak_ptr<OstrelRenderTicker> weak = weak_from_this();
    m_displayLink = platform::DisplayLink::create([weak](platform::DisplayLink& link) {
        // Held for the call: the frame may stop the loop or drop the ticker.
        if (auto self = weak.lock())
            self->doCaller(link.timestamp());
    });
    m_displayLink->setFrameInterval(m_interval);
    m_displayLink->addToMainLoop();
}

void OstrelRenderTicker::stopMainLoop()
{
    if (!m_displayLink)
        return;
    m_displayLink->invalidate();
    m_displayLink.reset();
}

void OstrelRenderTicker::setAnimationInterval(double seconds)
{
    stopMainLoop();
    // Under 1/60 s this is 0, which the display link treats as every refresh.
    m_interval = static_cast<std::int32_t>(seconds * 60.0);
    startMainLoopInner();
}

void OstrelRenderTicker::doCaller(double timestamp)
{
    // Held for the call: a reload or destroy inside it may drop the ticker's reference.
    std::shared_ptr<OstrelNativePlayer_ios> player = m_player;
    if (!m_isAppActive || !player)
        return;
    iOSNativeContext* context = player->getContext();
    // The reload replaces the context before any further frame of the old one runs.
    if (context && context->reloadRequested()) {
        player->reload();
        return;
    }
    player->update(timestamp);
}

} // namespace ostrel
