/*
 * Moves the image up and the title down, each by the other's height plus 5 points, using negative
 * insets.
 */
#include "sdk/channel/core/ui/KVDImageTitleBtn.h"

namespace ostrel::channel {

void KVDImageTitleBtn::awakeFromNib()
{
    platform::Size image = imageViewSize();
    platform::Size title = titleIntrinsicSize();
    setTitleEdgeInsets({0, -image.width, -5 - image.height, 0});
    setImageEdgeInsets({-5 - title.height, 0, 0, -title.width});
}

} // namespace ostrel::channel
