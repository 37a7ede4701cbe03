#pragma once

// Stands in for the phone's audio output as OpenAL sees it: the default
// OpenAL Soft device (tests run with ALSOFT_DRIVERS=null, whose mixer plays
// into nothing at the real rate), or a loopback device that mixes only when a
// test asks it to (ALC_SOFT_loopback), so a test can read what would be heard.

#include <AL/alc.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel::platform {

class AudioDevice {
public:
    // Null when no device can be opened.
    static std::unique_ptr<AudioDevice> openDefault();
    // Stereo 16-bit at `sampleRate`; null when the library lacks the loopback extension.
    static std::unique_ptr<AudioDevice> openLoopback(int sampleRate);

    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    ALCdevice* handle() const { return m_device; }
    // Zero-terminated attribute list a context on this device must be made with (null for none).
    const ALCint* contextAttributes() const { return m_attributes.empty() ? nullptr : m_attributes.data(); }
    bool isLoopback() const { return m_loopback; }
    int sampleRate() const { return m_sampleRate; }
    // Loopback only: mixes the next `frames` frames of the device's current context into `out`
    // (interleaved stereo, room for 2 x frames samples).
    void renderSamples(std::int16_t* out, int frames);

private:
    AudioDevice(ALCdevice* device, bool loopback, int sampleRate);

    ALCdevice* m_device;
    bool m_loopback;
    int m_sampleRate;
    std::vector<ALCint> m_attributes;
};

} // namespace ostrel::platform
