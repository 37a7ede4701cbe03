/*
 * Makes the holder and, on destruction, has it drop its pointer back here, even if the holder
 * itself is still shared.
 */
#include "runtime/web/media/VideoView.h"

#include "runtime/web/media/VideoViewHolder.h"

namespace ostrel {

VideoView::VideoView(NativeVideo* owner, NativeVideo::HostSource host)
    : m_owner(owner)
    , m_holder(VideoViewHolder::initWithVideoView(this, std::move(host)))
{
}

VideoView::~VideoView()
{
    m_holder->destroy();
}

} // namespace ostrel
