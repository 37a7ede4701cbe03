/*
 * Plays voices through a fixed pool of OpenAL sources and shares decoded sounds between them.
 * loadSound finds or creates a sound by full path and posts its decoding; startVoice gives the
 * voice a source and plays it, or lets it wait for the sound. update collects ended voices, drains
 * the task queue, tells the owners and then trims sounds that no voice holds. Voices belong to
 * their callers, so the engine keeps plain pointers that forgetVoice must remove. While
 * m_suspended is set no context is current, and startVoice only records the voice as active.
 */
#include "runtime/web/media/AudioEngineImpl.h"

#include "platform/media/AudioDevice.h"
#include "platform/media/AudioSession.h"
#include "platform/media/SystemVolume.h"
#include "runtime/core/ExternalInterface.h"
#include "runtime/core/Log.h"
#include "runtime/core/PlatformUtils.h"
#include "runtime/core/RuntimeEvents.h"
#include "runtime/web/media/AudioVoice.h"
#include "runtime/web/media/AudioVoiceOwner.h"
#include "runtime/web/media/DecodedSound.h"
#include "runtime/web/media/OstrelAudioEngineSessionHandler.h"

#include <utility>
#include <vector>

namespace ostrel {

AudioEngineImpl::AudioEngineImpl(std::int32_t runMode, std::unique_ptr<platform::AudioDevice> device,
                                 NativeContext* context)
    : m_runMode(runMode)
    , m_nativeContext(context)
    , m_device(std::move(device))
{
    setUpSession();
    if (m_device) {
        m_context = m_device->createContext();
        if (m_context)
            alcMakeContextCurrent(m_context);
    }
    if (m_context) {
        // Clears an error left from before, so that the check in the loop reports only what
        // alGenSources did.
        alGetError();
        // The slot advances only when a usable name is stored. If the fifth source fails,
        // m_sourceCount stays 4 and the later loops over m_sources stop there.
        for (std::size_t slot = 0; slot < kSourceSlots;) {
            ALuint source = 0;
            alGenSources(1, &source);
            if (ALenum error = alGetError(); error != AL_NO_ERROR) {
                nativeLog(LogLevel::Error, "Audio:alGenSources FAILED! error = %x.", error);
                break;
            }
            // Name 0 means "no source" to the voices: it is kept aside and the slot filled again.
            if (source == 0) {
                m_sourceZeroMade = true;
                continue;
            }
            m_sources[slot++] = {source, false};
            ++m_sourceCount;
        }
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        alDeleteBuffers(1, &buffer);
        alGetError();
        applyListenerGain();
        // The observer captures this, so the destructor removes it before it takes anything else
        // down.
        m_volumeObserver = platform::NotificationCenter::defaultCenter().addObserver(
            platform::SystemVolume::DidChangeNotification, nullptr,
            [this](const platform::Notification&) { applyListenerGain(); });
    }
    m_sessionHandler = OstrelAudioEngineSessionHandler::initWithAudioEngine(this);
}

AudioEngineImpl::~AudioEngineImpl()
{
    if (m_volumeObserver)
        platform::NotificationCenter::defaultCenter().removeObserver(m_volumeObserver);
    // After pauseAll no context is current, and the source and buffer calls below need one.
    if (m_context) {
        alcMakeContextCurrent(m_context);
        alcProcessContext(m_context);
    }
    // Callers own the voices and may keep them longer than the engine, so each one is stopped, its
    // thread joined, and its pointers to the engine and its sounds cleared. The thread is joined
    // before the stream buffers are deleted.
    for (AudioVoice* voice : std::vector<AudioVoice*>(m_voices.begin(), m_voices.end())) {
        voice->releaseSource();
        voice->stop();
        voice->m_stopRequested = true;
        voice->joinThread();
        voice->deleteStreamBuffers();
        if (voice->m_sound)
            voice->m_sound->removeVoice(voice);
        voice->m_sound = nullptr;
        voice->m_heldSound = nullptr;
        voice->m_engine = nullptr;
    }
    if (m_context) {
        // Name 0 never entered m_sources, so the loop below would miss it.
        if (m_sourceZeroMade) {
            ALuint zero = 0;
            alDeleteSources(1, &zero);
        }
        for (std::int32_t i = 0; i < m_sourceCount; ++i)
            alDeleteSources(1, &m_sources[static_cast<std::size_t>(i)].name);
    }
    // The unheld list points into m_sounds, so it is emptied before the sounds are destroyed.
    m_unheld.clear();
    m_sounds.clear();
    m_voices.clear();
    m_activeVoices.clear();
    if (m_context) {
        // The order matters: the context is made not current, then destroyed through its device,
        // and only then does the device go.
        alcMakeContextCurrent(nullptr);
        m_device->destroyContext(m_context);
        m_context = nullptr;
    }
    m_device.reset();
    if (m_sessionHandler)
        m_sessionHandler->destroy();
}

void AudioEngineImpl::setUpSession()
{
    platform::AudioSession& session = platform::AudioSession::shared();
    std::string error;
    if (!session.setCategory(platform::AudioSession::Category::Ambient, error))
        nativeLog(LogLevel::Error, "Audio:setCategory %s", error.c_str());
    if (!session.setActive(true, false, error))
        nativeLog(LogLevel::Error, "Audio:setActive %s", error.c_str());
}

void AudioEngineImpl::applyListenerGain()
{
    // The device's output volume scales every sound, as the phone's volume buttons do.
    if (m_context && !m_suspended)
        alListenerf(AL_GAIN, platform::SystemVolume::outputVolume());
}

// An absolute path is used as it is and any other is taken from the bundle, so both spellings of
// one bundle file give the same key in m_sounds.
std::string AudioEngineImpl::fullPath(const std::string& path) const
{
    if (!path.empty() && path[0] == '/')
        return path;
    return getBundleResourcePath() + "/" + path;
}

DecodedSound* AudioEngineImpl::findSound(const std::string& path) const
{
    auto found = m_sounds.find(fullPath(path));
    return found == m_sounds.end() ? nullptr : found->second.get();
}

std::unique_ptr<AudioVoice> AudioEngineImpl::createVoice(AudioVoiceOwner* owner)
{
    std::unique_ptr<AudioVoice> voice(new AudioVoice(this, owner));
    // A voice made during a pause starts out paused, in step with the rest.
    voice->m_paused = m_suspended;
    m_voices.insert(voice.get());
    return voice;
}

DecodedSound* AudioEngineImpl::loadSound(const std::string& path, AudioVoice* voice)
{
    return loadSound(platform::MediaSource::file(fullPath(path)), voice);
}

DecodedSound* AudioEngineImpl::loadSound(std::shared_ptr<const platform::MediaSource> source, AudioVoice* voice)
{
    if (!voice || !source)
        return nullptr;
    // The name is read before the source is moved into the new sound below.
    std::string full = fullPath(source->name());
    std::unique_ptr<DecodedSound>& entry = m_sounds[full];
    if (!entry) {
        entry = std::make_unique<DecodedSound>(this, full, std::move(source));
        DecodedSound* sound = entry.get();
        // The task holds a plain pointer. Trimming passes over sounds that have not settled, so
        // letting go of the last voice does not free a sound still being decoded.
        m_taskQueue.post([sound] { sound->decode(); });
    }
    DecodedSound* sound = entry.get();
    if (voice->m_sound && voice->m_sound != sound)
        voice->m_sound->removeVoice(voice);
    voice->m_sound = sound;
    holdSound(voice, sound);
    sound->addLoadListener(voice);
    return sound;
}

void AudioEngineImpl::holdSound(AudioVoice* voice, DecodedSound* sound)
{
    // A voice counts once per sound however often it loads it, so one release is enough to balance
    // it.
    if (voice->m_heldSound == sound)
        return;
    releaseSound(voice);
    // The first holder takes the sound back off the unheld list. A newly created sound also has no
    // holders but was never on the list, hence the second test.
    if (sound->holders++ == 0 && sound->unheld) {
        m_unheld.erase(sound->unheldAt);
        sound->unheld = false;
    }
    voice->m_heldSound = sound;
}

void AudioEngineImpl::releaseSound(AudioVoice* voice)
{
    // The exchange empties the voice's pointer first, so a second release finds null and cannot
    // lower the count twice.
    DecodedSound* sound = std::exchange(voice->m_heldSound, nullptr);
    if (!sound || --sound->holders > 0)
        return;
    // Not freed here: the voice may go inside a task or an event handler that still uses the
    // sound. The next update's trim lets it go.
    sound->unheldAt = m_unheld.insert(m_unheld.end(), sound);
    sound->unheld = true;
}

void AudioEngineImpl::trimUnheldSounds()
{
    // Summed afresh: a sound let go while it loaded has its size only once decoded.
    std::int64_t bytes = 0;
    for (const DecodedSound* sound : m_unheld)
        bytes += sound->keptBytes();
    // Goes from the sound let go longest ago to the latest and stops once both the count and the
    // bytes are within bounds. An unsettled sound is skipped and stays listed, so the list can
    // remain over its bounds until a later update.
    for (auto it = m_unheld.begin();
         it != m_unheld.end() && (m_unheld.size() > kUnheldSoundCount || bytes > kUnheldSoundBytes);) {
        DecodedSound* sound = *it;
        if (!sound->settled()) {
            ++it;
            continue;
        }
        it = m_unheld.erase(it);
        // The size is read before the map entry is erased, because erasing it destroys the sound.
        bytes -= sound->keptBytes();
        m_sounds.erase(sound->path);
    }
}

ALuint AudioEngineImpl::takeSource()
{
    for (std::int32_t i = 0; i < m_sourceCount; ++i) {
        SourceSlot& slot = m_sources[static_cast<std::size_t>(i)];
        if (!slot.inUse) {
            slot.inUse = true;
            return slot.name;
        }
    }
    // With every slot in use the answer is 0, which voices read as having no source.
    return 0;
}

void AudioEngineImpl::freeSource(ALuint source)
{
    for (std::int32_t i = 0; i < m_sourceCount; ++i) {
        SourceSlot& slot = m_sources[static_cast<std::size_t>(i)];
        if (slot.name == source)
            slot.inUse = false;
    }
}

void AudioEngineImpl::forgetVoice(AudioVoice* voice)
{
    releaseSound(voice);
    m_voices.erase(voice);
    m_activeVoices.erase(voice);
}

void AudioEngineImpl::startVoice(AudioVoice* voice, bool resume)
{
    if (!m_context || !voice)
        return;
    // During a pause the voice is only marked paused and active. Outside run mode 1, resumeAll
    // finds it by those two marks and starts it then.
    voice->m_paused = m_suspended;
    voice->m_stopRequested = false;
    if (m_suspended) {
        m_activeVoices.insert(voice);
        return;
    }
    if (!voice->m_source) {
        voice->m_source = takeSource();
        // Every source plays: the sound goes unheard, and ends at the next update (a voice without
        // a source has ended) like one that played. Dropped without a word, its owner would stay
        // playing for good: never to be played again, and kept from the collector for its end.
        if (!voice->m_source) {
            m_activeVoices.insert(voice);
            return;
        }
    }
    if (ALenum error = alGetError(); error != AL_NO_ERROR)
        nativeLog(LogLevel::Error, "Audio:play. Error code : %x.", error);
    if (!voice->m_sound) {
        voice->m_sound = findSound(voice->m_path);
        if (!voice->m_sound)
            return;
        holdSound(voice, voice->m_sound);
    }
    // A voice that resumeAll restarts is already in m_activeVoices, so it needs only a seek; a
    // fresh start has to be entered.
    if (resume)
        voice->m_seekPending = true;
    else
        m_activeVoices.insert(voice);
    if (voice->m_sound->state == DecodedSound::StateReady)
        voice->play();
    else
        voice->m_sound->addWaitingVoice(voice);
}

void AudioEngineImpl::update(float)
{
    // Events are gathered first and delivered after the loop, because an owner's handler may
    // change m_activeVoices while it is being walked.
    std::vector<std::pair<AudioVoice*, std::int32_t>> events;
    for (auto it = m_activeVoices.begin(); it != m_activeVoices.end();) {
        AudioVoice* voice = *it;
        // A paused voice stays active even when checkEnded says it is over. One started during a
        // pause has no source yet and would otherwise be reported as ended before it ever played.
        if (!voice->checkEnded() || voice->m_paused) {
            // Lowered once reported: one time update per step of the stream thread.
            if (voice->m_timeUpdatePending.exchange(false))
                events.emplace_back(voice, AudioVoice::TimeUpdate);
            ++it;
            continue;
        }
        events.emplace_back(voice, AudioVoice::End);
        voice->releaseSource();
        it = m_activeVoices.erase(it);
    }
    m_taskQueue.drain();
    for (auto [voice, code] : events) {
        // An owner's handler may have deleted a later voice of the list.
        if (!hasVoice(voice))
            continue;
        if (AudioVoiceOwner* owner = voice->m_owner)
            owner->onVoiceEvent(*voice, code);
    }
    // Comes last, after the tasks and handlers of this update have finished with the sounds.
    trimUnheldSounds();
}

std::int32_t AudioEngineImpl::memorySize() const
{
    // Counts the engine and its voices but no decoded sound: three voices give 384 + 3 * 248 =
    // 1128.
    return 384 + 248 * static_cast<std::int32_t>(m_voices.size());
}

void AudioEngineImpl::pauseAll()
{
    if (m_suspended)
        return;
    // Set before the owners are called, so that a voice started from one of their handlers is only
    // recorded and does not play.
    m_suspended = true;
    std::vector<AudioVoice*> active(m_activeVoices.begin(), m_activeVoices.end());
    if (m_runMode == 1) {
        for (AudioVoice* voice : active) {
            // An owner's pause may take other voices with it.
            if (isActive(voice) && voice->m_owner)
                voice->m_owner->pause();
        }
        m_ownersPaused = true;
    } else {
        for (AudioVoice* voice : active)
            voice->pause(true);
    }
    // The context is suspended after the voices, whose pauses above still run with it current.
    if (m_context) {
        alcSuspendContext(m_context);
        alcMakeContextCurrent(nullptr);
    }
    std::string error;
    if (!platform::AudioSession::shared().setActive(false, true, error))
        nativeLog(LogLevel::Error, "Audio:setActive %s", error.c_str());
}

void AudioEngineImpl::resumeAll()
{
    if (!m_suspended)
        return;
    // Cleared first, because applyListenerGain does nothing and startVoice only records the voice
    // while it is set.
    m_suspended = false;
    if (m_context) {
        setUpSession();
        alcMakeContextCurrent(m_context);
        alcProcessContext(m_context);
        applyListenerGain();
    }
    if (m_runMode == 1) {
        m_ownersPaused = false;
        return;
    }
    // Only voices marked paused are started again; startVoice clears that mark now that the engine
    // is no longer suspended.
    for (AudioVoice* voice : std::vector<AudioVoice*>(m_activeVoices.begin(), m_activeVoices.end())) {
        if (voice->m_paused)
            startVoice(voice, true);
    }
}

void AudioEngineImpl::onInterruption(bool began)
{
    if (began) {
        // If the application had already paused the audio, the interruption is not recorded, and
        // its end then leaves that pause in place.
        if (m_suspended)
            return;
        m_interrupted = true;
        pauseAll();
        if (m_ownersPaused)
            ExternalInterface::sendGlobalEvent(m_nativeContext, RuntimeEvents::kAudioInterruptionBegin);
        return;
    }
    if (!m_interrupted)
        return;
    m_interrupted = false;
    // Read before resumeAll, which clears the flag in run mode 1; otherwise the end event would
    // never be sent. If the runtime resumed during the interruption, the flag is already down and
    // no event goes out.
    bool ownersPaused = m_ownersPaused;
    if (m_suspended)
        resumeAll();
    if (ownersPaused)
        ExternalInterface::sendGlobalEvent(m_nativeContext, RuntimeEvents::kAudioInterruptionEnd);
    m_ownersPaused = false;
}

} // namespace ostrel
