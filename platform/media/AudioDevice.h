#pragma once

// Stands in for the phone's audio output as OpenAL sees it: the default
// OpenAL Soft device (tests run with ALSOFT_DRIVERS=null, whose mixer plays
// into nothing at the real rate), or a loopback device that mixes only when a
// test asks it to (ALC_SOFT_loopback), so a test can read what would be heard,
// or, on a host with no sound device, a silent device: a loopback device that a
// thread of its own mixes at the real rate into nothing, so sources play, end
// and report as they would on a real one.
//
// A loopback device takes its output format from its first context, and making
// or destroying a context resets the device under the library's mixing: so the
// contexts of a device are made and destroyed here, never beside a mix of it.

#include <AL/alc.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ostrel::platform {

class AudioDevice {
public:
    // Null when no device can be opened, at once when the host has no sound server, sound
    // card or sound configuration at all (ALSOFT_DRIVERS, when set, is always tried).
    static std::unique_ptr<AudioDevice> openDefault();
    // Stereo 16-bit at `sampleRate`; null when the library lacks the loopback extension.
    static std::unique_ptr<AudioDevice> openLoopback(int sampleRate);
    // Stereo 16-bit at `sampleRate`, mixed at the real rate and heard by nobody; null
    // when the library lacks the loopback extension.
    static std::unique_ptr<AudioDevice> openSilent(int sampleRate = 44100);

    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    ALCdevice* handle() const { return m_device; }
    bool isLoopback() const { return m_loopback; }
    bool isSilent() const { return m_mixer.joinable(); }
    int sampleRate() const { return m_sampleRate; }
    // Every context on this device is made and destroyed through these (null when the
    // library refuses one). The caller clears the current context before destroying it.
    ALCcontext* createContext();
    void destroyContext(ALCcontext* context);
    // Loopback only: mixes the next `frames` frames of the device's current context into `out`
    // (interleaved stereo, room for 2 x frames samples); silence while it has no context.
    void renderSamples(std::int16_t* out, int frames);

private:
    AudioDevice(ALCdevice* device, bool loopback, int sampleRate);
    const ALCint* contextAttributes() const { return m_attributes.empty() ? nullptr : m_attributes.data(); }

    ALCdevice* m_device;
    bool m_loopback;
    int m_sampleRate;
    std::vector<ALCint> m_attributes;
    // Held by every mix and by the making and destroying of contexts; guards m_contexts.
    std::mutex m_mixLock;
    int m_contexts = 0;
    // The silent device's mixer, which runs until the device closes.
    std::atomic<bool> m_stopMixer {false};
    std::thread m_mixer;
};

} // namespace ostrel::platform
