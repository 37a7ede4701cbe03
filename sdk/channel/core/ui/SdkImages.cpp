/*
 * Finds images by name in the SDK's bundle folder and draws plain or gradient ones pixel by pixel.
 * Lookups go through sdkImagePath, so they share one rule for where the images lie; drawn images
 * go through byte, which turns colour components into pixel values. The button and image view
 * helpers build on these two routes.
 */
#include "sdk/channel/core/ui/SdkImages.h"

#include "platform/app/Bundle.h"
#include "platform/ui/ImageView.h"
#include "sdk/channel/core/state/URLEncode.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace ostrel::channel {

using platform::Color;
using platform::Image;

std::string sdkImagePath(const std::string& name)
{
    // The SDK bundle is a folder inside the main bundle.
    const std::string root = platform::Bundle::main().resourcePath();
    // With an error code the folder test answers false on failure instead of throwing.
    std::error_code error;
    if (root.empty() || !std::filesystem::is_directory(std::filesystem::path(root) / "CVSDK.bundle", error))
        return name;
    return "CVSDK.bundle/" + name;
}

std::shared_ptr<Image> sdkImageNamed(const std::string& name)
{
    // An empty name would otherwise look up the bundle folder itself.
    if (name.empty())
        return nullptr;
    const std::string path = sdkImagePath(name);
    if (auto image = Image::imageNamed(path))
        return image;
    // The system finds "name" as its PNG at the screen's scales.
    if (name.find('.') == std::string::npos) {
        // The first file found wins, so the plain PNG comes before the scaled ones.
        for (const char* suffix : {".png", "@2x.png", "@3x.png"}) {
            if (auto image = Image::imageNamed(path + suffix))
                return image;
        }
    }
    return nullptr;
}

namespace {

std::uint8_t byte(float component)
{
    // Clamping first keeps an out-of-range component from wrapping around in the 8-bit cast; 0.5
    // becomes 127.5 and rounds to 128.
    return static_cast<std::uint8_t>(std::lround(std::clamp(component, 0.0f, 1.0f) * 255));
}

} // namespace

std::shared_ptr<Image> imageWithColor(const Color& color)
{
    return Image::imageWithPixels(1, 1, 1, {byte(color.red), byte(color.green), byte(color.blue), byte(color.alpha)});
}

void setBackgroundColorForState(platform::Button& button, const Color& color, platform::Button::State state)
{
    button.setBackgroundImage(imageWithColor(color), state);
}

GradientLine gradientLine(unsigned type, const platform::Size& size)
{
    const double w = size.width;
    const double h = size.height;
    switch (type) {
    case 1:
        return {{0, 0}, {w, 0}};
    case 2:
        return {{0, 0}, {w, h}};
    case 3:
        return {{w, 0}, {0, h}};
    default:
        return {{0, 0}, {0, h}};
    }
}

std::shared_ptr<Image> gradientColorImageFromColors(const std::vector<Color>& colors, unsigned type,
                                                    const platform::Size& size)
{
    // The pixel grid uses the rounded size, so a side under 0.5 becomes 0 and is refused below.
    const int w = static_cast<int>(std::lround(size.width));
    const int h = static_cast<int>(std::lround(size.height));
    if (colors.empty() || w <= 0 || h <= 0)
        return nullptr;
    const GradientLine line = gradientLine(type, size);
    const double dx = line.end.x - line.start.x;
    const double dy = line.end.y - line.start.y;
    // The projection divides by the squared length: for type 1 at width 4, dx is 4 and length2 is
    // 16, so the pixels across get t of 0.125, 0.375, 0.625 and 0.875.
    const double length2 = dx * dx + dy * dy;
    // Four bytes per pixel, row after row; widening before the multiplication keeps large sizes
    // from overflowing int.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    for (int py = 0; py < h; ++py) {
        for (int px = 0; px < w; ++px) {
            // The pixel's centre projected on the line, 0 at the start and 1 at the end.
            double t = length2 > 0 ? ((px + 0.5 - line.start.x) * dx + (py + 0.5 - line.start.y) * dy) / length2 : 0;
            t = std::clamp(t, 0.0, 1.0);
            Color c = colors.front();
            if (colors.size() > 1) {
                double at = t * static_cast<double>(colors.size() - 1);
                // With three colours, t 0.75 gives at 1.5, halfway between the second and third.
                // The cap matters at t 1: at is 2, but i stays 1 and f becomes 1, so colors[i + 1]
                // is still the last colour.
                std::size_t i = std::min(static_cast<std::size_t>(at), colors.size() - 2);
                float f = static_cast<float>(at - static_cast<double>(i));
                const Color& a = colors[i];
                const Color& b = colors[i + 1];
                // Blended colours are made opaque, so the alpha scaling below changes only a
                // single-colour list.
                c = {a.red + (b.red - a.red) * f, a.green + (b.green - a.green) * f, a.blue + (b.blue - a.blue) * f, 1};
            }
            std::uint8_t* p =
                &pixels[(static_cast<std::size_t>(py) * static_cast<std::size_t>(w) + static_cast<std::size_t>(px))
                        * 4];
            // The image context is opaque: what shows through is black, so alpha is always full.
            p[0] = byte(c.red * c.alpha);
            p[1] = byte(c.green * c.alpha);
            p[2] = byte(c.blue * c.alpha);
            p[3] = 255;
        }
    }
    return Image::imageWithPixels(w, h, 1, std::move(pixels));
}

void setGameIconWithUrlStr(platform::ImageView& view, const std::string& url, const std::string& placeIcon)
{
    if (URLEncode::isURL(url)) {
        view.setImageWithURL(url, placeIcon.empty() ? nullptr : sdkImageNamed(placeIcon));
        return;
    }
    // With neither an address nor a name the view is not touched, so a reused view keeps its
    // earlier image.
    if (!placeIcon.empty())
        view.setImage(sdkImageNamed(placeIcon));
}

} // namespace ostrel::channel
