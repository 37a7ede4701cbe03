#pragma once

// Stands in for the application's shared audio session: the category it
// plays under, whether it is active, and the interruptions the system posts
// (another application taking the output, a call). Nothing on Linux
// interrupts, so tests post interruptions by hand. The interruption
// notification goes through the notification centre on the posting thread,
// with the key InterruptionTypeKey set to "1" (began) or "0" (ended).
// Main thread.

#include <string>

namespace ostrel::platform {

class AudioSession {
public:
    enum class Category { SoloAmbient, Ambient, Playback };

    static const std::string InterruptionNotification;
    static const std::string InterruptionTypeKey;

    static AudioSession& shared();

    // Answer false with a description in `error` when refused; this stand-in never refuses.
    bool setCategory(Category category, std::string& error);
    // notifyOthers: on deactivation, other applications are told they may resume.
    bool setActive(bool active, bool notifyOthers, std::string& error);

    Category category() const { return m_category; }
    bool isActive() const { return m_active; }
    // Whether the last deactivation asked for other applications to be notified.
    bool notifiedOthersOnDeactivation() const { return m_notifiedOthers; }

    void postInterruptionForTesting(bool began);
    void resetForTesting();

private:
    AudioSession() = default;

    Category m_category = Category::SoloAmbient;
    bool m_active = false;
    bool m_notifiedOthers = false;
};

} // namespace ostrel::platform
