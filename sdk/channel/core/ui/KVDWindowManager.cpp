/*
 * Tries the key window first, then the application's windows from the last to the first, with the
 * same test for each. A key window that fails the test is still the fallback, so a caller must be
 * ready for null or for a window that does not cover the screen.
 */
#include "sdk/channel/core/ui/KVDWindowManager.h"

#include "platform/app/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "sdk/channel/core/ui/UiLog.h"

#include <cstdio>

namespace ostrel::channel {

namespace {

bool qualifies(const platform::Window& window)
{
    // The bounds must equal the screen's exactly; a window one point shorter fails.
    return window.bounds() == platform::Screen::main().bounds() && !window.isHidden() && window.isOpaque();
}

std::string describe(const platform::Window& window)
{
    const platform::Rect f = window.frame();
    char text[128];
    std::snprintf(text, sizeof text, "<Window: %p; frame = (%g %g; %g %g)>", static_cast<const void*>(&window), f.x(),
                  f.y(), f.width(), f.height());
    return text;
}

} // namespace

std::shared_ptr<platform::Window> KVDWindowManager::topWindow()
{
    auto& application = platform::Application::shared();
    std::shared_ptr<platform::Window> key = application.keyWindow();
    if (key && qualifies(*key)) {
        uiLog("keyWindow = " + describe(*key));
        return key;
    }
    auto windows = application.windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (*it && qualifies(**it))
            return *it;
    }
    return key;
}

} // namespace ostrel::channel
