#pragma once

// The platform's native context: adds the player, the serial queue handed to
// the WebSocket client, the motion sensors, the debug-mode switch and the
// sizing of the host's view for a rotated canvas. It is the composition root:
// it makes and owns the library objects (web, graphics, native renderer),
// registers their script functions and classes with the engine, and fills the
// base's make* hooks from them in the order the base fixes. It is what the GL view
// sees of the runtime. Made inside the player's EAGL scope: it makes the screen's
// GL context.

#include <memory>
#include <string>

#include "runtime/core/NativeContext.h"
#include "runtime/ios/EAGLViewContext.h"

namespace ostrel::platform {
class SerialQueue;
class ViewController;
}

namespace ostrel {

class OstrelNativePlayer_ios;

class iOSGLContext;
class GraphicsLibrary;
class NativeRendererLibrary;
class WebLibrary;

class iOSNativeContext : public NativeContext, public EAGLViewContext {
public:
    iOSNativeContext();
    ~iOSNativeContext() override;

    void start() override;
    // Sizes the host's view to the screen with the sides swapped; the arguments are not used.
    void fitViewToScreen(std::int32_t width, std::int32_t height) override;

    const std::shared_ptr<OstrelNativePlayer_ios>& player() const { return m_player; }
    void setPlayer(std::shared_ptr<OstrelNativePlayer_ios> player) { m_player = std::move(player); }
    platform::SerialQueue* scriptQueue() const override { return m_scriptQueue.get(); }
    // The controller whose window shows the player's GL view: fitViewToScreen sizes its view,
    // and full-screen players are presented over it.
    std::shared_ptr<platform::ViewController> hostViewController() override;
    ISensors* sensors() const { return m_sensors.get(); }
    WebLibrary& web() const { return *m_web; }
    GraphicsLibrary& graphics() const { return *m_graphics; }
    NativeRendererLibrary& nativeRenderer() const { return *m_nativeRenderer; }

    // What the GL view needs; enter and exit go through the player (nothing without one).
    void enterEAGLContext() override;
    void exitEAGLContext() override;
    iOSGLContext* rootGLContext() override;
    TouchSystem* touchSystem() override;
    void hideTextInputForTouch() override;
    void hideTextInput() override;
    void onResize(std::int32_t width, std::int32_t height) override;
    using NativeContext::touchSystem;

protected:
    virtual std::unique_ptr<IScriptEngine> makeScriptEngine();
    // The edit boxes and keyboard bar over the player's root view.
    virtual std::shared_ptr<ITextInput> makeTextInput();
    virtual std::unique_ptr<ISensors> makeSensors();

    std::unique_ptr<ITimers> makeTimers() override;
    std::unique_ptr<IMediaSystem> makeMediaSystem() override;
    std::shared_ptr<IDomParser> makeDomParser(std::unique_ptr<DomParserHost> host) override;
    std::unique_ptr<INetwork> makeNetwork() override;
    std::unique_ptr<IImageCache> makeImageCache() override;
    std::unique_ptr<ISplash> makeSplash() override;
    std::shared_ptr<IShared2dContext> makeShared2dContext() override;
    void resetDrawCallCounters() override;
    void destroyNativeRenderer() override;
    void clearFontCaches() override;
    void dismissAlerts() override;
    void updateFpsBoard() override;
    void closeAllDatabases() override;
    void releaseWebStorage() override;
    void flushWebStorage() override;

private:
    // What a graphics memory lease the budget refused calls before asking again: a full
    // collection and the release of what it found. Nothing while the context is not running.
    void reclaimGraphicsMemory();

    // The library objects this context composes; each gets what it needs from here.
    std::unique_ptr<WebLibrary> m_web;
    std::unique_ptr<GraphicsLibrary> m_graphics;
    std::unique_ptr<NativeRendererLibrary> m_nativeRenderer;
    std::shared_ptr<OstrelNativePlayer_ios> m_player;
    std::unique_ptr<platform::SerialQueue> m_scriptQueue;
    std::unique_ptr<ISensors> m_sensors;
};

} // namespace ostrel
