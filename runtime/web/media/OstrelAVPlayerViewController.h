#pragma once

// The full-screen player of a NativeVideo: tells its holder when the user
// closes it, so an early close counts as the video's end.

#include "platform/ui/PlayerViewController.h"

#include <memory>

namespace ostrel {

class VideoViewHolder;

class OstrelAVPlayerViewController final : public platform::PlayerViewController {
public:
    static std::shared_ptr<OstrelAVPlayerViewController>
    initWidthVideoViewHolder(const std::shared_ptr<VideoViewHolder>& holder);

protected:
    void viewWillDisappear(bool animated) override;

private:
    std::weak_ptr<VideoViewHolder> m_videoViewHolder;
};

} // namespace ostrel
