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
}

} // namespace ostrel::platform
