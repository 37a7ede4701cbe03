#include "platform/ui/ImageView.h"

#include "platform/ui/Image.h"

namespace ostrel::platform {

ImageView::ImageView(std::shared_ptr<Image> image)
    : View(image ? Rect {{0, 0}, image->size()} : Rect {})
    , m_image(std::move(image))
{
}

} // namespace ostrel::platform
