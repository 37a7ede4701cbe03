/*
 * Keeps the one screen object that the process shares, with its size in points and in pixels.
 */
#include "platform/ui/Screen.h"

namespace ostrel::platform {

Screen& Screen::main()
{
    static Screen screen;
    return screen;
}

void Screen::resetForTesting()
{
    m_bounds = {0, 0, 375, 667};
    m_scale = 2;
    m_modeSize = {};
}

Size Screen::currentModeSize() const
{
    if (m_modeSize.width > 0 && m_modeSize.height > 0)
        return m_modeSize;
    // The reset values give 375 * 2 by 667 * 2, so 750 x 1334 pixels.
    return {m_bounds.size.width * m_scale, m_bounds.size.height * m_scale};
}

} // namespace ostrel::platform
