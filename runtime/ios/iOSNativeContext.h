#pragma once

// The platform's native context: adds the player, the serial queue handed to
// the WebSocket client, the motion sensors, the debug-mode switch and the
// sizing of the host's view for a rotated canvas, and fills the base's make*
// hooks with the classes of the libraries above the core.

#include <memory>
#include <string>

#include "runtime/core/NativeContext.h"

namespace ostrel::platform {
class SerialQueue;
class ViewController;
}

namespace ostrel {

class OstrelNativePlayer_ios;

class iOSNativeContext : public NativeContext {
public:
    iOSNativeContext();
    ~iOSNativeContext() override;

    void start() override;
    // Sizes the host's view to the screen with the sides swapped; the arguments are not used.
    void fitViewToScreen(std::int32_t width, std::int32_t height) override;

    const std::shared_ptr<OstrelNativePlayer_ios>& player() const { return m_player; }
    void setPlayer(std::shared_ptr<OstrelNativePlayer_ios> player) { m_player = std::move(player); }
    platform::SerialQueue* scriptQueue() const { return m_scriptQueue.get(); }
    ISensors* sensors() const { return m_sensors.get(); }

protected:
    virtual std::unique_ptr<IScriptEngine> makeScriptEngine() { return nullptr; }
    virtual std::shared_ptr<ITextInput> makeTextInput() { return nullptr; }
    virtual std::unique_ptr<ISensors> makeSensors() { return nullptr; }
    // The host's view controller, whose view is sized by fitViewToScreen.
    virtual std::shared_ptr<platform::ViewController> hostViewController();

    std::unique_ptr<IImageCache> makeImageCache() override;
    std::unique_ptr<ISplash> makeSplash() override;
    void resetDrawCallCounters() override;
    void destroyNativeRenderer() override;
    void clearFontCaches() override;
    void updateFpsBoard() override;

private:
    std::shared_ptr<OstrelNativePlayer_ios> m_player;
    std::unique_ptr<platform::SerialQueue> m_scriptQueue;
    std::unique_ptr<ISensors> m_sensors;
};

} // namespace ostrel
