#include "platform/media/AudioDevice.h"

#include <AL/alext.h>

namespace ostrel::platform {

namespace {

struct LoopbackFunctions {
    LPALCLOOPBACKOPENDEVICESOFT open = nullptr;
    LPALCRENDERSAMPLESSOFT render = nullptr;
};

const LoopbackFunctions& loopbackFunctions()
{
    // Looked up once: the library's entry points never change within a process.
    static const LoopbackFunctions functions = [] {
        LoopbackFunctions f;
        if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
            f.open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
                alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
            f.render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        }
        return f;
    }();
    return functions;
}

} // namespace

AudioDevice::AudioDevice(ALCdevice* device, bool loopback, int sampleRate)
    : m_device(device)
    , m_loopback(loopback)
    , m_sampleRate(sampleRate)
{
    if (loopback) {
        m_attributes = {ALC_FORMAT_CHANNELS_SOFT,
                        ALC_STEREO_SOFT,
                        ALC_FORMAT_TYPE_SOFT,
                        ALC_SHORT_SOFT,
                        ALC_FREQUENCY,
                        sampleRate,
                        0};
    }
}

AudioDevice::~AudioDevice()
{
    alcCloseDevice(m_device);
}

std::unique_ptr<AudioDevice> AudioDevice::openDefault()
{
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device)
        return nullptr;
    ALCint rate = 0;
    alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
    return std::unique_ptr<AudioDevice>(new AudioDevice(device, false, rate));
}

std::unique_ptr<AudioDevice> AudioDevice::openLoopback(int sampleRate)
{
    const LoopbackFunctions& f = loopbackFunctions();
    if (!f.open || !f.render)
        return nullptr;
    ALCdevice* device = f.open(nullptr);
    if (!device)
        return nullptr;
    return std::unique_ptr<AudioDevice>(new AudioDevice(device, true, sampleRate));
}

void AudioDevice::renderSamples(std::int16_t* out, int frames)
{
    if (m_loopback && frames > 0)
        loopbackFunctions().render(m_device, out, frames);
}

} // namespace ostrel::platform
