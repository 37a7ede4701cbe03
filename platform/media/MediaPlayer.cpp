/*
 * Works out the playing position from a pair of anchors, a position and the clock reading at which
 * it held, instead of counting ticks. Play, pause, seek and a change of item each set the anchor
 * anew, while ticks decode the item up to the computed position. A tick that finds the end or a
 * decoding error pauses the player, marks the item as finished and then posts the notification, so
 * observers see a player already at rest.
 */
#include "platform/media/MediaPlayer.h"

#include "platform/app/NotificationCenter.h"
#include "platform/loop/RunLoopTimer.h"
#include "platform/media/MediaPlayerItem.h"

#include <algorithm>
#include <chrono>

namespace ostrel::platform {

std::shared_ptr<MediaPlayer> MediaPlayer::create(std::shared_ptr<MediaPlayerItem> item)
{
    std::shared_ptr<MediaPlayer> player(new MediaPlayer());
    player->m_item = std::move(item);
    return player;
}

MediaPlayer::~MediaPlayer()
{
    stopFollowingClock();
}

// Position 5 anchored at clock 100 gives 8 at clock 103, or 7 if the item lasts 7 seconds. An item
// that is not ready reports duration 0, so clamping would lose the anchor; it is returned as it
// is.
double MediaPlayer::currentTime() const
{
    double position = m_anchorPosition;
    if (m_playing)
        position += MediaClock::now() - m_anchorClock;
    double duration = m_item ? m_item->duration() : 0;
    // An item not ready yet does not move.
    if (!m_item || m_item->status() != MediaPlayerItem::Status::ReadyToPlay)
        return m_anchorPosition;
    return std::clamp(position, 0.0, duration);
}

void MediaPlayer::replaceCurrentItem(std::shared_ptr<MediaPlayerItem> item)
{
    m_item = std::move(item);
    m_anchorPosition = 0;
    // A player that is running must not count the old item's time towards the new one. Its timer
    // and listener stay in place.
    m_anchorClock = MediaClock::now();
    m_endPosted = false;
}

void MediaPlayer::play()
{
    if (m_playing)
        return;
    m_anchorPosition = currentTime();
    m_anchorClock = MediaClock::now();
    m_playing = true;
    startFollowingClock();
}

void MediaPlayer::pause()
{
    if (!m_playing)
        return;
    // Must come before m_playing is cleared, or the time played since the anchor would be lost.
    m_anchorPosition = currentTime();
    m_playing = false;
    stopFollowingClock();
}

void MediaPlayer::seekTo(double seconds)
{
    double duration = m_item ? m_item->duration() : 0;
    // An item that is not ready has duration 0, so any seek then lands on 0.
    m_anchorPosition = std::clamp(seconds, 0.0, std::max(duration, 0.0));
    m_anchorClock = MediaClock::now();
    if (m_anchorPosition < duration)
        m_endPosted = false;
}

bool MediaPlayer::copyCurrentFrame(VideoFrame& frame)
{
    return m_item && m_item->copyFrame(currentTime(), frame);
}

// The timer drives ticks on the real clock and the listener answers stepped advances. Both hold
// the player weakly, so following the clock does not keep it alive; the destructor takes them off.
void MediaPlayer::startFollowingClock()
{
    std::weak_ptr<MediaPlayer> weak = weak_from_this();
    auto tickIfAlive = [weak] {
        if (std::shared_ptr<MediaPlayer> live = weak.lock())
            live->tick();
    };
    if (!m_clockListener)
        m_clockListener = MediaClock::addListener(tickIfAlive);
    if (!m_timer)
        m_timer = RunLoopTimer::schedule(std::chrono::milliseconds(16), true,
                                         [tickIfAlive](RunLoopTimer&) { tickIfAlive(); });
}

void MediaPlayer::stopFollowingClock()
{
    if (m_clockListener) {
        MediaClock::removeListener(m_clockListener);
        m_clockListener = 0;
    }
    if (m_timer) {
        m_timer->invalidate();
        m_timer.reset();
    }
}

void MediaPlayer::tick()
{
    if (!m_playing || !m_item || m_item->status() != MediaPlayerItem::Status::ReadyToPlay || m_endPosted)
        return;
    // An observer of the notification may drop the last outside reference to the player.
    std::shared_ptr<MediaPlayer> keep = shared_from_this();
    double position = currentTime();
    if (!m_item->advanceTo(position)) {
        fail();
        return;
    }
    if (position >= m_item->duration())
        reachEnd();
}

void MediaPlayer::reachEnd()
{
    // Held locally because an observer may replace the current item while the notification is
    // being posted.
    std::shared_ptr<MediaPlayerItem> item = m_item;
    pause();
    // Overrides the position pause has just stored, so the player rests exactly on the duration.
    m_anchorPosition = item->duration();
    // Set before posting: an observer that seeks back or sets a new item clears it, and that must
    // not be overwritten.
    m_endPosted = true;
    NotificationCenter::defaultCenter().post(MediaPlayerItem::DidPlayToEndTimeNotification, item.get());
}

void MediaPlayer::fail()
{
    std::shared_ptr<MediaPlayerItem> item = m_item;
    pause();
    m_endPosted = true;
    NotificationCenter::defaultCenter().post(MediaPlayerItem::FailedToPlayToEndTimeNotification, item.get());
}

void MediaPlayer::finishForTesting()
{
    if (m_item)
        reachEnd();
}

void MediaPlayer::failForTesting()
{
    if (m_item)
        fail();
}

} // namespace ostrel::platform
