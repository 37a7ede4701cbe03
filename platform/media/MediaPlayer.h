#pragma once

// Stands in for the phone's media player: plays one item at a time on the
// media clock (MediaClock), from a position it can seek to. While it plays,
// its item is decoded up to the current time, and at the item's end the
// player stops there and posts the item's end notification once; a stream
// that cannot be decoded further posts the failed-to-end notification
// instead. Both go through the notification centre with the item as the
// object, on the main thread. The end is seen by a main-loop timer, or at
// once when a test advances the stepped clock. Main thread.

#include "platform/media/MediaClock.h"

#include <memory>

namespace ostrel::platform {

class MediaPlayerItem;
class RunLoopTimer;
struct VideoFrame;

class MediaPlayer : public std::enable_shared_from_this<MediaPlayer> {
public:
    static std::shared_ptr<MediaPlayer> create(std::shared_ptr<MediaPlayerItem> item);
    ~MediaPlayer();
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    const std::shared_ptr<MediaPlayerItem>& currentItem() const { return m_item; }
    // The new item starts at 0; the player keeps playing or paused as it was.
    void replaceCurrentItem(std::shared_ptr<MediaPlayerItem> item);

    void play();
    void pause();
    // 1 while playing, 0 when paused.
    float rate() const { return m_playing ? 1.0f : 0.0f; }
    // Seconds, kept inside the item's duration.
    double currentTime() const;
    void seekTo(double seconds);

    bool allowsExternalPlayback() const { return m_allowsExternalPlayback; }
    void setAllowsExternalPlayback(bool allows) { m_allowsExternalPlayback = allows; }

    // The picture of the current time; false when the item has none (yet).
    bool copyCurrentFrame(VideoFrame& frame);

    // Test hooks. finish: the item plays to its end now; fail: the item stops with a decoding
    // failure. Each posts its notification as playback would.
    void finishForTesting();
    void failForTesting();

private:
    MediaPlayer() = default;

    // Decodes to the current time and notices the end or a failure.
    void tick();
    void startFollowingClock();
    void stopFollowingClock();
    void reachEnd();
    void fail();

    std::shared_ptr<MediaPlayerItem> m_item;
    bool m_playing = false;
    // The position at m_anchorClock; while playing the position runs on from there.
    double m_anchorPosition = 0;
    double m_anchorClock = 0;
    bool m_allowsExternalPlayback = true;
    // The end or failure of the current item was posted; a seek back or a new item clears it.
    bool m_endPosted = false;
    std::shared_ptr<RunLoopTimer> m_timer;
    MediaClock::Token m_clockListener = 0;
};

} // namespace ostrel::platform
