/*
 * Reports the closing of the full-screen player to the holder. The holder owns this controller, so
 * the pointer back is weak and the two do not keep each other alive.
 */
#include "runtime/web/media/OstrelAVPlayerViewController.h"

#include "runtime/web/media/VideoViewHolder.h"

namespace ostrel {

std::shared_ptr<OstrelAVPlayerViewController>
OstrelAVPlayerViewController::initWidthVideoViewHolder(const std::shared_ptr<VideoViewHolder>& holder)
{
    auto controller = std::make_shared<OstrelAVPlayerViewController>();
    controller->m_videoViewHolder = holder;
    return controller;
}

void OstrelAVPlayerViewController::viewWillDisappear(bool animated)
{
    platform::PlayerViewController::viewWillDisappear(animated);
    // A view can also disappear without being closed.
    if (!isBeingDismissed())
        return;
    if (std::shared_ptr<VideoViewHolder> holder = m_videoViewHolder.lock())
        holder->onControlDismissing();
}

} // namespace ostrel
