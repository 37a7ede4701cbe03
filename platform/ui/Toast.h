#pragma once

// Stands in for the toast view the SDKs use: one line of plain text on a dark
// rounded box near the bottom of a window, shown for a while and then removed.
// Nothing is drawn; tests find the toast in the window by its text. Main thread.

#include "platform/ui/Label.h"

#include <chrono>
#include <memory>
#include <string>

namespace ostrel::platform {

class Window;

class Toast : public Label {
public:
    static constexpr std::chrono::milliseconds defaultDuration {2000};

    // Adds the toast on top of the window's views and removes it when the
    // duration has passed on the main run loop. Null, and nothing shown, when
    // there is no window or no text.
    static std::shared_ptr<Toast> show(const std::shared_ptr<Window>& window, const std::string& text,
                                       std::chrono::milliseconds duration = defaultDuration);

    explicit Toast(const Rect& frame = {});
};

} // namespace ostrel::platform
