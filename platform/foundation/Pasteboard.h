#pragma once

// Stands in for the system's general pasteboard: the one text a user last
// copied, shared by the whole process. There is no clipboard behind it
// headless; tests read what was copied. Any thread.

#include <mutex>
#include <optional>
#include <string>

namespace ostrel::platform {

class Pasteboard {
public:
    static Pasteboard& general();

    std::optional<std::string> string() const;
    void setString(const std::string& text);
    // Empty again.
    void resetForTesting();

private:
    Pasteboard() = default;
    mutable std::mutex m_mutex;
    std::optional<std::string> m_string;
};

} // namespace ostrel::platform
