#pragma once

// The native context's holder of the audio engine: makes it at the first
// start (on the default OpenAL device unless told otherwise) and forwards the
// application's pause and resume and the per-frame update. Main thread.

#include "runtime/core/RuntimeSystem.h"

#include <functional>
#include <memory>

namespace ostrel::platform {
class AudioDevice;
}

namespace ostrel {

class AudioEngineImpl;
class NativeContext;

class MediaSystem final : public IMediaSystem {
public:
    using DeviceOpener = std::function<std::unique_ptr<platform::AudioDevice>()>;

    // An empty opener opens the default device.
    explicit MediaSystem(NativeContext& context, DeviceOpener openDevice = {});
    ~MediaSystem() override;

    // Makes the engine when missing; answers whether it exists.
    bool start() override;
    void update(float dt) override;
    void pause() override;
    void resume() override;

    AudioEngineImpl* engine() const { return m_engine.get(); }

private:
    NativeContext& m_nativeContext;
    DeviceOpener m_openDevice;
    std::unique_ptr<AudioEngineImpl> m_engine;
};

} // namespace ostrel
