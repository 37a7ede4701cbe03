#include "platform/media/AudioDevice.h"

#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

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

// Whether the host has anything OpenAL Soft could play on: a sound server's socket, an ALSA
// playback device or ALSA configuration of its own, or an OSS device; or a caller that named
// OpenAL's drivers itself. Without any, opening the default device can only fail, and the
// sound library would first print its own lookup errors for a card that is not there.
bool hostHasSoundOutput()
{
    namespace fs = std::filesystem;
    if (std::getenv("ALSOFT_DRIVERS") || std::getenv("PULSE_SERVER"))
        return true;
    std::error_code ec;
    std::vector<fs::path> places = {"/dev/dsp", "/etc/asound.conf"};
    if (const char* home = std::getenv("HOME"))
        places.push_back(fs::path(home) / ".asoundrc");
    std::string runtimeDir = "/run/user/" + std::to_string(::getuid());
    if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir)
        runtimeDir = dir;
    places.push_back(fs::path(runtimeDir) / "pulse" / "native");
    places.push_back(fs::path(runtimeDir) / "pipewire-0");
    for (const auto& place : places) {
        if (fs::exists(place, ec))
            return true;
    }
    for (fs::directory_iterator it("/dev/snd", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // ALSA's playback devices are pcmC<card>D<device>p.
        if (name.rfind("pcmC", 0) == 0 && !name.empty() && name.back() == 'p')
            return true;
    }
    return false;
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
    if (m_mixer.joinable()) {
        m_stopMixer = true;
        m_mixer.join();
    }
    alcCloseDevice(m_device);
}

std::unique_ptr<AudioDevice> AudioDevice::openDefault()
{
    if (!hostHasSoundOutput())
        return nullptr;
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

std::unique_ptr<AudioDevice> AudioDevice::openSilent(int sampleRate)
{
    std::unique_ptr<AudioDevice> device = openLoopback(sampleRate);
    if (!device)
        return nullptr;
    AudioDevice* mixed = device.get();
    mixed->m_mixer = std::thread([mixed] {
        using Clock = std::chrono::steady_clock;
        constexpr auto kPeriod = std::chrono::milliseconds(10);
        std::vector<std::int16_t> discard;
        Clock::time_point start;
        std::int64_t mixedFrames = 0;
        bool mixing = false;
        while (!mixed->m_stopMixer) {
            std::this_thread::sleep_for(kPeriod);
            std::lock_guard lock(mixed->m_mixLock);
            // Nothing plays without a context. The clock starts once one exists, so its first
            // sounds are not hurried through the time the device stood unused or the
            // context took to make.
            if (mixed->m_contexts == 0) {
                mixing = false;
                continue;
            }
            if (!mixing) {
                mixing = true;
                start = Clock::now();
                mixedFrames = 0;
                continue;
            }
            // Frames due by the real clock, so playback takes the time it would take aloud.
            auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
            std::int64_t due = elapsed * mixed->m_sampleRate / 1000000 - mixedFrames;
            if (due <= 0)
                continue;
            discard.resize(static_cast<std::size_t>(due) * 2);
            loopbackFunctions().render(mixed->m_device, discard.data(), static_cast<ALCsizei>(due));
            mixedFrames += due;
        }
    });
    return device;
}

ALCcontext* AudioDevice::createContext()
{
    std::lock_guard lock(m_mixLock);
    ALCcontext* context = alcCreateContext(m_device, contextAttributes());
    if (context)
        ++m_contexts;
    return context;
}

void AudioDevice::destroyContext(ALCcontext* context)
{
    if (!context)
        return;
    std::lock_guard lock(m_mixLock);
    alcDestroyContext(context);
    --m_contexts;
}

void AudioDevice::renderSamples(std::int16_t* out, int frames)
{
    if (!m_loopback || frames <= 0)
        return;
    std::lock_guard lock(m_mixLock);
    // A loopback device has no output format before its first context: a mix then would
    // write through buffers the library has not made.
    if (m_contexts == 0)
        std::fill(out, out + static_cast<std::ptrdiff_t>(frames) * 2, std::int16_t {0});
    else
        loopbackFunctions().render(m_device, out, frames);
}

} // namespace ostrel::platform
