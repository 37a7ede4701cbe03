/*
 * Works out the rectangle a view may use on the main screen and keeps it in the object, while the
 * portrait size and the notch inset go to file-level statics that all adapters share. update()
 * does the computing: it reads the screen, the orientation and the key window's insets, and stores
 * the result. clipToSafeRect() and safeRect() answer from that stored rectangle, so they are only
 * as fresh as the last update(). The static getters return 0 or false until an update() has
 * recorded something.
 */
#include "runtime/core/ScreenAdapter.h"

#include "platform/app/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "runtime/core/PlatformUtils.h"

namespace ostrel {

using platform::Application;
using platform::Rect;

namespace {
// Zero means not recorded yet; update() tests this before it fills in both sizes.
float s_portraitWidth = 0;
float s_portraitHeight = 0;
bool s_notchUsed = false;
float s_notchInset = 0;
}

ScreenAdapter::ScreenAdapter()
    : m_safeRect(platform::Screen::main().bounds())
{
}

float ScreenAdapter::portraitWidth()
{
    return s_portraitWidth;
}
float ScreenAdapter::portraitHeight()
{
    return s_portraitHeight;
}
bool ScreenAdapter::notchUsed()
{
    return s_notchUsed;
}
float ScreenAdapter::notchInset()
{
    return s_notchInset;
}

void ScreenAdapter::resetForTesting()
{
    s_portraitWidth = s_portraitHeight = 0;
    s_notchUsed = false;
    s_notchInset = 0;
}

bool ScreenAdapter::update(bool useNotch)
{
    Rect screen = platform::Screen::main().bounds();
    Application::Orientation orientation = Application::shared().statusBarOrientation();
    bool portrait = orientation == Application::Orientation::Portrait
        || orientation == Application::Orientation::PortraitUpsideDown;

    // Recorded once per process and turned to portrait: a landscape screen of 844 by 390 gives
    // width 390 and height 844.
    if (s_portraitWidth == 0) {
        s_portraitWidth = static_cast<float>(portrait ? screen.width() : screen.height());
        s_portraitHeight = static_cast<float>(portrait ? screen.height() : screen.width());
    }

    Rect rect = screen;
    auto window = Application::shared().keyWindow();
    // Safe areas exist from system 11 on; only a device with a home indicator
    // (a bottom inset) has a housing to keep clear of.
    if (window && systemVersionCode() >= (11u << 24)) {
        platform::EdgeInsets insets = window->safeAreaInsets();
        if (insets.bottom > 0) {
            // Stays -1 when the orientation matches no case below; the rectangle is then the whole
            // screen and no inset is recorded.
            double inset = -1;
            double x = screen.x(), y = screen.y(), w = screen.width(), h = screen.height();
            switch (orientation) {
            case Application::Orientation::Portrait:
            case Application::Orientation::PortraitUpsideDown:
                inset = insets.top;
                if (!useNotch)
                    rect = Rect(x, y + inset, w, h - inset);
                break;
            // Here the left edge moves in: width 844 with inset 47 gives x + 47 and width 797. In
            // LandscapeLeft only the width shrinks, since the inset is on the right.
            case Application::Orientation::LandscapeRight:
                inset = insets.left;
                if (!useNotch)
                    rect = Rect(x + inset, y, w - inset, h);
                break;
            case Application::Orientation::LandscapeLeft:
                inset = insets.right;
                if (!useNotch)
                    rect = Rect(x, y, w - inset, h);
                break;
            }
            // Once set, the flag stays set through later calls with useNotch false; only
            // resetForTesting() clears it.
            if (useNotch && inset >= 0) {
                s_notchUsed = true;
                s_notchInset = static_cast<float>(inset);
            }
        }
    }

    if (rect == m_safeRect)
        return false;
    m_safeRect = rect;
    return true;
}

Rect ScreenAdapter::clipToSafeRect(const Rect& rect) const
{
    if (!m_safeRect.intersects(rect))
        return rect;
    return m_safeRect.intersection(rect);
}

} // namespace ostrel
