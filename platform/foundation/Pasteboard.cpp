/*
 * Keeps one optional text behind a mutex; reading returns a copy, so no caller holds a reference
 * into the shared state.
 */
#include "platform/foundation/Pasteboard.h"

namespace ostrel::platform {

Pasteboard& Pasteboard::general()
{
    // Never deleted, so code that runs during static destruction can still use it.
    static Pasteboard* pasteboard = new Pasteboard();
    return *pasteboard;
}

std::optional<std::string> Pasteboard::string() const
{
    std::lock_guard lock(m_mutex);
    return m_string;
}

void Pasteboard::setString(const std::string& text)
{
    std::lock_guard lock(m_mutex);
    m_string = text;
}

void Pasteboard::resetForTesting()
{
    std::lock_guard lock(m_mutex);
    m_string.reset();
}

} // namespace ostrel::platform
