#pragma once

// The audio engine as the media system and the script side see it: makes the
// voices that owners play through, follows the application's pause and the
// audio session's interruptions, and does its per-frame work in update. The
// OpenAL implementation is AudioEngineImpl. Main thread.

#include <cstdint>
#include <memory>

namespace ostrel {

class AudioVoice;
class AudioVoiceOwner;

class AudioEngine {
public:
    virtual ~AudioEngine() = default;

    // A voice owned by the caller; the owner hears its events until the voice goes.
    virtual std::unique_ptr<AudioVoice> createVoice(AudioVoiceOwner* owner) = 0;
    virtual void pauseAll() = 0;
    virtual void resumeAll() = 0;
    virtual void update(float dt) = 0;
    virtual std::int32_t memorySize() const = 0;
    virtual void onInterruption(bool began) = 0;

    // All audio is paused by the runtime.
    bool suspended() const { return m_suspended; }
    // In run mode 1 the voices were paused through their owners, which resume them themselves.
    bool ownersPaused() const { return m_ownersPaused; }
    // An audio-session interruption is in progress.
    bool interrupted() const { return m_interrupted; }

protected:
    bool m_suspended = false;
    bool m_ownersPaused = false;
    bool m_interrupted = false;
};

} // namespace ostrel
