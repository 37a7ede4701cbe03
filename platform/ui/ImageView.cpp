#include "platform/ui/ImageView.h"

#include "platform/ui/Image.h"

namespace ostrel::platform {

ImageView::ImageView(std::shared_ptr<Image> image)
    : View(image ? Rect {{0, 0}, image->size()} : Rect {})
    , m_image(std::move(image))
{
    // An image view takes no touches until its owner turns them on, as on the phone.
    setUserInteractionEnabled(false);
}

ImageView::ImageView(const Rect& frame)
    : View(frame)
{
    setUserInteractionEnabled(false);
}

void ImageView::setImageWithURL(const std::string& url, std::shared_ptr<Image> placeholder)
{
    m_imageURL = url;
    // As the loader does: the placeholder (or nothing) shows until the picture arrives.
    m_image = std::move(placeholder);
}

std::optional<Color> ImageView::shownTint() const
{
    if (!m_image || m_image->renderingMode() != Image::RenderingMode::AlwaysTemplate)
        return std::nullopt;
    return tintColor();
}

} // namespace ostrel::platform
