#pragma once

// The player of one NativeVideo: one media player made at the first load,
// whose item each load replaces (the old item's notifications no longer
// arrive), and one full-screen player view controller presented over the
// host's view controller at each play. It turns the item's readiness, end
// and failure, and the user's closing of the player, into the NativeVideo's
// events. Main thread.

#include "platform/app/NotificationCenter.h"
#include "platform/media/MediaPlayerItem.h"
#include "runtime/web/media/NativeVideo.h"

#include <memory>
#include <string>

namespace ostrel::platform {
class MediaPlayer;
}

namespace ostrel {

class OstrelAVPlayerViewController;
class VideoView;

class VideoViewHolder : public std::enable_shared_from_this<VideoViewHolder> {
public:
    static std::shared_ptr<VideoViewHolder> initWithVideoView(VideoView* view, NativeVideo::HostSource host);
    ~VideoViewHolder();
    VideoViewHolder(const VideoViewHolder&) = delete;
    VideoViewHolder& operator=(const VideoViewHolder&) = delete;

    // The owner goes: the player stops and its view leaves the host's view.
    void destroy();
    // The item reads the source for as long as it plays.
    void load(std::shared_ptr<const platform::MediaSource> source);
    // The geometry is not used: the player always shows full screen.
    void playWithXYWidthHeight(double x, double y, double width, double height);
    void pause();
    void close();
    double getDuration() const;
    void setCurrentTime(double seconds);
    double getCurrentTime() const;
    // The device's output volume, which every sound follows.
    void setVolume(double volume);
    double getVolume() const;

    void onVideoCanPlay();
    void onVideoEnded();
    void onControlDismissing();
    void onPlayStateChanged();

    const std::shared_ptr<platform::MediaPlayer>& player() const { return m_avPlayer; }
    const std::shared_ptr<platform::MediaPlayerItem>& item() const { return m_avPlayerItem; }
    const std::shared_ptr<OstrelAVPlayerViewController>& controller() const { return m_avPlayerViewControler; }
    bool isItemPlayEnd() const { return m_isItemPlayEnd; }

private:
    VideoViewHolder(VideoView* view, NativeVideo::HostSource host);

    void setFilePath(std::shared_ptr<const platform::MediaSource> source);
    void addObs();
    void removeObs();
    NativeVideo* owner() const;

    VideoView* m_videoView;
    NativeVideo::HostSource m_host;
    std::shared_ptr<platform::MediaPlayerItem> m_avPlayerItem;
    std::shared_ptr<platform::MediaPlayer> m_avPlayer;
    std::shared_ptr<OstrelAVPlayerViewController> m_avPlayerViewControler;
    bool m_isItemPlayEnd = false;
    bool m_reportedNoHost = false;
    platform::NotificationCenter::Token m_endObserver = 0;
    platform::NotificationCenter::Token m_failObserver = 0;
    platform::MediaPlayerItem::Token m_statusObserver = 0;
};

} // namespace ostrel
