#pragma once

// Images of the SDK's screens: looked up in the SDK resource bundle ("CVSDK.bundle"
// inside the main bundle), or drawn in code as a colour swatch or a gradient.

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <memory>
#include <string>
#include <vector>

namespace ostrel::platform {
class ImageView;
}

namespace ostrel::channel {

// "CVSDK.bundle/<name>" when the SDK bundle ships, else the bare name.
std::string sdkImagePath(const std::string& name);
// The image of that name in the SDK bundle (a name without extension is looked up as its
// ".png", "@2x.png" and "@3x.png" files); null when there is none.
std::shared_ptr<platform::Image> sdkImageNamed(const std::string& name);

// A 1 x 1 point image of the colour.
std::shared_ptr<platform::Image> imageWithColor(const platform::Color& color);
// The colour's swatch as the button's background for the state.
void setBackgroundColorForState(platform::Button& button, const platform::Color& color, platform::Button::State state);

// Where a gradient of that type starts and ends in an image of that size: 0 (and anything
// above 3) top to bottom, 1 left to right, 2 top left to bottom right, 3 top right to
// bottom left.
struct GradientLine {
    platform::Point start;
    platform::Point end;
};
GradientLine gradientLine(unsigned type, const platform::Size& size);
// An opaque image at scale 1 with the colours evenly spaced along the line, extended past
// both ends. Null for an empty size or no colours.
std::shared_ptr<platform::Image> gradientColorImageFromColors(const std::vector<platform::Color>& colors, unsigned type,
                                                              const platform::Size& size);

// A game icon: loaded from the address when it is one (the bundle image as placeholder),
// else the bundle image at once, else the image view is left as it is.
void setGameIconWithUrlStr(platform::ImageView& view, const std::string& url, const std::string& placeIcon);

} // namespace ostrel::channel
