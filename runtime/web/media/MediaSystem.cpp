/*
 * Creates the audio engine on demand and passes frame updates, pause and resume on to it. Until
 * start has run there is no engine, so those calls do nothing and engine() answers null. A
 * repeated start keeps the engine and device it already has.
 */
#include "runtime/web/media/MediaSystem.h"

#include "platform/media/AudioDevice.h"
#include "runtime/core/Log.h"
#include "runtime/core/NativeContext.h"
#include "runtime/web/media/AudioEngineImpl.h"

namespace ostrel {

MediaSystem::MediaSystem(NativeContext& context, DeviceOpener openDevice)
    : m_nativeContext(context)
    , m_openDevice(std::move(openDevice))
{
}

MediaSystem::~MediaSystem() = default;

bool MediaSystem::start()
{
    if (!m_engine) {
        // A given opener replaces the default device altogether: when it answers null, the silent
        // device is tried next, not the default one.
        std::unique_ptr<platform::AudioDevice> device = m_openDevice ? m_openDevice()
                                                                     : platform::AudioDevice::openDefault();
        if (!device) {
            // A host without sound still runs its game: sounds play into nothing, taking
            // their time, and their events fire as they would aloud.
            device = platform::AudioDevice::openSilent();
            if (device)
                nativeLog(LogLevel::Warning, "no sound device: sound plays silently");
        }
        m_engine = std::make_unique<AudioEngineImpl>(m_nativeContext.runMode(), std::move(device), &m_nativeContext);
    }
    return m_engine != nullptr;
}

void MediaSystem::update(float dt)
{
    if (m_engine)
        m_engine->update(dt);
}

void MediaSystem::pause()
{
    if (m_engine)
        m_engine->pauseAll();
}

void MediaSystem::resume()
{
    if (m_engine)
        m_engine->resumeAll();
}

} // namespace ostrel
