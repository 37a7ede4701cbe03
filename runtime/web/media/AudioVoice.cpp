#include "runtime/web/media/AudioVoice.h"

#include "platform/media/AudioFile.h"
#include "runtime/core/Log.h"
#include "runtime/web/media/AudioEngineImpl.h"
#include "runtime/web/media/DecodedSound.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <vector>

namespace ostrel {

namespace {

// Logs a pending OpenAL error under a number naming the step; the step goes on.
bool checkAl(int step)
{
    ALenum error = alGetError();
    if (error == AL_NO_ERROR)
        return true;
    nativeLog(LogLevel::Error, "AP:%d alError 0x%04X\n", step, static_cast<unsigned>(error));
    return false;
}

ALint sourceState(ALuint source)
{
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

} // namespace

AudioVoice::AudioVoice(AudioEngineImpl* engine, AudioVoiceOwner* owner)
    : m_owner(owner)
    , m_engine(engine)
{
}

AudioVoice::~AudioVoice()
{
    if (!m_engine)
        return;
    releaseSource();
    // A voice that never got a source may still wait on its sound.
    if (m_sound)
        m_sound->removeVoice(this);
    m_stopRequested = true;
    joinThread();
    deleteStreamBuffers();
    m_engine->forgetVoice(this);
}

void AudioVoice::deleteStreamBuffers()
{
    if (!m_streamBuffersMade)
        return;
    alDeleteBuffers(3, m_streamBuffers);
    alGetError();
    m_streamBuffersMade = false;
}

void AudioVoice::pause(bool hold)
{
    m_paused = hold;
    if (m_source && m_sound && m_sound->done) {
        m_currentTime = getCurrentTime();
        releaseSource();
        if (!hold && m_engine)
            m_engine->deactivate(this);
    } else if (!m_source && !hold && m_engine) {
        // A start that found every source playing, or one made while the engine was suspended:
        // paused, it has not ended, and must not be reported so at the next update.
        m_engine->deactivate(this);
    }
}

void AudioVoice::applyVolume(float volume)
{
    m_volume = volume;
    if (m_playing && m_source) {
        alGetError();
        alSourcef(m_source, AL_GAIN, volume);
        checkAl(3);
    }
}

void AudioVoice::releaseSource()
{
    if (!m_source)
        return;
    alGetError();
    alSourcei(m_source, AL_LOOPING, AL_FALSE);
    if (ALenum error = alGetError(); error != AL_NO_ERROR)
        nativeLog(LogLevel::Error, "Audio:audio id = %p, error = %x", static_cast<void*>(this), error);
    stop();
    if (m_engine)
        m_engine->freeSource(m_source);
    m_source = 0;
}

void AudioVoice::joinThread()
{
    if (!m_thread)
        return;
    // The thread may be in its timed wait: keep waking it until it reports its exit.
    while (!m_threadExited) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_wake.notify_all();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_thread->join();
    m_thread.reset();
}

void AudioVoice::stop()
{
    if (m_stopRequested.exchange(true))
        return;
    joinThread();
    if (m_source) {
        alGetError();
        alSourceStop(m_source);
        checkAl(20);
        alSourcei(m_source, AL_BUFFER, 0);
        checkAl(21);
    }
    m_finished = true;
    if (m_sound)
        m_sound->removeVoice(this);
    m_sound = nullptr;
    m_playing = false;
}

bool AudioVoice::checkEnded()
{
    if (!m_source)
        return true;
    if (!m_playing)
        return false;
    ALint state = sourceState(m_source);
    // A stream thread that gave up before playing (a start at the very end, an unreadable file)
    // leaves the source unplayed: that is an end too, or the voice would wait for ever.
    // A streamed source also stops when it runs dry (the process stalled past its queued
    // audio); its thread starts it again, so only a thread that is done makes that an end.
    bool threadDone = !m_thread || m_threadExited;
    bool ended = (state == AL_STOPPED && (!m_streaming || threadDone))
        || (m_thread && m_threadExited && state == AL_INITIAL);
    if (!ended)
        return false;
    m_playing = false;
    m_currentTime = 0;
    return true;
}

float AudioVoice::getCurrentTime()
{
    if (m_playing && !m_streaming && m_source) {
        ALfloat offset = 0;
        alGetError();
        alGetSourcef(m_source, AL_SEC_OFFSET, &offset);
        if (checkAl(30))
            return offset;
    }
    return m_currentTime;
}

bool AudioVoice::setCurrentTime(float t)
{
    if (!(t > 0))
        t = 0;
    if (!m_playing) {
        m_currentTime = t;
        m_seekPending = t > 1e-7f;
        return false;
    }
    if (std::fabs(t - m_currentTime.load()) > 1e-7f) {
        m_currentTime = t;
        m_seekPending = true;
    }
    if (m_streaming || !m_source)
        return true;
    if (!m_sound)
        return false;
    alGetError();
    if (t > m_sound->duration) {
        nativeLog(LogLevel::Error, "Audio:AP time > duration, time:%.2f", t);
        // OpenAL refuses an offset at the very end of the buffer; its last frame is the end.
        std::int64_t frames = m_sound->pcmBytes / std::max<std::uint32_t>(m_sound->bytesPerFrame(), 1);
        alSourcei(m_source, AL_SAMPLE_OFFSET, static_cast<ALint>(std::max<std::int64_t>(frames - 1, 0)));
        alGetError();
        return false;
    }
    alSourcef(m_source, AL_SEC_OFFSET, t);
    if (ALenum error = alGetError(); error != AL_NO_ERROR) {
        nativeLog(LogLevel::Error, "Audio:AP Set AL_SEC_OFFSET error code:%x", error);
        return false;
    }
    return true;
}

bool AudioVoice::play()
{
    if (!m_sound || m_sound->state != DecodedSound::StateReady) {
        nativeLog(LogLevel::Error, "alBuffer isn't ready for playing!");
        m_finished = true;
        return false;
    }
    if (!m_source) {
        m_finished = true;
        return false;
    }
    alGetError();
    alSourcei(m_source, AL_BUFFER, 0);
    checkAl(1);
    alSourcef(m_source, AL_PITCH, 1.0f);
    checkAl(2);
    alSourcef(m_source, AL_GAIN, m_volume);
    checkAl(3);
    alSourcei(m_source, AL_LOOPING, AL_FALSE);
    checkAl(4);

    if (m_sound->streamed()) {
        if (!startStreamed(m_seekPending))
            return false;
    } else {
        std::lock_guard<std::mutex> lock(m_lock);
        alSourcei(m_source, AL_BUFFER, static_cast<ALint>(m_sound->buffer));
        checkAl(5);
        if (m_seekPending) {
            m_seekPending = false;
            float t = m_currentTime;
            if (t - m_sound->duration >= -1e-7f) {
                nativeLog(LogLevel::Error, "Audio:time >= duration, time:%.2f", t);
                m_finished = true;
                return false;
            }
            alSourcef(m_source, AL_SEC_OFFSET, t);
            if (ALenum error = alGetError(); error != AL_NO_ERROR) {
                nativeLog(LogLevel::Error, "Audio:Set AL_SEC_OFFSET error code:%x", error);
                m_finished = true;
                return false;
            }
        }
        alSourcePlay(m_source);
    }
    if (ALenum error = alGetError(); error != AL_NO_ERROR) {
        nativeLog(LogLevel::Error, "Audio:alSourcePlay error code:%x", error);
        m_finished = true;
        return false;
    }
    m_playing = true;
    return true;
}

bool AudioVoice::startStreamed(bool seeking)
{
    if (!m_streamBuffersMade) {
        alGenBuffers(3, m_streamBuffers);
        if (!checkAl(6)) {
            m_finished = true;
            return false;
        }
        m_streamBuffersMade = true;
    }
    std::int64_t startFrame = 0;
    if (!seeking) {
        for (std::size_t i = 0; i < 3; ++i) {
            if (!fillStreamBuffer(i, m_sound->chunks[i].get(), m_sound->chunkSizes[i], *m_sound)) {
                m_finished = true;
                return false;
            }
        }
        // The three first chunks are in the buffers; the thread reads on from the next frame.
        startFrame = 3 * static_cast<std::int64_t>(m_sound->framesPerChunk);
    }
    m_streaming = true;
    std::lock_guard<std::mutex> lock(m_lock);
    if (startFrame) {
        alSourceQueueBuffers(m_source, 3, m_streamBuffers);
        checkAl(7);
        startThread(startFrame);
        alSourcePlay(m_source);
    } else {
        if (sourceState(m_source) == AL_STOPPED)
            alSourceRewind(m_source);
        // The thread seeks, fills and plays.
        startThread(0);
    }
    return true;
}

void AudioVoice::startThread(std::int64_t startFrame)
{
    if (m_thread) {
        // A thread of an earlier start that nothing stopped must end before its buffers and
        // source are handed to the new one.
        m_stopRequested = true;
        joinThread();
        m_stopRequested = false;
    }
    m_threadExited = false;
    m_thread = std::make_unique<std::thread>(&AudioVoice::streamThread, this, m_sound, startFrame);
}

bool AudioVoice::fillStreamBuffer(std::size_t index, const void* data, std::int64_t bytes, const DecodedSound& sound)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        alGetError();
        alBufferData(m_streamBuffers[index], sound.format, data, static_cast<ALsizei>(bytes), sound.sampleRate);
        ALenum error = alGetError();
        if (error == AL_NO_ERROR)
            return true;
        if (attempt == 1) {
            nativeLog(LogLevel::Error, "AP:%d alError 0x%04X\n", 8, static_cast<unsigned>(error));
            break;
        }
        alDeleteBuffers(1, &m_streamBuffers[index]);
        alGenBuffers(1, &m_streamBuffers[index]);
    }
    return false;
}

void AudioVoice::streamThread(DecodedSound* sound, std::int64_t startFrame)
{
    // Gives the thread its log sequence number before its first line.
    getLogThreadId();
    struct Exit {
        AudioVoice* voice;
        ~Exit() { voice->m_threadExited = true; }
    } exit {this};

    std::unique_ptr<platform::AudioFile> file;
    long status = sound->source ? platform::AudioFile::open(*sound->source, file) : -long {ENOENT};
    if (status == platform::AudioFile::kNoError)
        status = file->setClientFormat(sound->clientFormat);
    if (status != platform::AudioFile::kNoError) {
        nativeLog(LogLevel::Error, "Audio:AP Open FAILED, Error = %ld", status);
        return;
    }
    std::vector<std::int16_t> chunk(static_cast<std::size_t>(sound->chunkBytes / 2));
    ALuint source = m_source;
    if (!source)
        return;
    const double rate = sound->clientFormat.sampleRate;
    const float duration = sound->duration;
    const std::uint32_t bytesPerFrame = sound->bytesPerFrame();

    if (startFrame != 0) {
        file->seek(startFrame);
    } else {
        m_seekPending = false;
        float t = m_currentTime;
        double framesLeft = rate * (duration - t);
        if (t >= duration || framesLeft <= 3) {
            m_currentTime = 0;
            return;
        }
        file->seek(static_cast<std::int64_t>(rate * t));
        auto perBuffer = std::min(static_cast<std::uint32_t>(framesLeft / 3), sound->framesPerChunk);
        for (std::size_t i = 0; i < 3; ++i) {
            std::uint32_t frames = perBuffer;
            file->read(frames, chunk.data());
            fillStreamBuffer(i, chunk.data(), static_cast<std::int64_t>(frames) * bytesPerFrame, *sound);
        }
        alSourceQueueBuffers(source, 3, m_streamBuffers);
        checkAl(9);
        alSourcePlay(source);
        checkAl(10);
    }

    float lastReported = m_currentTime;
    bool ended = false;
    while (!m_stopRequested) {
        ALint state = sourceState(source);
        // A stopped source ran dry: every buffer it holds counts as processed. Refilling them
        // and playing again loses at most what was queued after it stopped, not the rest of
        // the sound.
        bool dry = state == AL_STOPPED;
        if (state == AL_PLAYING || dry) {
            ALint processed = 0;
            alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
            if (dry)
                nativeLog(LogLevel::Warning, "Audio:AP stream ran dry, %d buffers refilled", processed);
            for (; processed > 0 && !ended; --processed) {
                if (m_seekPending.exchange(false)) {
                    float t = m_currentTime;
                    if (t >= duration) {
                        m_currentTime = 0;
                        ended = true;
                        break;
                    }
                    file->seek(static_cast<std::int64_t>(rate * t));
                } else {
                    float t = std::min(m_currentTime.load() + 0.1f, duration);
                    m_currentTime = t;
                    if (std::fabs(t - lastReported) > 0.3f) {
                        lastReported = t;
                        m_timeUpdatePending = true;
                    }
                }
                std::uint32_t frames = sound->framesPerChunk;
                file->read(frames, chunk.data());
                if (frames == 0) {
                    ended = true;
                    break;
                }
                ALuint buffer = 0;
                alGetError();
                alSourceUnqueueBuffers(source, 1, &buffer);
                checkAl(11);
                alBufferData(buffer, sound->format, chunk.data(), static_cast<ALsizei>(frames * bytesPerFrame),
                             sound->sampleRate);
                checkAl(12);
                alSourceQueueBuffers(source, 1, &buffer);
                checkAl(13);
            }
            if (dry) {
                // Played buffers the file's end left unrefilled sit before the new ones: they
                // must not play twice.
                ALuint played[3];
                if (processed > 0) {
                    alSourceUnqueueBuffers(source, std::min<ALint>(processed, 3), played);
                    checkAl(14);
                }
                ALint queued = 0;
                alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
                if (queued > 0) {
                    alSourcePlay(source);
                    checkAl(15);
                }
            }
        }
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_stopRequested || ended)
            break;
        m_wake.wait_for(lock, std::chrono::milliseconds(75), [this] { return m_stopRequested.load(); });
    }
}

} // namespace ostrel
