#pragma once

// The script class "NativeAudio": one sound element's native side. It owns
// one voice of the audio engine per load, reports the voice's events by name
// to a script callback object ("onCanplay", "onEnd", ...), and keeps the
// element-level state: loaded, playing, autoplay, loop, the position the next
// start uses and the volume set before a load. Events of a voice replaced by
// a later load reach no script. Main thread.

#include "runtime/script/BoundObject.h"
#include "runtime/script/ScriptRef.h"
#include "runtime/web/media/AudioVoiceOwner.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <memory>
#include <string>

namespace ostrel {

class AudioEngineImpl;
class AudioVoice;
class ResourceLocator;

class NativeAudio final : public BoundObject, public AudioVoiceOwner {
public:
    enum LoadState : std::int32_t { LoadUnknown = 0, LoadCanPlay = 2, LoadError = 3 };

    // What a load needs of the runtime; the engine is null when there is no audio, and then
    // nothing loads or plays.
    struct Environment {
        AudioEngineImpl* engine = nullptr;
        std::int32_t runMode = 0;
        ResourceLocator* locator = nullptr;
    };

    explicit NativeAudio(Environment environment);
    ~NativeAudio() override;

    void createScriptObject(JSContextRef ctx) override;

    // A relative name is a bundle resource; an absolute path must lie inside the work,
    // preload or bundle directory once its links are resolved. Any other name answers
    // "onError" without anything opened.
    void load(const std::string& src);
    void play();
    void pause() override;
    void stop();
    // Frees the voice early and lets go of the callback object.
    void destroy();
    // The element layer's download failed.
    void onLoadError();
    // `value` is the script object events go to. It is kept on this object's own script
    // object, so the element (which the callbacks close over) and this object keep each other
    // as plain script references; only while a sound loads or plays is it also held natively,
    // so a sound whose element script dropped (or kept only through its own listeners) still
    // reports its load and plays to its end as in a browser, and an element script dropped is
    // collected once it is idle: played to its end, stopped or failed, however its play was
    // asked for.
    void setCallbackObject(JSContextRef ctx, JSValueRef value);
    void onSetTimeCallback(bool add) { m_timeUpdateListeners += add ? 1 : -1; }

    float duration() const;
    float currentTime() const;
    void setCurrentTime(float t);
    float volume() const;
    void setVolume(float volume);
    bool autoplay() const { return m_autoplay; }
    void setAutoplay(bool autoplay)
    {
        m_autoplay = autoplay;
        updateCallbackHold();
    }
    bool loop() const { return m_loop; }
    void setLoop(bool loop) { m_loop = loop; }
    bool paused() const { return !m_playing; }

    std::int32_t loadState() const { return m_loadState; }
    AudioVoice* voice() const { return m_voice.get(); }
    // The callback object held natively: only while the sound loads or plays.
    BoundObject* heldCallbackObject() const { return m_callbackObject.get(); }

    void onVoiceEvent(AudioVoice& voice, std::int32_t code) override;

    // The file a load name stands for, or "" when it may not be opened (see load).
    static std::string loadablePath(const std::string& src, const std::string& preloadDir);
    static JSClassRef scriptClass();

private:
    // Answers whether `voice` is still the current voice afterwards (a callback may load
    // again or destroy).
    bool send(std::int32_t code);
    void start();
    void callScript(std::int32_t code);
    // Loading or playing.
    bool active() const;
    // Holds the callback object natively while active, and lets go of it otherwise.
    void updateCallbackHold();
    // The callback object stored on the script object, with a reference; null without one.
    ObjectRef<BoundObject> storedCallbackObject();

    Environment m_environment;
    ScriptRef<BoundObject> m_callbackObject;
    std::unique_ptr<AudioVoice> m_voice;
    bool m_playWhenLoaded = false;
    bool m_autoplay = false;
    // Autoplay acts on the first can-play after a load only, not on the one a stop sends.
    bool m_autoplayDue = false;
    bool m_loop = false;
    bool m_playing = false;
    // A load is under way: its can-play or error is still to come.
    bool m_loading = false;
    std::int32_t m_loadState = LoadUnknown;
    float m_startTime = 0;
    float m_volume = -1;
    std::int32_t m_timeUpdateListeners = 0;
};

} // namespace ostrel
