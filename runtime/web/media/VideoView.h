#pragma once

// What connects a NativeVideo to its player: made with its holder, and on its
// destruction the holder lets go of the player's view and observations.

#include "runtime/web/media/NativeVideo.h"

#include <memory>

namespace ostrel {

class VideoViewHolder;

class VideoView {
public:
    VideoView(NativeVideo* owner, NativeVideo::HostSource host);
    ~VideoView();
    VideoView(const VideoView&) = delete;
    VideoView& operator=(const VideoView&) = delete;

    NativeVideo* owner() const { return m_owner; }
    VideoViewHolder& holder() const { return *m_holder; }

private:
    NativeVideo* m_owner;
    std::shared_ptr<VideoViewHolder> m_holder;
};

} // namespace ostrel
