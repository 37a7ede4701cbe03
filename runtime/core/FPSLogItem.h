#pragma once

// One line of the FPS board's log panel: its coloured text, the size it takes
// when drawn, and the log clock's second when it was added.

#include "platform/ui/AttributedString.h"

#include <cstdint>
#include <string>

namespace ostrel {

class FPSLogItem {
public:
    // type 1 is drawn yellow, 2 red, anything else white. The text is
    // measured in the system font of textSize within the main screen's size.
    FPSLogItem(const std::string& text, int type, std::int64_t timeStamp, float textSize);

    const platform::AttributedString& logText() const { return m_logText; }
    std::int64_t timeStamp() const { return m_timeStamp; }
    float width() const { return m_width; }
    float height() const { return m_height; }

private:
    float m_width = 0;
    float m_height = 0;
    platform::AttributedString m_logText;
    std::int64_t m_timeStamp = 0;
};

} // namespace ostrel
