#include "runtime/web/media/NativeAudio.h"

#include "runtime/core/FileSystem.h"
#include "runtime/core/FileUtils.h"
#include "runtime/core/Log.h"
#include "runtime/core/PlatformUtils.h"
#include "runtime/script/ScriptMethodCall.h"
#include "runtime/web/loader/ResourceLocator.h"
#include "runtime/web/media/AudioEngineImpl.h"
#include "runtime/web/media/AudioVoice.h"
#include "runtime/web/media/DecodedSound.h"
#include "runtime/web/media/MediaBody.h"

#include <cmath>
#include <filesystem>
#include <iterator>
#include <utility>

namespace ostrel {

namespace {

// Indexed by the voice event code.
constexpr const char* kEventNames[] = {
    "onCanplay", "onEnd",  "onError",   "onTimeUpdate", "onPlay",
    "onPause",   "onStop", "onWaiting", "onSeeking",    "onSeeked",
};

// The directory with its links resolved, ending in "/"; "" when it does not exist.
std::string realDirectory(const std::string& path)
{
    if (path.empty())
        return {};
    std::error_code error;
    std::filesystem::path real = std::filesystem::canonical(path, error);
    if (error)
        return {};
    std::string text = real.string();
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

// Runs its function as the scope ends, on every return path.
template<typename F>
struct AtScopeEnd {
    F run;
    ~AtScopeEnd() { run(); }
};
// Written out because clang before 17, which builds the fuzz targets, deduces no aggregate's type.
template<typename F>
AtScopeEnd(F) -> AtScopeEnd<F>;

// The property of the script object that holds the callback object. Not enumerable: it is the
// native side's, not the page's.
JSStringRef callbackProperty()
{
    static JSStringRef name = JSStringCreateWithUTF8CString("callbackObject");
    return name;
}

} // namespace

NativeAudio::NativeAudio(Environment environment)
    : m_environment(environment)
{
}

NativeAudio::~NativeAudio()
{
    destroy();
    m_callbackObject.reset();
}

std::string NativeAudio::loadablePath(const std::string& src, const std::string& preloadDir)
{
    if (src.empty() || src.find('\0') != std::string::npos)
        return {};
    const std::string bundle = realDirectory(getBundleResourcePath());
    std::string full = src[0] == '/' ? src : getBundleResourcePath() + "/" + src;
    std::error_code error;
    std::string real = std::filesystem::canonical(full, error).string();
    if (error)
        return {};
    if (src[0] != '/')
        return startsWith(real, bundle) ? real : std::string();
    for (const std::string& root : {realDirectory(FileUtils::getWorkDirectory()), realDirectory(preloadDir), bundle}) {
        if (startsWith(real, root))
            return real;
    }
    return {};
}

void NativeAudio::load(const std::string& src)
{
    AtScopeEnd hold {[this] { updateCallbackHold(); }};
    if (m_voice) {
        m_voice.reset();
        m_playWhenLoaded = false;
        m_loadState = LoadUnknown;
        m_playing = false;
        m_loading = false;
    }
    AudioEngineImpl* engine = m_environment.engine;
    if (!engine)
        return;
    m_voice = engine->createVoice(this);
    m_autoplayDue = true;
    std::string path = src;
    if (m_environment.runMode == 2 && m_environment.locator) {
        ResolvedResource resolved;
        if (m_environment.locator->resolve(src, &resolved) && resolved.state == ResourceState::Package) {
            std::string copy = FileSystem::getStaticFileDiskPath(resolved.path);
            if (!copy.empty())
                path = copy;
        }
    }
    ResourceLocator* locator = m_environment.locator;
    std::string preloadDir = locator ? locator->preloadDir() : std::string();
    auto fileOf = [&preloadDir](const std::string& name) { return loadablePath(name, preloadDir); };
    // An answer the disk did not keep is played from memory, like any reader gets it.
    std::shared_ptr<const platform::MediaSource> source = mediaSourceOf(
        locator ? locator->body(path, false, fileOf) : ResourceBody::fromFile(fileOf(path), {}, {}));
    // A sound decoded before under this name (an element's clone, after its answer has gone)
    // is played from what the engine holds.
    if (!source && engine->findSound(path))
        source = platform::MediaSource::file(path);
    m_voice->setPath(source ? source->name() : path);
    if (!source) {
        nativeLog(LogLevel::Error, "NativeAudio: not a file of the game, not opened: %s", path.c_str());
        send(AudioVoice::Error);
        return;
    }
    // Until it has loaded or failed, the element is kept for the events it will send.
    m_loading = true;
    engine->loadSound(std::move(source), m_voice.get());
    m_voice->clearStopRequested();
}

void NativeAudio::play()
{
    AtScopeEnd hold {[this] { updateCallbackHold(); }};
    AudioEngineImpl* engine = m_environment.engine;
    if (m_playing || m_loadState == LoadError)
        return;
    if (engine && engine->suspended() && m_environment.runMode == 1)
        return;
    if (m_loadState != LoadCanPlay) {
        if (send(AudioVoice::Waiting))
            m_playWhenLoaded = true;
        return;
    }
    if (!send(AudioVoice::Play) || !m_voice || !engine)
        return;
    m_playing = true;
    m_playWhenLoaded = false;
    m_voice->setCurrentTime(m_startTime);
    m_startTime = 0;
    if (m_volume >= 0)
        m_voice->applyVolume(m_volume);
    engine->startVoice(m_voice.get(), false);
}

void NativeAudio::start()
{
    AtScopeEnd hold {[this] { updateCallbackHold(); }};
    if (m_playing || !m_voice || !m_environment.engine)
        return;
    m_playing = true;
    // A play that waited for the sound is done once it sounds: the sound is then held for its
    // playing alone, and a pause after its end finds nothing to cancel.
    m_playWhenLoaded = false;
    m_voice->setCurrentTime(m_startTime);
    // The position is used once: the next start after an end begins at 0.
    m_startTime = 0;
    m_environment.engine->startVoice(m_voice.get(), false);
}

void NativeAudio::pause()
{
    AtScopeEnd hold {[this] { updateCallbackHold(); }};
    if (!m_playing) {
        // A play still waiting for its sound is cancelled, as a browser's pause() does: pages
        // play and pause every sound at the first touch so that later ones start at once, and
        // none of those may then sound by itself once it has loaded.
        if (std::exchange(m_playWhenLoaded, false))
            send(AudioVoice::Pause);
        return;
    }
    m_playing = false;
    m_playWhenLoaded = false;
    if (m_voice) {
        m_startTime = m_voice->getCurrentTime();
        m_voice->pause(false);
    } else {
        m_startTime = 0;
    }
    send(AudioVoice::Pause);
}

void NativeAudio::stop()
{
    AtScopeEnd hold {[this] { updateCallbackHold(); }};
    if (!m_playing) {
        // Nothing sounds yet, but a play waiting for the sound must not start it later.
        m_playWhenLoaded = false;
        return;
    }
    m_playing = false;
    m_playWhenLoaded = false;
    if (m_voice) {
        // A voice whose end the engine has not yet seen still holds its source: give it back
        // either way.
        m_voice->checkEnded();
        m_voice->pause(false);
    }
    if (!send(AudioVoice::Stop))
        return;
    AudioVoice* voice = m_voice.get();
    setCurrentTime(0);
    if (m_voice.get() != voice)
        return;
    m_startTime = 0;
    send(AudioVoice::CanPlay);
}

void NativeAudio::destroy()
{
    if (!m_voice)
        return;
    m_callbackObject.reset();
    if (JSObjectRef self = scriptObject())
        JSObjectDeleteProperty(scriptContext(), self, callbackProperty(), nullptr);
    m_voice.reset();
    m_playing = false;
    m_playWhenLoaded = false;
    m_loading = false;
}

void NativeAudio::setCallbackObject(JSContextRef ctx, JSValueRef value)
{
    JSObjectRef self = scriptObject();
    if (!self)
        return;
    if (value && JSValueIsObject(ctx, value))
        JSObjectSetProperty(ctx, self, callbackProperty(), value, kJSPropertyAttributeDontEnum, nullptr);
    else
        JSObjectDeleteProperty(ctx, self, callbackProperty(), nullptr);
    // A new object replaces the one held while active.
    m_callbackObject.reset();
    updateCallbackHold();
}

ObjectRef<BoundObject> NativeAudio::storedCallbackObject()
{
    JSObjectRef self = scriptObject();
    if (!self)
        return {};
    JSContextRef ctx = scriptContext();
    JSValueRef value = JSObjectGetProperty(ctx, self, callbackProperty(), nullptr);
    if (!value || !JSValueIsObject(ctx, value))
        return {};
    return toNativeObject(ctx, value);
}

bool NativeAudio::active() const
{
    // An autoplaying sound is loading until it plays. A play waiting for its sound needs no hold
    // of its own: until the load is under way, the element's download keeps the element; once
    // the load has ended, the play has started (and is held for that) or the load failed, and
    // then nothing but a new load from script could start it.
    return m_playing || m_loading;
}

void NativeAudio::updateCallbackHold()
{
    if (!active()) {
        m_callbackObject.reset();
        return;
    }
    if (!m_callbackObject)
        assignProtectedObject(m_callbackObject, storedCallbackObject().get());
}

void NativeAudio::onLoadError()
{
    m_loadState = LoadError;
    send(AudioVoice::Error);
}

float NativeAudio::duration() const
{
    if (!m_voice)
        return 0;
    const DecodedSound* sound = m_voice->sound();
    // A stopped voice lets go of its sound; the engine's cache still knows it.
    if (!sound && m_environment.engine)
        sound = m_environment.engine->findSound(m_voice->path());
    return sound ? sound->duration : 0;
}

float NativeAudio::currentTime() const
{
    return m_voice ? m_voice->getCurrentTime() : 0;
}

void NativeAudio::setCurrentTime(float t)
{
    if (std::isnan(t))
        t = 0;
    if (!m_voice) {
        m_startTime = t;
        return;
    }
    if (!send(AudioVoice::Seeking))
        return;
    if (m_playing && !send(AudioVoice::Waiting))
        return;
    if (!m_voice->setCurrentTime(t))
        m_startTime = t;
    if (!send(AudioVoice::Seeked))
        return;
    if (m_playing && m_loadState == LoadCanPlay)
        send(AudioVoice::CanPlay);
}

float NativeAudio::volume() const
{
    if (m_voice)
        return m_voice->volume();
    return m_volume >= 0 ? m_volume : 1;
}

void NativeAudio::setVolume(float volume)
{
    if (std::isnan(volume))
        volume = 0;
    // Kept with a voice too: the next play applies the stored volume, which must be the
    // latest one.
    m_volume = volume;
    if (m_voice)
        m_voice->applyVolume(volume);
}

void NativeAudio::onVoiceEvent(AudioVoice& voice, std::int32_t code)
{
    if (&voice != m_voice.get())
        return;
    send(code);
}

bool NativeAudio::send(std::int32_t code)
{
    AudioVoice* voice = m_voice.get();
    // The callbacks may drop the last script reference.
    retain();
    ObjectRef<NativeAudio> keep(this);
    // Before `keep` goes: the hold follows what the event changed.
    AtScopeEnd hold {[this] { updateCallbackHold(); }};
    // The load has ended either way; the hold lasts until this event has been delivered.
    if (code == AudioVoice::CanPlay || code == AudioVoice::Error)
        m_loading = false;
    switch (code) {
    case AudioVoice::TimeUpdate:
        if (m_timeUpdateListeners >= 1 && m_playing)
            callScript(code);
        break;
    case AudioVoice::End:
        m_playing = false;
        callScript(code);
        if (m_loop && m_voice.get() == voice)
            start();
        break;
    default:
        callScript(code);
        if (code == AudioVoice::CanPlay && m_voice.get() == voice) {
            m_loadState = LoadCanPlay;
            bool firstAfterLoad = std::exchange(m_autoplayDue, false);
            if (m_autoplay && firstAfterLoad) {
                play();
            } else if (m_playWhenLoaded) {
                start();
            }
        }
        break;
    }
    return m_voice.get() == voice;
}

void NativeAudio::callScript(std::int32_t code)
{
    if (code < 0 || code >= static_cast<std::int32_t>(std::size(kEventNames)))
        return;
    ObjectRef<BoundObject> callbacks = ObjectRef<BoundObject>::retained(m_callbackObject.get());
    if (!callbacks)
        callbacks = storedCallbackObject();
    if (callbacks)
        callScriptMethod(callbacks.get(), Variant::Ignore, kEventNames[code], 0, nullptr);
}

} // namespace ostrel
