/*
 * Keeps the audio session as three recorded fields: the setters store what was asked and succeed,
 * and no sound output is touched. A test interruption is posted with the session as its object and
 * leaves those fields as they were.
 */
#include "platform/media/AudioSession.h"

#include "platform/app/NotificationCenter.h"

namespace ostrel::platform {

const std::string AudioSession::InterruptionNotification = "AVAudioSessionInterruptionNotification";
const std::string AudioSession::InterruptionTypeKey = "AVAudioSessionInterruptionTypeKey";

AudioSession& AudioSession::shared()
{
    static AudioSession session;
    return session;
}

bool AudioSession::setCategory(Category category, std::string& error)
{
    error.clear();
    m_category = category;
    return true;
}

bool AudioSession::setActive(bool active, bool notifyOthers, std::string& error)
{
    error.clear();
    m_active = active;
    // Activation leaves this flag alone: after setActive(false, true) and then setActive(true,
    // false) it is still true.
    if (!active)
        m_notifiedOthers = notifyOthers;
    return true;
}

void AudioSession::postInterruptionForTesting(bool began)
{
    NotificationCenter::defaultCenter().post(InterruptionNotification, this,
                                             {{InterruptionTypeKey, began ? "1" : "0"}});
}

void AudioSession::resetForTesting()
{
    m_category = Category::SoloAmbient;
    m_active = false;
    m_notifiedOthers = false;
}

} // namespace ostrel::platform
