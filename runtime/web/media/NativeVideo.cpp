/*
 * Runs the script-facing side of a video and passes playback work through the VideoView to its
 * holder. A load turns src into a media source and hands it over; the holder later comes back
 * through onVideoCanPlay or fire, which calls the matching listener list. Loading state and
 * listener lists together decide whether the script object is held, so each change to either is
 * followed by updateLoadingHold.
 */
#include "runtime/web/media/NativeVideo.h"

#include "runtime/script/ScriptFunctionProxy.h"
#include "runtime/web/loader/ResourceLocator.h"
#include "runtime/web/media/MediaBody.h"
#include "runtime/web/media/VideoView.h"
#include "runtime/web/media/VideoViewHolder.h"

#include <cmath>

namespace ostrel {

namespace {

// The listener list of an event name; -1 for any other name.
int listenerIndex(const std::string& name)
{
    // The order must match the Listener enum, as fire indexes the same lists by it: "ended" gives
    // 1, which is Ended.
    static const char* const names[] = {"canplay", "ended", "error", "waiting"};
    for (int i = 0; i < 4; ++i) {
        if (name == names[i])
            return i;
    }
    return -1;
}

} // namespace

NativeVideo::NativeVideo(HostSource host, ResourceLocator* locator)
    : m_videoView(std::make_unique<VideoView>(this, std::move(host)))
    , m_locator(locator)
{
}

NativeVideo::~NativeVideo()
{
    // Emptied before the player is torn down, so an event raised during that finds no listener to
    // call.
    for (ScriptCallbackList& list : m_listeners)
        list.clear();
    m_videoView.reset();
}

void NativeVideo::load()
{
    // Set before the hold is worked out, since updateLoadingHold reads it.
    m_loading = true;
    updateLoadingHold();
    // An answer the disk did not keep plays from memory, as every reader gets it.
    std::shared_ptr<const platform::MediaSource> source = m_locator ? mediaSourceOf(m_locator->body(m_src, false, {}))
                                                                    : nullptr;
    m_videoView->holder().load(source ? std::move(source) : platform::MediaSource::file(m_src));
}

void NativeVideo::play()
{
    if (m_canPlay)
        m_videoView->holder().playWithXYWidthHeight(0, 0, m_width, m_height);
}

void NativeVideo::pause()
{
    m_videoView->holder().pause();
}

bool NativeVideo::addEventListener(const std::string& name, ScriptFunctionProxy* function)
{
    int index = listenerIndex(name);
    if (index < 0 || !function)
        return false;
    m_listeners[static_cast<std::size_t>(index)].add(function, nullptr);
    // The first listener added during a load starts the hold.
    updateLoadingHold();
    return true;
}

void NativeVideo::removeEventListener(const std::string& name, ScriptFunctionProxy* function)
{
    int index = listenerIndex(name);
    if (index >= 0 && function) {
        m_listeners[static_cast<std::size_t>(index)].remove(function, nullptr);
        updateLoadingHold();
    }
}

double NativeVideo::volume() const
{
    return m_videoView->holder().getVolume();
}

void NativeVideo::setVolume(double volume)
{
    m_videoView->holder().setVolume(std::isnan(volume) ? 0 : volume);
}

double NativeVideo::currentTime() const
{
    return m_videoView->holder().getCurrentTime();
}

void NativeVideo::setCurrentTime(double seconds)
{
    // The holder converts the time to an integer, which C++ leaves undefined for NaN.
    m_videoView->holder().setCurrentTime(std::isnan(seconds) ? 0 : seconds);
}

double NativeVideo::duration() const
{
    return m_videoView->holder().getDuration();
}

void NativeVideo::onVideoCanPlay()
{
    // Set before the event, so a "canplay" listener can already call play.
    m_canPlay = true;
    fire(CanPlay);
}

void NativeVideo::fire(Listener listener)
{
    // A listener may drop the last script reference.
    retain();
    ObjectRef<NativeVideo> keep(this);
    // The load ends with either; the hold lasts until its listeners have been called.
    if (listener == CanPlay || listener == Error)
        m_loading = false;
    m_listeners[listener].invoke(0, nullptr);
    // m_loading was cleared before the listeners ran, so a load started by one of them sets it
    // again and keeps the hold.
    updateLoadingHold();
}

void NativeVideo::updateLoadingHold()
{
    bool listened = false;
    for (const ScriptCallbackList& list : m_listeners)
        listened = listened || list.size() > 0;
    holdScriptObject(m_loading && listened);
}

} // namespace ostrel
