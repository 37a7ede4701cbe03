#pragma once

// The SDK's toast: a short text in a black rounded box that fades out by itself, on a
// given view or on the top window. Each toast is a fresh box that removes itself; toasts
// shown in quick succession overlap. Main thread only.

#include "platform/ui/Geometry.h"

#include <memory>
#include <optional>
#include <string>

namespace ostrel::platform {
class View;
}

namespace ostrel::channel {

class KVDMessage {
public:
    // When the fade starts and how long it takes; the box is gone after both.
    static constexpr double kFadeDelay = 0.3;
    static constexpr double kFadeDuration = 2.0;

    // No text shows nothing. Answers the box, or null.
    static std::shared_ptr<platform::View> showMessage(const std::optional<std::string>& text,
                                                       const std::shared_ptr<platform::View>& superView);
    // The same on KVDWindowManager::topWindow.
    static std::shared_ptr<platform::View> showMessage(const std::optional<std::string>& text);
    // The single-line width of the text in the regular system font (13 points when the
    // size is 0 or less); no text or an empty one is measured as "无".
    static double getWidthWithText(const std::optional<std::string>& text, double height, double fontSize);

    // Where the box goes on a super view of that size around a label of that size: centred
    // across, its top at two thirds of the free height.
    static platform::Rect boxFrame(const platform::Size& superSize, const platform::Size& labelSize);
};

} // namespace ostrel::channel
