#pragma once

// One playing instance of a sound, owned by its script object. It borrows one
// of the engine's OpenAL sources while it plays; a static sound plays from the
// sound's buffer, a streamed one through three buffers of its own that a
// stream thread refills every 0.1 s of play. The stream thread shares the
// position, the seek, stop and time-update flags (atomics) and the source;
// everything else is main-thread state.

#include <AL/al.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace ostrel {

class AudioEngineImpl;
class AudioVoiceOwner;
class DecodedSound;

class AudioVoice {
public:
    // The owner's event table; the engine sends CanPlay, End, Error and TimeUpdate.
    enum Event : std::int32_t {
        CanPlay = 0,
        End = 1,
        Error = 2,
        TimeUpdate = 3,
        Play = 4,
        Pause = 5,
        Stop = 6,
        Waiting = 7,
        Seeking = 8,
        Seeked = 9,
    };

    // Releases the source and leaves the engine.
    ~AudioVoice();
    AudioVoice(const AudioVoice&) = delete;
    AudioVoice& operator=(const AudioVoice&) = delete;

    // hold: an engine-wide pause that resumeAll undoes (the voice stays active); otherwise the
    // voice leaves the active set. The position is kept either way.
    void pause(bool hold);
    void releaseSource();
    void stop();
    // Whether the voice has finished playing; seeing the end resets the position.
    bool checkEnded();
    float getCurrentTime();
    // Answers whether the position was applied now (false: it applies at the next start).
    bool setCurrentTime(float t);

    const std::string& path() const { return m_path; }
    void setPath(std::string path) { m_path = std::move(path); }
    float volume() const { return m_volume; }
    void setVolume(float volume) { m_volume = volume; }
    // Sets the volume and, while the voice plays with a source, its gain at once.
    void applyVolume(float volume);
    bool stopRequested() const { return m_stopRequested.load(); }
    void clearStopRequested() { m_stopRequested = false; }
    AudioVoiceOwner* owner() const { return m_owner; }
    DecodedSound* sound() const { return m_sound; }
    ALuint source() const { return m_source; }
    bool finished() const { return m_finished; }
    bool playing() const { return m_playing; }
    bool paused() const { return m_paused; }
    bool streaming() const { return m_streaming; }
    bool seekPending() const { return m_seekPending.load(); }
    // A stream thread was started and has not yet exited.
    bool streamThreadRunning() const { return m_thread && !m_threadExited; }

private:
    friend class AudioEngineImpl;
    friend class DecodedSound;

    AudioVoice(AudioEngineImpl* engine, AudioVoiceOwner* owner);

    bool play();
    bool startStreamed(bool seeking);
    void startThread(std::int64_t startFrame);
    void joinThread();
    void streamThread(DecodedSound* sound, std::int64_t startFrame);
    // Fills one of the stream buffers, making it again once when it refuses the data.
    bool fillStreamBuffer(std::size_t index, const void* data, std::int64_t bytes, const DecodedSound& sound);
    void deleteStreamBuffers();

    DecodedSound* m_sound = nullptr;
    // The sound this voice keeps in the engine: the one it was loaded with, still held after a
    // stop has let go of m_sound, so a later start or the owner's duration finds it.
    DecodedSound* m_heldSound = nullptr;
    float m_volume = 1.0f;
    std::atomic<bool> m_stopRequested {true};
    bool m_finished = false;
    bool m_playing = false;
    bool m_paused = false;
    std::atomic<bool> m_timeUpdatePending {false};
    ALuint m_source = 0;
    std::atomic<float> m_currentTime {0};
    bool m_streaming = false;
    ALuint m_streamBuffers[3] = {0, 0, 0};
    std::unique_ptr<std::thread> m_thread;
    std::condition_variable m_wake;
    std::mutex m_lock;
    std::atomic<bool> m_seekPending {false};
    std::atomic<bool> m_threadExited {false};
    std::string m_path;
    bool m_streamBuffersMade = false;
    AudioVoiceOwner* m_owner;
    AudioEngineImpl* m_engine;
};

} // namespace ostrel
