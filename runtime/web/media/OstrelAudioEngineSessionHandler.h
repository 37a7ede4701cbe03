#pragma once

// Hears the audio session's interruptions and the application becoming active
// for one engine. An interruption that ends while the application is not
// active resumes the engine only when it next becomes active, since audio
// cannot start from the background. Main thread.

#include "platform/app/NotificationCenter.h"

#include <memory>

namespace ostrel {

class AudioEngine;

class OstrelAudioEngineSessionHandler {
public:
    static std::unique_ptr<OstrelAudioEngineSessionHandler> initWithAudioEngine(AudioEngine* engine);
    ~OstrelAudioEngineSessionHandler();
    OstrelAudioEngineSessionHandler(const OstrelAudioEngineSessionHandler&) = delete;
    OstrelAudioEngineSessionHandler& operator=(const OstrelAudioEngineSessionHandler&) = delete;

    void handleInterruption(const platform::Notification& notification);
    // Stops observing; the engine is not called again.
    void destroy();

private:
    explicit OstrelAudioEngineSessionHandler(AudioEngine* engine);
    void applicationDidBecomeActive();

    AudioEngine* m_engine;
    bool m_resumeOnBecomingActive = false;
    platform::NotificationCenter::Token m_interruptionObserver = 0;
    platform::NotificationCenter::Token m_activeObserver = 0;
};

} // namespace ostrel
