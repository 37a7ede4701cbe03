#pragma once

// Places a button's image above, beside or below its title by edge insets. Call it once
// the button has its image, title and frame.

#include "platform/ui/Button.h"

namespace ostrel::channel {

enum CVButtonEdgeInsetsStyle : unsigned {
    CVButtonEdgeInsetsStyleTop = 0,
    CVButtonEdgeInsetsStyleLeft = 1,
    CVButtonEdgeInsetsStyleBottom = 2,
    CVButtonEdgeInsetsStyleRight = 3,
};

struct ButtonInsets {
    platform::EdgeInsets title;
    platform::EdgeInsets image;
};

// The insets for an image of size `image`, a title of size `title` and `space` between
// them; any other style gives zero insets.
ButtonInsets buttonInsets(unsigned style, const platform::Size& image, const platform::Size& title, double space);
void layoutButtonWithEdgeInsetsStyle(platform::Button& button, unsigned style, double space);

} // namespace ostrel::channel
