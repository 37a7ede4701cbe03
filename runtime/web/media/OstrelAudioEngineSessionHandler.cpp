/*
 * Turns interruption and activation notifications into onInterruption calls on one engine: true at
 * the start, false at the end. Both observers are registered on creation and share one flag, which
 * carries an end heard while the application is not active over to the next activation.
 */
#include "runtime/web/media/OstrelAudioEngineSessionHandler.h"

#include "platform/app/Application.h"
#include "platform/media/AudioSession.h"
#include "runtime/web/media/AudioEngine.h"

namespace ostrel {

std::unique_ptr<OstrelAudioEngineSessionHandler>
OstrelAudioEngineSessionHandler::initWithAudioEngine(AudioEngine* engine)
{
    std::unique_ptr<OstrelAudioEngineSessionHandler> handler(new OstrelAudioEngineSessionHandler(engine));
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    // The observers capture this bare pointer, so they must be removed before the handler goes;
    // the destructor does that.
    OstrelAudioEngineSessionHandler* self = handler.get();
    handler->m_interruptionObserver =
        center.addObserver(platform::AudioSession::InterruptionNotification, &platform::AudioSession::shared(),
                           [self](const platform::Notification& n) { self->handleInterruption(n); });
    handler->m_activeObserver = center.addObserver(platform::Application::DidBecomeActiveNotification, nullptr,
                                                   [self](const platform::Notification&) {
                                                       self->applicationDidBecomeActive();
                                                   });
    return handler;
}

OstrelAudioEngineSessionHandler::OstrelAudioEngineSessionHandler(AudioEngine* engine)
    : m_engine(engine)
{
}

OstrelAudioEngineSessionHandler::~OstrelAudioEngineSessionHandler()
{
    destroy();
}

void OstrelAudioEngineSessionHandler::handleInterruption(const platform::Notification& notification)
{
    // A notification without a type is ignored; "1" is handled as the start and any other value as
    // the end.
    auto type = notification.userInfo.find(platform::AudioSession::InterruptionTypeKey);
    if (type == notification.userInfo.end())
        return;
    if (type->second == "1") {
        // A new interruption cancels a postponed resume; otherwise becoming active would resume
        // the engine in the middle of it.
        m_resumeOnBecomingActive = false;
        m_engine->onInterruption(true);
        return;
    }
    if (platform::Application::shared().state() != platform::Application::State::Active)
        m_resumeOnBecomingActive = true;
    else
        m_engine->onInterruption(false);
}

void OstrelAudioEngineSessionHandler::applicationDidBecomeActive()
{
    if (!m_resumeOnBecomingActive)
        return;
    // Cleared so that one postponed end resumes the engine once, not at every activation.
    m_resumeOnBecomingActive = false;
    m_engine->onInterruption(false);
}

void OstrelAudioEngineSessionHandler::destroy()
{
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    if (m_interruptionObserver)
        center.removeObserver(m_interruptionObserver);
    if (m_activeObserver)
        center.removeObserver(m_activeObserver);
    // Zero means not observing, so the destructor may run this again after an explicit call.
    m_interruptionObserver = 0;
    m_activeObserver = 0;
}

} // namespace ostrel
