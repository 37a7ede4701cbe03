#pragma once

// The audio engine on OpenAL. It owns the device and context, 24 sources that
// voices borrow while they play, and the decoded sounds (one per full path).
// A sound is kept while a voice holds it (a voice holds the sound it was
// loaded with until it goes, so an element, its clone and a playing voice all
// keep it); once no voice does, it joins a small cache of recent sounds, and
// the oldest beyond the cache's bounds are let go. Decoding and load
// completions run as tasks of update, on the main thread; ends, load results
// and time updates reach the owners from update too. A 25th voice started
// while all sources play stays silent, without an event. Main thread.

#include "platform/app/NotificationCenter.h"
#include "platform/media/MediaSource.h"
#include "runtime/web/media/AudioEngine.h"
#include "runtime/web/media/AudioTaskQueue.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace ostrel::platform {
class AudioDevice;
}

namespace ostrel {

class AudioVoice;
class NativeContext;
class DecodedSound;
class OstrelAudioEngineSessionHandler;

class AudioEngineImpl final : public AudioEngine {
public:
    static constexpr std::size_t kSourceSlots = 24;
    // What the cache of sounds no voice holds keeps at most: a game's recent sound effects,
    // played again by new elements, are not decoded again; a game that plays ever new sounds
    // (voice lines, a URL a play) holds no more than this for them.
    static constexpr std::size_t kUnheldSoundCount = 32;
    static constexpr std::int64_t kUnheldSoundBytes = 16 * 1048576;

    // runMode: the runtime's mode (option "runtime.mode"); in mode 1 the owners pause their
    // voices themselves. Without a device every start does nothing. context: the one whose
    // page hears of audio interruptions (none: nobody does).
    AudioEngineImpl(std::int32_t runMode, std::unique_ptr<platform::AudioDevice> device,
                    NativeContext* context = nullptr);
    ~AudioEngineImpl() override;
    AudioEngineImpl(const AudioEngineImpl&) = delete;
    AudioEngineImpl& operator=(const AudioEngineImpl&) = delete;

    std::unique_ptr<AudioVoice> createVoice(AudioVoiceOwner* owner) override;
    // The sound of `path` (absolute, or relative to the bundle's resource directory), decoded
    // in the next update when new; the voice hears the load result. Null without a voice.
    DecodedSound* loadSound(const std::string& path, AudioVoice* voice);
    // The same for a sound whose bytes are in `source` (a file or memory), kept under the
    // source's name: a later load of that name finds it decoded.
    DecodedSound* loadSound(std::shared_ptr<const platform::MediaSource> source, AudioVoice* voice);
    // resume: continue at the voice's position (resumeAll); otherwise a start by the owner.
    void startVoice(AudioVoice* voice, bool resume);
    void pauseAll() override;
    void resumeAll() override;
    void update(float dt) override;
    std::int32_t memorySize() const override;
    void onInterruption(bool began) override;

    AudioTaskQueue& taskQueue() { return m_taskQueue; }
    bool hasVoice(AudioVoice* voice) const { return m_voices.count(voice) != 0; }
    bool isActive(AudioVoice* voice) const { return m_activeVoices.count(voice) != 0; }
    bool hasDevice() const { return m_context != nullptr; }
    platform::AudioDevice* device() const { return m_device.get(); }
    std::int32_t sourceCount() const { return m_sourceCount; }
    std::size_t soundCount() const { return m_sounds.size(); }
    // Sounds no voice holds, kept for a later load.
    std::size_t unheldSoundCount() const { return m_unheld.size(); }
    DecodedSound* findSound(const std::string& path) const;

private:
    friend class AudioVoice;

    struct SourceSlot {
        ALuint name = 0;
        bool inUse = false;
    };

    void setUpSession();
    std::string fullPath(const std::string& path) const;
    ALuint takeSource();
    void freeSource(ALuint source);
    void deactivate(AudioVoice* voice) { m_activeVoices.erase(voice); }
    void forgetVoice(AudioVoice* voice);
    // The voice holds `sound` (and lets go of the one it held before).
    void holdSound(AudioVoice* voice, DecodedSound* sound);
    void releaseSound(AudioVoice* voice);
    // Lets go of the oldest sounds no voice holds while the cache is past its bounds; a sound
    // whose decode or completion task is still queued waits for a later update.
    void trimUnheldSounds();
    void applyListenerGain();

    std::int32_t m_runMode;
    NativeContext* m_nativeContext;
    std::unordered_set<AudioVoice*> m_voices;
    std::unordered_set<AudioVoice*> m_activeVoices;
    AudioTaskQueue m_taskQueue;
    bool m_sourceZeroMade = false;
    std::int32_t m_sourceCount = 0;
    std::array<SourceSlot, kSourceSlots> m_sources;
    std::unordered_map<std::string, std::unique_ptr<DecodedSound>> m_sounds;
    // The sounds no voice holds, the longest unheld first.
    std::list<DecodedSound*> m_unheld;
    std::unique_ptr<OstrelAudioEngineSessionHandler> m_sessionHandler;
    std::unique_ptr<platform::AudioDevice> m_device;
    ALCcontext* m_context = nullptr;
    platform::NotificationCenter::Token m_volumeObserver = 0;
};

} // namespace ostrel
