#pragma once

// One sound file as the engine keeps it, one per distinct full path, while a
// voice holds it (and a while after, in the engine's cache of recent sounds).
// A sound of at most 1 MiB of 16-bit PCM lives in one OpenAL buffer; a larger
// one streams, and only its first three 0.1 s chunks are kept here, so a voice
// can start at once while its stream thread opens the file. Decoding runs as a
// task of the engine's update. Main thread, except the fields a stream thread
// reads, which are fixed before any voice plays.

#include "platform/media/AudioFile.h"
#include "platform/media/MediaSource.h"

#include <AL/al.h>

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

class AudioEngineImpl;
class AudioVoice;

class DecodedSound {
public:
    enum State : std::int32_t { StateNew = 0, StateLoading = 1, StateReady = 2, StateFailed = 3 };
    static constexpr ALuint kNoBuffer = static_cast<ALuint>(-1);
    // Larger sounds stream.
    static constexpr std::int64_t kStaticLimit = 1048576;

    // path: the name the engine keeps the sound under; source: where its bytes are.
    DecodedSound(AudioEngineImpl* engine, std::string path, std::shared_ptr<const platform::MediaSource> source);
    ~DecodedSound();
    DecodedSound(const DecodedSound&) = delete;
    DecodedSound& operator=(const DecodedSound&) = delete;

    // The decode task.
    void decode();
    // The load-completion task: starts the waiting voices and answers the listeners.
    void onLoaded();
    // Voices joining after the load ended are served by a new completion task.
    void addWaitingVoice(AudioVoice* voice);
    void addLoadListener(AudioVoice* voice);
    void removeVoice(AudioVoice* voice);

    bool streamed() const { return framesPerChunk != 0; }
    // The PCM this sound keeps (in its OpenAL buffer, or its first chunks).
    std::int64_t keptBytes() const;
    // No task of the engine's queue names it: it may go.
    bool settled() const { return done && !loadedPosted; }
    std::uint32_t bytesPerFrame() const { return clientFormat.bytesPerFrame(); }

    AudioEngineImpl* engine;
    bool loadedPosted = false;
    std::int32_t state = StateNew;
    ALenum format = AL_FORMAT_MONO16;
    std::int32_t sampleRate = 0;
    bool decoded = false;
    ALuint buffer = kNoBuffer;
    std::array<std::unique_ptr<std::int16_t[]>, 3> chunks;
    std::array<std::int64_t, 3> chunkSizes {};
    std::int64_t chunkBytes = 0;
    // Frames in 0.1 s; 0 for a static sound.
    std::uint32_t framesPerChunk = 0;
    std::string path;
    // Read by the decode and, for a streamed sound, by each stream thread; a static sound lets
    // go of it once decoded.
    std::shared_ptr<const platform::MediaSource> source;
    bool done = false;
    std::int64_t pcmBytes = 0;
    float duration = 0;
    platform::AudioStreamFormat clientFormat;
    std::int64_t bytesRead = 0;
    std::vector<AudioVoice*> waitingVoices;
    std::vector<AudioVoice*> loadListeners;
    // Voices holding the sound (AudioEngineImpl::holdSound); unheld, it sits in the engine's
    // cache at `unheldAt`.
    std::int32_t holders = 0;
    bool unheld = false;
    std::list<DecodedSound*>::iterator unheldAt;

private:
    bool decodeStatic(platform::AudioFile& file, std::int64_t frames);
    bool decodeStreamed(platform::AudioFile& file);
    void postCompletion();
};

} // namespace ostrel
