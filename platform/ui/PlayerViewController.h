#pragma once

// Stands in for the phone's full-screen player view controller: shows the
// picture of its player in a video view (PlayerLayerView) that fills its own
// view, with the platform's playback controls. Headless, the video view
// keeps no pixels of its own: a test reads the picture the player shows at
// its current time. dismissByUser plays the person who closes the player.
// Main thread.

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace ostrel::platform {

class MediaPlayer;
struct VideoFrame;

// The view that shows a player's picture.
class PlayerLayerView : public View {
public:
    using View::View;

    std::shared_ptr<MediaPlayer> player() const { return m_player.lock(); }
    void setPlayer(const std::shared_ptr<MediaPlayer>& player) { m_player = player; }
    // The picture shown now; false without a player or a picture.
    bool currentFrame(VideoFrame& frame) const;

private:
    std::weak_ptr<MediaPlayer> m_player;
};

class PlayerViewController : public ViewController {
public:
    enum class VideoGravity { ResizeAspect, ResizeAspectFill, Resize };

    std::shared_ptr<MediaPlayer> player() const { return m_player; }
    void setPlayer(const std::shared_ptr<MediaPlayer>& player);
    bool showsPlaybackControls() const { return m_showsPlaybackControls; }
    void setShowsPlaybackControls(bool shows) { m_showsPlaybackControls = shows; }
    bool updatesNowPlayingInfoCenter() const { return m_updatesNowPlayingInfoCenter; }
    void setUpdatesNowPlayingInfoCenter(bool updates) { m_updatesNowPlayingInfoCenter = updates; }
    VideoGravity videoGravity() const { return m_videoGravity; }
    void setVideoGravity(VideoGravity gravity) { m_videoGravity = gravity; }

    // The video view (made with the controller's view).
    std::shared_ptr<PlayerLayerView> playerView();

    // Test hook: the person taps the player's close button, which dismisses it from its
    // presenter. Nothing when it is not presented.
    void dismissByUser();

protected:
    void loadView() override;

private:
    std::shared_ptr<MediaPlayer> m_player;
    std::shared_ptr<PlayerLayerView> m_playerView;
    bool m_showsPlaybackControls = true;
    bool m_updatesNowPlayingInfoCenter = true;
    VideoGravity m_videoGravity = VideoGravity::ResizeAspect;
};

} // namespace ostrel::platform
