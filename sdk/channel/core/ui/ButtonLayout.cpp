/*
 * Computes title and image insets from the two sizes and the gap, then applies both sets to a
 * button. The arithmetic stands apart from the button, so it depends on nothing but its arguments.
 */
#include "sdk/channel/core/ui/ButtonLayout.h"

namespace ostrel::channel {

ButtonInsets buttonInsets(unsigned style, const platform::Size& image, const platform::Size& title, double space)
{
    const double iw = image.width;
    const double ih = image.height;
    const double lw = title.width;
    const double lh = title.height;
    // Title and image each move by half the gap. For the top style with a 20x20 image, a 40x10
    // title and space 6, h is 3, giving title {0, -20, -23, 0} and image {-13, 0, 0, -40}.
    const double h = space / 2;
    switch (style) {
    case CVButtonEdgeInsetsStyleTop:
        return {{0, -iw, -ih - h, 0}, {-lh - h, 0, 0, -lw}};
    case CVButtonEdgeInsetsStyleLeft:
        return {{0, h, 0, -h}, {0, -h, 0, h}};
    case CVButtonEdgeInsetsStyleBottom:
        return {{-ih - h, -iw, 0, 0}, {0, 0, -lh - h, -lw}};
    case CVButtonEdgeInsetsStyleRight:
        return {{0, -iw - h, 0, iw + h}, {0, lw + h, 0, -lw - h}};
    default:
        return {};
    }
}

void layoutButtonWithEdgeInsetsStyle(platform::Button& button, unsigned style, double space)
{
    // Every supported system has the title label's intrinsic size, so that is the title's size.
    ButtonInsets insets = buttonInsets(style, button.imageViewSize(), button.titleIntrinsicSize(), space);
    button.setTitleEdgeInsets(insets.title);
    button.setImageEdgeInsets(insets.image);
}

} // namespace ostrel::channel
