/*
 * Drives the media player for one NativeVideo and feeds its events back. A load swaps the item and
 * its observers; play presents the controller over the host and starts the player. Item events and
 * the user's closing come in through the on... methods, which reach the video through owner(). The
 * flag m_isItemPlayEnd links the two sides: it limits each playing to one "ended" event and makes
 * the next play start from the beginning.
 */
#include "runtime/web/media/VideoViewHolder.h"

#include "platform/media/MediaPlayer.h"
#include "platform/media/SystemVolume.h"
#include "platform/ui/View.h"
#include "runtime/core/Log.h"
#include "runtime/web/media/OstrelAVPlayerViewController.h"
#include "runtime/web/media/VideoView.h"

namespace ostrel {

VideoViewHolder::VideoViewHolder(VideoView* view, NativeVideo::HostSource host)
    : m_videoView(view)
    , m_host(std::move(host))
{
}

VideoViewHolder::~VideoViewHolder()
{
    removeObs();
}

std::shared_ptr<VideoViewHolder> VideoViewHolder::initWithVideoView(VideoView* view, NativeVideo::HostSource host)
{
    // The controller needs a weak pointer to the holder, and that exists only once a shared_ptr
    // owns it, so this cannot be done in the constructor.
    std::shared_ptr<VideoViewHolder> holder(new VideoViewHolder(view, std::move(host)));
    holder->m_avPlayerViewControler = OstrelAVPlayerViewController::initWidthVideoViewHolder(holder);
    return holder;
}

NativeVideo* VideoViewHolder::owner() const
{
    // Null after destroy, so events that still arrive are dropped.
    return m_videoView ? m_videoView->owner() : nullptr;
}

void VideoViewHolder::destroy()
{
    if (m_avPlayer)
        m_avPlayer->pause();
    // A view that was never loaded cannot be in the host's view.
    if (m_avPlayerViewControler && m_avPlayerViewControler->isViewLoaded())
        m_avPlayerViewControler->view()->removeFromSuperview();
    removeObs();
    m_videoView = nullptr;
}

void VideoViewHolder::load(std::shared_ptr<const platform::MediaSource> source)
{
    setFilePath(std::move(source));
}

void VideoViewHolder::setFilePath(std::shared_ptr<const platform::MediaSource> source)
{
    // Must run while m_avPlayerItem is still the old item, since the status observer is removed
    // from that item; addObs in turn needs the new one.
    removeObs();
    m_avPlayerItem = platform::MediaPlayerItem::create(std::move(source));
    addObs();
    // From the second load on, the player, the controller and its place in the host stay as they
    // are.
    if (m_avPlayer) {
        m_avPlayer->replaceCurrentItem(m_avPlayerItem);
        return;
    }
    m_avPlayer = platform::MediaPlayer::create(m_avPlayerItem);
    m_avPlayer->setAllowsExternalPlayback(false);
    OstrelAVPlayerViewController& controller = *m_avPlayerViewControler;
    controller.setPlayer(m_avPlayer);
    controller.setShowsPlaybackControls(true);
    controller.setUpdatesNowPlayingInfoCenter(false);
    controller.setVideoGravity(platform::PlayerViewController::VideoGravity::ResizeAspect);
    std::shared_ptr<platform::View> view = controller.view();
    view->setBackgroundColor(platform::Color::clearColor());
    for (const std::shared_ptr<platform::View>& subview : view->subviews())
        subview->setBackgroundColor(platform::Color::clearColor());
    std::shared_ptr<platform::ViewController> host = m_host ? m_host() : nullptr;
    std::shared_ptr<platform::View> root = host ? host->view() : nullptr;
    // Without a host the player is still made and its item can become ready; play asks for the
    // host again.
    if (root) {
        view->setFrame(root->bounds());
        root->addSubview(view);
        root->sendSubviewToBack(view);
    }
}

void VideoViewHolder::addObs()
{
    if (!m_avPlayerItem)
        return;
    // The observers hold the holder weakly: they neither keep it alive nor call it once it is
    // gone.
    std::weak_ptr<VideoViewHolder> weak = weak_from_this();
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    // Bound to this item, so the end of another video's item is not taken for this one's.
    m_endObserver = center.addObserver(platform::MediaPlayerItem::DidPlayToEndTimeNotification, m_avPlayerItem.get(),
                                       [weak](const platform::Notification&) {
                                           if (auto holder = weak.lock())
                                               holder->onVideoEnded();
                                       });
    m_failObserver = center.addObserver(platform::MediaPlayerItem::FailedToPlayToEndTimeNotification,
                                        m_avPlayerItem.get(), [weak](const platform::Notification&) {
                                            if (auto holder = weak.lock())
                                                holder->onPlayStateChanged();
                                        });
    // Only ready and failed are passed on; any other status is ignored.
    m_statusObserver = m_avPlayerItem->addStatusObserver([weak](platform::MediaPlayerItem& item) {
        auto holder = weak.lock();
        if (!holder)
            return;
        if (item.status() == platform::MediaPlayerItem::Status::ReadyToPlay)
            holder->onVideoCanPlay();
        else if (item.status() == platform::MediaPlayerItem::Status::Failed)
            holder->onPlayStateChanged();
    });
}

void VideoViewHolder::removeObs()
{
    if (!m_avPlayerItem)
        return;
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    if (m_endObserver)
        center.removeObserver(m_endObserver);
    if (m_failObserver)
        center.removeObserver(m_failObserver);
    if (m_statusObserver)
        m_avPlayerItem->removeStatusObserver(m_statusObserver);
    // With the tokens at zero a second call removes nothing, as when the destructor follows
    // destroy.
    m_endObserver = m_failObserver = 0;
    m_statusObserver = 0;
}

void VideoViewHolder::playWithXYWidthHeight(double, double, double, double)
{
    if (!m_avPlayer)
        return;
    std::shared_ptr<platform::ViewController> host = m_host ? m_host() : nullptr;
    if (!host) {
        // Nothing could show the player or let the user close it: a sound without a picture
        // would play on with no way to stop it.
        if (!m_reportedNoHost)
            nativeLog(LogLevel::Error, "Video: no view controller to present the player from; play ignored");
        // Stays set, so repeated play calls without a host log the error once.
        m_reportedNoHost = true;
        return;
    }
    // Covers both a real end and an early close: a video closed at 40 seconds starts again from 0.
    // Clearing the flag lets this playing report its own end.
    if (m_isItemPlayEnd) {
        m_avPlayer->seekTo(0);
        m_isItemPlayEnd = false;
    }
    // When the player is already on screen, as after a pause, it is not presented again and simply
    // goes on.
    if (host->presentedViewController() != m_avPlayerViewControler) {
        m_avPlayerViewControler->setModalPresentationStyle(
            platform::ViewController::ModalPresentationStyle::FullScreen);
        // If presenting fails, the player is not started, so no sound plays without a picture.
        if (!host->presentViewController(m_avPlayerViewControler, true)) {
            nativeLog(LogLevel::Error, "Video: the player cannot be shown while another view is presented");
            return;
        }
    }
    m_avPlayer->play();
}

void VideoViewHolder::pause()
{
    if (m_avPlayer)
        m_avPlayer->pause();
}

void VideoViewHolder::close()
{
    // The controller stays presented and the item stays loaded.
    pause();
}

double VideoViewHolder::getDuration() const
{
    return m_avPlayerItem ? m_avPlayerItem->duration() : 0;
}

// Cuts the time to whole milliseconds: 12.3456 becomes 12345 and then 12.345. Before the first
// load there is no player and the call is dropped.
void VideoViewHolder::setCurrentTime(double seconds)
{
    if (m_avPlayer)
        m_avPlayer->seekTo(static_cast<double>(static_cast<std::int64_t>(seconds * 1000)) / 1000);
}

double VideoViewHolder::getCurrentTime() const
{
    return m_avPlayer ? m_avPlayer->currentTime() : 0;
}

// Does not involve the player, so the volume can be set and read before the first load.
void VideoViewHolder::setVolume(double volume)
{
    platform::SystemVolume::setOutputVolume(static_cast<float>(volume));
}

double VideoViewHolder::getVolume() const
{
    return platform::SystemVolume::outputVolume();
}

void VideoViewHolder::onVideoCanPlay()
{
    if (NativeVideo* video = owner())
        video->onVideoCanPlay();
}

void VideoViewHolder::onVideoEnded()
{
    // After an early close the item already counts as ended: its real end is not a second one.
    if (!m_avPlayer || m_isItemPlayEnd)
        return;
    // Set before the event: an "ended" listener that calls play then finds it true, restarts from
    // 0 and clears it. Set afterwards, it would suppress the end of that new playing.
    m_isItemPlayEnd = true;
    if (NativeVideo* video = owner())
        video->fire(NativeVideo::Ended);
}

void VideoViewHolder::onControlDismissing()
{
    // Closing the player after the video has run to its end gives no second "ended" event.
    if (m_isItemPlayEnd || !m_avPlayer)
        return;
    // The person closed the video: it must not go on playing unseen.
    m_avPlayer->pause();
    m_isItemPlayEnd = true;
    if (NativeVideo* video = owner())
        video->fire(NativeVideo::Ended);
}

// Reached both when the item fails to become ready and when it breaks off while playing. The end
// flag is left alone, so a failure by itself does not make the next play start over.
void VideoViewHolder::onPlayStateChanged()
{
    if (!m_avPlayer)
        return;
    if (NativeVideo* video = owner())
        video->fire(NativeVideo::Error);
}

} // namespace ostrel
