#pragma once

// Stands in for an image view: a view showing one image (or none). Made with an
// image, its frame takes the image's size. Like the phone's, it takes no touches (a tap
// recogniser on it stays silent) until user interaction is turned on. Main thread only.

#include "platform/ui/View.h"

#include <optional>
#include <string>

namespace ostrel::platform {

class Image;

class ImageView : public View {
public:
    explicit ImageView(std::shared_ptr<Image> image);
    explicit ImageView(const Rect& frame = {});

    const std::shared_ptr<Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<Image> image) { m_image = std::move(image); }

    // The colour a template image is drawn in; unset, the system's blue tint.
    Color tintColor() const { return m_tintColor.value_or(Color {0, 0.478f, 1, 1}); }
    void setTintColor(const Color& color) { m_tintColor = color; }
    // The colour the image's opaque pixels are shown in: the tint for a template image,
    // none when the image shows its own colours (or there is no image).
    std::optional<Color> shownTint() const;

    // The web-image loader: shows the placeholder (none when null) and records the address the
    // picture comes from. Headless, nothing is fetched or drawn, so the placeholder stays.
    void setImageWithURL(const std::string& url, std::shared_ptr<Image> placeholder);
    const std::string& imageURL() const { return m_imageURL; }

private:
    std::shared_ptr<Image> m_image;
    std::string m_imageURL;
    std::optional<Color> m_tintColor;
};

} // namespace ostrel::platform
