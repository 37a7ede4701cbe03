#pragma once

// The runtime's central object. It owns every runtime system, starts them in a
// fixed order and tears them down in a fixed order, keeps the runtime's state
// and offers the services many parts are handed the context for: the shared 2D
// context, the page's per-frame call, the reload request and the document
// parser's host.
//
// Systems that live in the libraries above this one are made through the
// virtual make* hooks, which make nothing here (the touch system excepted, which
// lives here); the platform context overrides them with the concrete classes. Exactly one context exists at a time.
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "runtime/core/FpsCounter.h"
#include "runtime/core/FrameClock.h"
#include "runtime/core/GraphicsServices.h"
#include "runtime/core/Performance.h"
#include "runtime/core/RequestError.h"
#include "runtime/core/RuntimeOptions.h"
#include "runtime/core/RuntimeSystem.h"

namespace ostrel {

namespace platform {
class SerialQueue;
class ViewController;
}

class AsyncTaskSystem;
class DomParserHost;
class ImageSystem;

class NativeContext {
public:
    enum State : std::int32_t { StateMade = 0, StateError = 1, StateStarting = 2, StateRunning = 3, StateStopped = 4 };

    NativeContext();
    virtual ~NativeContext();
    NativeContext(const NativeContext&) = delete;
    NativeContext& operator=(const NativeContext&) = delete;

    // The options this context runs with, handed over before the start (the player reads them
    // once per start); a context given none runs with the defaults.
    void setOptions(RuntimeOptions options) { m_options = std::move(options); }
    const RuntimeOptions& options() const { return m_options; }

    virtual void start();
    // The serial queue on which WebSocket connections report; none without a platform context.
    virtual platform::SerialQueue* scriptQueue() const { return nullptr; }
    // The host's view controller, over which full-screen players are presented; none without
    // a platform context.
    virtual std::shared_ptr<platform::ViewController> hostViewController() { return nullptr; }
    // Sizes the host's view for a rotated canvas; nothing here.
    virtual void fitViewToScreen(std::int32_t width, std::int32_t height);

    // With destroy the runtime options are emptied too.
    void stop(bool destroy);
    void pause();
    void resume();
    // One frame; answers whether the screen is to be presented.
    bool update(float dt);

    // Stores the state and reports it: 1 the load error to the host, 2 "starting", 3 "running".
    void setState(std::int32_t state, const RequestError& error = {});
    // An empty url reloads the same "Entry".
    void requestReload(const std::string& url);
    // The page's per-frame call; answers whether animation-frame callbacks ran (true without
    // ostrel_native).
    bool onTick();
    void dispatchTouch(int type, int count, const std::int64_t* ids, const float* xs, const float* ys);
    void enableConsole(bool enabled);
    ResourceLocator* getResourceLocator();
    // Made on first use; the same object until stop.
    IShared2dContext* getShared2dContext();
    void renderMainCanvas();
    // The screen no longer shows what the main canvas last handed to it (new storage, another
    // picture presented over it): the next frame hands the canvas over again.
    void forgetScreenPicture() { m_screenPicture.reset(); }
    // The canvas becomes the main canvas when there is none and the native renderer has not
    // been created; answers whether there was none before.
    bool setMainCanvas(const std::shared_ptr<ICanvasElement>& canvas);
    // A canvas made as the main canvas takes the place outright: the old one loses its main
    // mark and its reference.
    void replaceMainCanvas(const std::shared_ptr<ICanvasElement>& canvas);

    std::int32_t state() const { return m_state; }
    // The page passed its script memory limit and was ended: no frame runs its script again.
    // Also true, and read by the host's signal thread, while a script looping in one entry is
    // ended there before any frame saw it.
    bool scriptMemoryLimitReached() const;
    // The limit it passed, in bytes; 0 while the page runs.
    std::uint64_t scriptMemoryLimit() const;
    // Why the game's page did not load, once the state is the error state.
    const RequestError& loadError() const { return m_loadError; }
    std::int32_t runMode() const { return m_runMode; }
    bool running() const { return m_running; }
    bool reloadRequested() const { return m_reloadRequested; }
    bool debug() const { return m_debug; }
    std::uint32_t frameCount() const { return m_frameCount; }
    std::int32_t pauseCount() const { return m_pauseCount; }
    void setPauseCount(std::int32_t count) { m_pauseCount = count; }
    double frameTime() const { return m_frameTime; }
    void setFrameTime(double seconds) { m_frameTime = seconds; }
    bool useNativeRenderer() const { return m_useNativeRenderer; }
    void setUseNativeRenderer(bool use) { m_useNativeRenderer = use; }
    bool nativeRendererActive() const { return m_nativeRendererActive; }
    void setNativeRendererActive(bool active) { m_nativeRendererActive = active; }

    // The frame time's source: the display link's timestamps.
    FrameClock& frameClock() { return m_frameClock; }
    FpsCounter& nativeFpsCounter() { return m_nativeFpsCounter; }
    FpsCounter& scriptFpsCounter() { return m_scriptFpsCounter; }
    Performance& performance() { return m_performance; }

    AsyncTaskSystem* asyncTaskSystem() const { return m_asyncTaskSystem.get(); }
    ITimers* timers() const { return m_timers.get(); }
    ImageSystem* imageSystem() const { return m_imageSystem.get(); }
    IMediaSystem* mediaSystem() const { return m_mediaSystem.get(); }
    ITouchSystem* touchSystem() const { return m_touchSystem.get(); }
    ITextInput* textInput() const { return m_textInput.get(); }
    IDomParser* domParser() const { return m_domParser.get(); }
    INetwork* network() const { return m_network.get(); }
    ICoreObject* coreObject() const { return m_coreObject.get(); }
    // Set by the script engine's init.
    void setCoreObject(std::shared_ptr<ICoreObject> object) { m_coreObject = std::move(object); }
    IImageCache* imageCache() const { return m_imageCache.get(); }
    IGLContext* glContext() const { return m_glContext.get(); }
    ISplash* splash() const { return m_splash.get(); }
    IScriptEngine* scriptEngine() const { return m_scriptEngine.get(); }
    ICanvasElement* mainCanvas() const { return m_mainCanvas.get(); }

protected:
    // Systems of the libraries above; null means absent.
    virtual std::unique_ptr<ITimers> makeTimers() { return nullptr; }
    virtual std::unique_ptr<IMediaSystem> makeMediaSystem() { return nullptr; }
    virtual std::unique_ptr<ITouchSystem> makeTouchSystem();
    // The parser takes the host; without a parser the host is dropped.
    virtual std::shared_ptr<IDomParser> makeDomParser(std::unique_ptr<DomParserHost>) { return nullptr; }
    virtual std::unique_ptr<INetwork> makeNetwork() { return nullptr; }
    virtual std::unique_ptr<IImageCache> makeImageCache() { return nullptr; }
    virtual std::unique_ptr<ISplash> makeSplash() { return nullptr; }
    virtual std::shared_ptr<IShared2dContext> makeShared2dContext() { return nullptr; }

    // Services of the libraries above that start and stop call.
    virtual void resetDrawCallCounters() { }
    virtual void destroyNativeRenderer() { }
    virtual void clearFontCaches() { }
    virtual void dismissAlerts() { }
    virtual void closeAllDatabases() { }
    virtual void releaseWebStorage() { }
    // Writes what localStorage holds back to its store: at the end of every frame and at pause.
    virtual void flushWebStorage() { }
    virtual void updateFpsBoard() { }
    // Creates the game file system's directories (run modes 1 and 2).
    virtual void initFileSystem();

    // The platform context makes these before the base start.
    void setScriptEngine(std::unique_ptr<IScriptEngine> engine) { m_scriptEngine = std::move(engine); }
    void setTextInput(std::shared_ptr<ITextInput> input) { m_textInput = std::move(input); }
    void setGLContext(std::unique_ptr<IGLContext> context) { m_glContext = std::move(context); }
    void setDebug(bool debug) { m_debug = debug; }

private:
    // True once the engine ended the page for its memory; the runtime then stops running.
    bool endedByMemoryLimit();

    // What a 2D main canvas handed to the screen: its texture at a picture version, and the
    // display metrics that place it. While all of it holds, the screen already shows it.
    struct ScreenPicture {
        std::uint32_t texture = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::uint64_t version = 0;
        std::int32_t screenWidth = 0;
        std::int32_t screenHeight = 0;
        std::int32_t designWidth = 0;
        std::int32_t designHeight = 0;
        float scaleX = 0;
        float scaleY = 0;
        float offsetX = 0;
        float offsetY = 0;
        bool operator==(const ScreenPicture&) const = default;
    };
    static ScreenPicture screenPictureOf(const ICanvasContext& context);

    RuntimeOptions m_options;
    // Held by interface until the bound-object references arrive; the shared ones are those
    // other objects may also hold (text input, document parser, ostrel_native, main canvas,
    // shared 2D context).
    std::unique_ptr<AsyncTaskSystem> m_asyncTaskSystem;
    std::unique_ptr<ITimers> m_timers;
    std::unique_ptr<ImageSystem> m_imageSystem;
    std::unique_ptr<IMediaSystem> m_mediaSystem;
    std::unique_ptr<ITouchSystem> m_touchSystem;
    std::shared_ptr<ITextInput> m_textInput;
    std::shared_ptr<IDomParser> m_domParser;
    std::unique_ptr<INetwork> m_network;
    std::shared_ptr<ICoreObject> m_coreObject;
    std::unique_ptr<IImageCache> m_imageCache;
    std::unique_ptr<IGLContext> m_glContext;
    std::unique_ptr<ISplash> m_splash;
    std::uint32_t m_frameCount = 0;
    std::unique_ptr<IScriptEngine> m_scriptEngine;
    std::int32_t m_runMode = 0;
    std::shared_ptr<ICanvasElement> m_mainCanvas;
    std::optional<ScreenPicture> m_screenPicture;
    std::shared_ptr<IShared2dContext> m_shared2dContext;
    std::int32_t m_pauseCount = 0;
    bool m_running = false;
    bool m_reloadRequested = false;
    double m_frameTime = 0;
    FrameClock m_frameClock;
    FpsCounter m_nativeFpsCounter;
    FpsCounter m_scriptFpsCounter;
    Performance m_performance;
    bool m_useNativeRenderer = false;
    bool m_nativeRendererActive = false;
    bool m_debug = false;
    std::int32_t m_state = StateMade;
    RequestError m_loadError;
    std::uint64_t m_scriptMemoryLimit = 0;
};

} // namespace ostrel
