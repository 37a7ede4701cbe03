#pragma once

// The script class "NativeVideo": a video played full screen by the
// platform's player view controller over the host's view controller. It
// keeps four listener lists ("canplay", "ended", "error", "waiting") that the
// player's events call without arguments, and reaches the player through its
// VideoView and that view's VideoViewHolder. Main thread.

#include "runtime/script/BoundObject.h"
#include "runtime/script/ScriptCallbackList.h"

#include <JavaScriptCore/JavaScript.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ostrel::platform {
class ViewController;
}

namespace ostrel {

class ResourceLocator;
class ScriptFunctionProxy;
class VideoView;

class NativeVideo final : public BoundObject {
public:
    enum Listener : std::size_t { CanPlay = 0, Ended = 1, Error = 2, Waiting = 3 };
    // The host's view controller the player is presented over; null when the host has none.
    using HostSource = std::function<std::shared_ptr<platform::ViewController>()>;

    // locator: decides where a loaded source's bytes come from; none: src is a file.
    explicit NativeVideo(HostSource host, ResourceLocator* locator = nullptr);
    ~NativeVideo() override;

    void createScriptObject(JSContextRef ctx) override;

    void load();
    // Only once the first item has become ready; the geometry is not used.
    void play();
    void pause();
    // False for a name other than the four.
    bool addEventListener(const std::string& name, ScriptFunctionProxy* function);
    void removeEventListener(const std::string& name, ScriptFunctionProxy* function);

    double volume() const;
    void setVolume(double volume);
    double currentTime() const;
    void setCurrentTime(double seconds);
    double duration() const;

    const std::string& src() const { return m_src; }
    void setSrc(std::string src) { m_src = std::move(src); }
    std::int32_t width() const { return m_width; }
    void setWidth(std::int32_t width) { m_width = width; }
    std::int32_t height() const { return m_height; }
    void setHeight(std::int32_t height) { m_height = height; }
    bool canPlay() const { return m_canPlay; }

    // The player's events, from the holder.
    void onVideoCanPlay();
    void fire(Listener listener);

    VideoView& videoView() const { return *m_videoView; }
    static JSClassRef scriptClass();

private:
    // Loading with listeners: the script object is kept from the collector until the item is
    // ready or has failed, so a video script dropped (or kept only through its listeners)
    // still reports.
    void updateLoadingHold();

    std::array<ScriptCallbackList, 4> m_listeners;
    std::unique_ptr<VideoView> m_videoView;
    ResourceLocator* m_locator = nullptr;
    std::string m_src;
    bool m_canPlay = false;
    // A load is under way: its ready or failed status is still to come.
    bool m_loading = false;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
};

} // namespace ostrel
