#pragma once

// Stands in for an image view: a view showing one image (or none). Made with an
// image, its frame takes the image's size. Main thread only.

#include "platform/ui/View.h"

namespace ostrel::platform {

class Image;

class ImageView : public View {
public:
    explicit ImageView(std::shared_ptr<Image> image);

    const std::shared_ptr<Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<Image> image) { m_image = std::move(image); }

private:
    std::shared_ptr<Image> m_image;
};

} // namespace ostrel::platform
