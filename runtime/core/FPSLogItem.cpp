/*
 * Builds a log line by choosing its colour from the type and measuring its text once. The size
 * then stays fixed, so the panel takes off the same height on expiry as it added when showing the
 * line.
 */
#include "runtime/core/FPSLogItem.h"

#include "platform/text/TextLayout.h"
#include "platform/ui/Screen.h"

namespace ostrel {

static platform::Color colorOfType(int type)
{
    switch (type) {
    case 1:
        return platform::Color::yellowColor();
    case 2:
        return platform::Color::redColor();
    default:
        return platform::Color::whiteColor();
    }
}

FPSLogItem::FPSLogItem(const std::string& text, int type, std::int64_t timeStamp, float textSize)
    : m_logText(text, colorOfType(type))
    , m_timeStamp(timeStamp)
{
    platform::Size size = platform::TextLayout::measure(text, textSize, platform::Screen::main().bounds().size);
    m_width = static_cast<float>(size.width);
    m_height = static_cast<float>(size.height);
}

} // namespace ostrel
