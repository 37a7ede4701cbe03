#include "runtime/web/media/MediaSystem.h"

#include "platform/media/AudioDevice.h"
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
        std::unique_ptr<platform::AudioDevice> device = m_openDevice ? m_openDevice()
                                                                     : platform::AudioDevice::openDefault();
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
