/*
 * Turns an audio source into PCM that voices can play and reports the outcome to them. decode
 * chooses by PCM size between one whole OpenAL buffer and a few opening chunks, settles the state
 * and queues onLoaded on the engine's task queue. Voices register either to be started or to hear
 * the load result; onLoaded empties both lists, starting voices before it tells owners. A
 * registration that comes after the decode queues another completion, so early and late voices are
 * answered the same way.
 */
#include "runtime/web/media/DecodedSound.h"

#include "runtime/core/CollectionPacer.h"
#include "runtime/core/Log.h"
#include "runtime/web/media/AudioEngineImpl.h"
#include "runtime/web/media/AudioVoice.h"
#include "runtime/web/media/AudioVoiceOwner.h"

#include <algorithm>
#include <cerrno>

namespace ostrel {

DecodedSound::DecodedSound(AudioEngineImpl* engine, std::string path,
                           std::shared_ptr<const platform::MediaSource> source)
    : engine(engine)
    , path(std::move(path))
    , source(std::move(source))
{
}

DecodedSound::~DecodedSound()
{
    // Only decodeStatic generates this buffer; a streamed sound has none to delete.
    if (buffer != kNoBuffer)
        alDeleteBuffers(1, &buffer);
}

std::int64_t DecodedSound::keptBytes() const
{
    // Chunks count at their full allocated size, even where a read filled less of one.
    std::int64_t bytes = streamed() ? chunkBytes * static_cast<std::int64_t>(chunks.size()) : bytesRead;
    // A streamed sound from memory keeps its file's bytes for its stream threads.
    if (source && source->inMemory() && source->bytes())
        bytes += static_cast<std::int64_t>(source->bytes()->size());
    return bytes;
}

void DecodedSound::decode()
{
    done = false;
    state = StateLoading;
    std::unique_ptr<platform::AudioFile> file;
    // A missing source is reported as ENOENT and takes the same path as a file that will not open.
    long status = source ? platform::AudioFile::open(*source, file) : -long {ENOENT};
    if (status != platform::AudioFile::kNoError) {
        nativeLog(LogLevel::Error, "Audio:AC Open FAILED, Error = %ld", status);
    } else {
        platform::AudioStreamFormat fileFormat;
        std::int64_t frames = 0;
        status = file->fileDataFormat(fileFormat);
        if (status != platform::AudioFile::kNoError) {
            nativeLog(LogLevel::Error, "Audio:GetProperty(FileDataFormat) FAILED, Error = %ld", status);
        } else if (fileFormat.channels > 2) {
            // Only the mono and stereo 16-bit formats are chosen below, so more channels have no
            // format to go to.
            nativeLog(LogLevel::Error, "Audio:Unsupported Format, channel count is greater than stereo");
        } else if (fileFormat.sampleRate < 10) {
            // Below 10 Hz a 0.1 s chunk holds no frame: the reads would never advance.
            nativeLog(LogLevel::Error, "Audio:Unsupported Format, sample rate is below 10 Hz");
        } else {
            clientFormat.sampleRate = fileFormat.sampleRate;
            clientFormat.channels = fileFormat.channels;
            status = file->setClientFormat(clientFormat);
            if (status != platform::AudioFile::kNoError)
                nativeLog(LogLevel::Error, "Audio:SetProperty FAILED, Error = %ld", status);
            else if ((status = file->lengthInFrames(frames)) != platform::AudioFile::kNoError)
                nativeLog(LogLevel::Error, "Audio:GetProperty(FileLengthFrames) FAILED, Error = %ld", status);
            else {
                // Two seconds of 44100 Hz stereo, for example, are 88200 frames of 4 bytes, so
                // 352800 bytes and a duration of 2.0.
                pcmBytes = static_cast<std::int64_t>(bytesPerFrame()) * frames;
                format = fileFormat.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
                sampleRate = static_cast<std::int32_t>(fileFormat.sampleRate);
                duration = static_cast<float>(static_cast<double>(frames) / fileFormat.sampleRate);
                // decodeStatic may lower pcmBytes for a short file but never raises it, so the
                // same test below still picks the same branch.
                bool ok = pcmBytes > kStaticLimit ? decodeStreamed(*file) : decodeStatic(*file, frames);
                if (ok) {
                    state = StateReady;
                    // Sounds of dropped elements are found by a collection like canvases.
                    CollectionPacer::noteMade(static_cast<std::uint64_t>(
                        pcmBytes > kStaticLimit ? chunkBytes * static_cast<std::int64_t>(chunks.size()) : bytesRead));
                }
            }
        }
    }
    // The reader is closed first because it was opened on the source that may be dropped next.
    file.reset();
    // Only the stream threads of a streamed sound read it again.
    if (state != StateReady || !streamed())
        source.reset();
    decoded = true;
    // Every failed step above leaves the state at loading; this one place turns that into a
    // failure and deletes a buffer that refused its data.
    if (state != StateReady) {
        state = StateFailed;
        if (buffer != kNoBuffer) {
            alDeleteBuffers(1, &buffer);
            buffer = kNoBuffer;
        }
    }
    // AudioVoice::pause tests this flag and gives up a voice's source only once it is set.
    done = true;
    // A completion already queued will see the state set here, so a second is not needed.
    if (!loadedPosted)
        postCompletion();
}

bool DecodedSound::decodeStreamed(platform::AudioFile& file)
{
    // A chunk is 0.1 s: at 44100 Hz stereo, 4410 frames and 17640 bytes.
    framesPerChunk = static_cast<std::uint32_t>(clientFormat.sampleRate * 0.1);
    chunkBytes = static_cast<std::int64_t>(bytesPerFrame()) * framesPerChunk;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        chunks[i].reset(new std::int16_t[static_cast<std::size_t>(chunkBytes / 2)]);
        // read takes the wanted count and leaves the count it delivered, so chunkSizes records the
        // real bytes.
        std::uint32_t frames = framesPerChunk;
        file.read(frames, chunks[i].get());
        chunkSizes[i] = static_cast<std::int64_t>(frames) * bytesPerFrame();
    }
    return true;
}

bool DecodedSound::decodeStatic(platform::AudioFile& file, std::int64_t frames)
{
    // Clears any earlier error, so the check below concerns this buffer alone.
    alGetError();
    alGenBuffers(1, &buffer);
    if (ALenum error = alGetError(); error != AL_NO_ERROR) {
        nativeLog(LogLevel::Error, "Audio:Attaching audio to buffer FAILED: %x", error);
        buffer = kNoBuffer;
        return false;
    }
    // This OpenAL has no buffer that uses the caller's memory in place, so the PCM is filled
    // first and copied into the buffer; keeping it afterwards would only double the memory.
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(pcmBytes / 2));
    std::uint32_t bpf = bytesPerFrame();
    // Each read asks for up to 0.3 s, which is 13230 frames at 44100 Hz.
    auto piece = static_cast<std::int64_t>(static_cast<std::int64_t>(clientFormat.sampleRate * 0.1) * 3);
    std::int64_t framesRead = 0;
    while (framesRead < frames) {
        auto wanted = static_cast<std::uint32_t>(std::min(piece, frames - framesRead));
        std::uint32_t got = wanted;
        // The offset counts 16-bit samples, not bytes: in stereo bpf / 2 is 2, so frame 13230
        // starts at sample 26460.
        file.read(got, pcm.data() + framesRead * (bpf / 2));
        framesRead += got;
        // A short read ends the loop; a read of zero frames would otherwise repeat for ever.
        if (got < wanted)
            break;
    }
    // A file that yields less than it declared: only what was decoded goes to the buffer, and
    // the sound is as long as that.
    bytesRead = framesRead * bpf;
    if (framesRead < frames) {
        pcmBytes = bytesRead;
        // If 44100 frames were declared at 44100 Hz and 22050 arrive, the duration drops from 1.0
        // to 0.5.
        duration = static_cast<float>(static_cast<double>(framesRead) / clientFormat.sampleRate);
    }
    alBufferData(buffer, format, pcm.data(), static_cast<ALsizei>(bytesRead), sampleRate);
    if (ALenum error = alGetError(); error != AL_NO_ERROR) {
        nativeLog(LogLevel::Error, "Audio:Attaching audio to buffer FAILED: %x", error);
        // The buffer still exists here; decode deletes it when it sees the failure.
        return false;
    }
    return true;
}

void DecodedSound::postCompletion()
{
    loadedPosted = true;
    // The task captures a bare this, so the sound must stay alive until it has run.
    engine->taskQueue().post([this] { onLoaded(); });
}

void DecodedSound::onLoaded()
{
    // Cleared before any owner is called, so a voice registered by a handler can queue a new
    // completion.
    loadedPosted = false;
    if (state != StateReady && state != StateFailed) {
        nativeLog(LogLevel::Error, "Audio:LoadCB Invalid state: %d", state);
        return;
    }
    std::vector<AudioVoice*> waiting;
    waiting.swap(waitingVoices);
    // Neither branch calls an owner, so no voice is deleted during this loop; the listener loop
    // below does call them and has to check.
    for (AudioVoice* voice : waiting) {
        if (state == StateReady)
            voice->play();
        else
            voice->m_finished = true;
    }
    std::vector<AudioVoice*> listeners;
    listeners.swap(loadListeners);
    std::int32_t code = state == StateReady ? AudioVoice::CanPlay : AudioVoice::Error;
    for (AudioVoice* voice : listeners) {
        // An owner's handler may delete other voices of this list.
        if (!engine->hasVoice(voice))
            continue;
        if (AudioVoiceOwner* owner = voice->owner())
            owner->onVoiceEvent(*voice, code);
    }
}

void DecodedSound::addWaitingVoice(AudioVoice* voice)
{
    // A voice held by a pause while it waited comes back through its resume: it still waits
    // once, or it would be started twice.
    if (std::find(waitingVoices.begin(), waitingVoices.end(), voice) == waitingVoices.end())
        waitingVoices.push_back(voice);
    // While the sound is still loading nothing is queued here, since the end of decode posts the
    // completion that starts this voice.
    if (state > StateFailed)
        nativeLog(LogLevel::Error, "Audio:PlayCB Invalid state: %d", state);
    else if ((state == StateReady || state == StateFailed) && !loadedPosted)
        postCompletion();
}

void DecodedSound::addLoadListener(AudioVoice* voice)
{
    // Even for a sound already decoded the answer comes through a task, so the owner hears it
    // after this call has returned, not inside it.
    loadListeners.push_back(voice);
    if (state > StateFailed)
        nativeLog(LogLevel::Error, "Audio:LoadCB Invalid state: %d", state);
    else if ((state == StateReady || state == StateFailed) && !loadedPosted)
        postCompletion();
}

// Called when a voice stops or is destroyed, and harmless if it is in neither list. It cannot
// reach the lists onLoaded has swapped out, which is why that method asks the engine whether a
// listener still exists.
void DecodedSound::removeVoice(AudioVoice* voice)
{
    std::erase(waitingVoices, voice);
    std::erase(loadListeners, voice);
}

} // namespace ostrel
