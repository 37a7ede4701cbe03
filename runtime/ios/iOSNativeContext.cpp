#include "runtime/ios/iOSNativeContext.h"

#include "platform/app/Container.h"
#include "platform/device/Device.h"
#include "platform/loop/SerialQueue.h"
#include "platform/ui/AlertQueue.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "runtime/core/DomParserHost.h"
#include "runtime/core/FPSBoardIos.h"
#include "runtime/core/FileUtils.h"
#include "runtime/core/Log.h"
#include "runtime/core/PlatformUtils.h"
#include "runtime/core/TouchSystem.h"
#include "runtime/core/sensors/Sensors.h"
#include "runtime/graphics/GraphicsLibrary.h"
#include "runtime/graphics/canvas/Shared2dContext.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GraphicsMemory.h"
#include "runtime/ios/OstrelNativePlayer_ios.h"
#include "runtime/ios/alerts/AlertBinding.h"
#include "runtime/ios/iOSGLContext.h"
#include "runtime/ios/input/InputBoxImp.h"
#include "runtime/ios/sensors/SensorsBinding.h"
#include "runtime/nr/NativeRendererLibrary.h"
#include "runtime/script/BoundObject.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/Timers.h"
#include "runtime/web/WebLibrary.h"
#include "runtime/web/input/TextInput.h"

namespace ostrel {

iOSNativeContext::iOSNativeContext()
    : m_web(std::make_unique<WebLibrary>(*this))
    , m_graphics(std::make_unique<GraphicsLibrary>())
    , m_nativeRenderer(std::make_unique<NativeRendererLibrary>(*this))
{
    m_web->setCanvasContextFactory(m_graphics->canvasContextFactory(*this));
    m_web->setPngDataUrlEncoder(m_graphics->pngDataUrlEncoder());
    m_nativeRenderer->setGraphics(m_graphics.get());
    // The page's setFrameRate reaches the player that runs this context.
    m_web->setAnimationIntervalSink([this](double seconds) {
        if (m_player)
            m_player->setAnimationInterval(seconds);
    });
    setGLContext(std::make_unique<iOSGLContext>(m_graphics->glServices()));
}

iOSNativeContext::~iOSNativeContext()
{
    GraphicsMemory::clearReclaimer(this);
    m_sensors.reset();
    m_scriptQueue.reset();
    m_player.reset();
}

void iOSNativeContext::start()
{
    // A directory dropped into Documents switches on debug logging and a work directory the
    // user can reach; a shipped build must not be switchable that way.
    std::string documents = platform::Container::documentsDirectory();
    if (platform::Device::isDevelopmentBuild() && FileUtils::isDirectory(documents + "/ostrel_internal")) {
        setDebug(true);
        setLogLevel(static_cast<std::int32_t>(LogLevel::Debug));
        FileUtils::setWorkDirectory(documents + "/games");
        nativeLog(LogLevel::Warning, "debug mode : true");
    }

    std::unique_ptr<IScriptEngine> engine = makeScriptEngine();
    if (auto* scriptEngine = dynamic_cast<ScriptEngine*>(engine.get())) {
        m_web->registerScript(scriptEngine->registry());
        m_graphics->registerScript(scriptEngine->registry(), [this] { return getResourceLocator(); });
        m_nativeRenderer->registerScript(scriptEngine->registry());
        registerAlertScript(scriptEngine->registry());
        registerSensorsScript(scriptEngine->registry(), [this] { return dynamic_cast<Sensors*>(m_sensors.get()); });
    }
    setScriptEngine(std::move(engine));
    // The queue outlives contexts; its dialogs are shown from the controller of the player that
    // runs this one. Held weakly, so a queue outliving the player waits instead of making a new
    // player the way the player's getInstance would.
    platform::AlertQueue::shared().setPresenterSource(
        [player = std::weak_ptr<OstrelNativePlayer_ios>(m_player)]() -> std::shared_ptr<platform::ViewController> {
            std::shared_ptr<OstrelNativePlayer_ios> live = player.lock();
            return live ? live->getViewController() : nullptr;
        });
    m_scriptQueue = std::make_unique<platform::SerialQueue>("com.ostrel.jsthread");
    setTextInput(makeTextInput());
    NativeContext::start();
    m_sensors = makeSensors();
    GraphicsMemory::setReclaimer(this, {[this] { reclaimGraphicsMemory(); }, [this] { return frameCount(); }});
}

void iOSNativeContext::reclaimGraphicsMemory()
{
    IScriptEngine* engine = scriptEngine();
    if (!engine || !running())
        return;
    // Freeing a canvas or a WebGL context makes its GL context current; the caller goes on in
    // the one it had.
    GLContext::CurrentKeeper keep;
    engine->garbageCollect();
    // Finalizers only queue their objects: what the collection found is released now, not at
    // the next frame's start, so the caller's second ask finds the memory free.
    drainFinalizedObjects();
}

void iOSNativeContext::fitViewToScreen(std::int32_t, std::int32_t)
{
    std::shared_ptr<platform::ViewController> controller = hostViewController();
    std::shared_ptr<platform::View> view = controller ? controller->view() : nullptr;
    if (!view)
        return;
    platform::Rect bounds = platform::Screen::main().bounds();
    float w = static_cast<float>(bounds.width());
    float h = static_cast<float>(bounds.height());
    if (!(w > 0) || !(h > 0))
        return;
    if (w >= h) {
        float width = h * h / w;
        view->setFrame({(w - width) / 2, 0, width, h});
    } else {
        float height = w * w / h;
        view->setFrame({0, (h - height) / 2, w, height});
    }
}

std::unique_ptr<ISensors> iOSNativeContext::makeSensors()
{
    return std::make_unique<Sensors>(this);
}

std::unique_ptr<IScriptEngine> iOSNativeContext::makeScriptEngine()
{
    auto engine = std::make_unique<ScriptEngine>(this);
    std::int32_t megabytes = options().scriptMemoryLimitMB;
    std::uint64_t limit = megabytes > 0 ? static_cast<std::uint64_t>(megabytes) << 20
                                        : ScriptMemoryLimit::defaultLimit(platform::Device::physicalMemory());
    // Canvas storage, textures and decoded images have their own budget: the page's memory
    // is what the process holds besides them.
    engine->memoryLimit().set(limit, [] {
        return ScriptMemoryLimit::Use {platform::Device::residentMemory(), GraphicsMemory::inUse()};
    });
    return engine;
}

std::unique_ptr<ITimers> iOSNativeContext::makeTimers()
{
    auto timers = std::make_unique<Timers>();
    // The engine was made before the timers and goes before them at stop.
    if (auto* engine = dynamic_cast<ScriptEngine*>(scriptEngine()))
        timers->registerScriptFunctions(engine->registry());
    return timers;
}

std::shared_ptr<IDomParser> iOSNativeContext::makeDomParser(std::unique_ptr<DomParserHost> host)
{
    return m_web->makeDomParser(std::move(host));
}

std::unique_ptr<IMediaSystem> iOSNativeContext::makeMediaSystem()
{
    return m_web->makeMediaSystem();
}

std::unique_ptr<INetwork> iOSNativeContext::makeNetwork()
{
    return m_web->makeNetwork();
}

void iOSNativeContext::closeAllDatabases()
{
    m_web->closeAllDatabases();
}

void iOSNativeContext::releaseWebStorage()
{
    m_web->releaseWebStorage();
}

void iOSNativeContext::flushWebStorage()
{
    if (m_web)
        m_web->flushWebStorage();
}

std::shared_ptr<IShared2dContext> iOSNativeContext::makeShared2dContext()
{
    return m_graphics->makeShared2dContext(rootGLContext());
}

void iOSNativeContext::enterEAGLContext()
{
    if (m_player)
        m_player->enterEAGLContext();
}

void iOSNativeContext::exitEAGLContext()
{
    if (m_player)
        m_player->exitEAGLContext();
}

iOSGLContext* iOSNativeContext::rootGLContext()
{
    return static_cast<iOSGLContext*>(glContext());
}

TouchSystem* iOSNativeContext::touchSystem()
{
    return dynamic_cast<TouchSystem*>(NativeContext::touchSystem());
}

std::shared_ptr<ITextInput> iOSNativeContext::makeTextInput()
{
    // Held weakly: the player owns this context, and the controls ask for it when they act.
    std::weak_ptr<OstrelNativePlayer_ios> player = m_player;
    InputBoxImp::PlayerServices services;
    services.rootView = [player]() -> std::shared_ptr<platform::View> {
        std::shared_ptr<OstrelNativePlayer_ios> live = player.lock();
        return live ? live->rootView() : nullptr;
    };
    services.hooks.contentScaleFactor = [player] {
        std::shared_ptr<OstrelNativePlayer_ios> live = player.lock();
        return live ? live->getContentScaleFactor() : 1.0;
    };
    services.hooks.offsetForKeyBoard = [player](double offset, bool keyboardVisible) {
        if (std::shared_ptr<OstrelNativePlayer_ios> live = player.lock())
            live->offsetForKeyBoard(offset, keyboardVisible);
    };
    return InputBoxImp::make(std::move(services));
}

void iOSNativeContext::hideTextInputForTouch()
{
    // A touch on the game ends typing into an edit box; the keyboard bar stays, as the
    // mini-game layer expects of it.
    auto* input = dynamic_cast<TextInput*>(textInput());
    if (input && input->currentKind() != 3)
        input->hide();
}

void iOSNativeContext::hideTextInput()
{
    if (auto* input = dynamic_cast<TextInput*>(textInput()))
        input->hide();
}

void iOSNativeContext::onResize(std::int32_t width, std::int32_t height)
{
    if (ICoreObject* core = coreObject())
        core->callNumbersMethod("onResize", width, height);
}

std::shared_ptr<platform::ViewController> iOSNativeContext::hostViewController()
{
    // The host's controller is the one whose window shows the player's GL view, which need
    // not be the application's first window. A context made without a player (tests, tools)
    // falls back to the first window.
    if (m_player)
        return m_player->getViewController();
    std::shared_ptr<platform::Window> window = getFirstWindow();
    return window ? window->rootViewController() : nullptr;
}

std::unique_ptr<IImageCache> iOSNativeContext::makeImageCache()
{
    return m_graphics->makeImageCache(rootGLContext());
}

std::unique_ptr<ISplash> iOSNativeContext::makeSplash()
{
    return m_graphics->makeSplash(options().logo);
}

void iOSNativeContext::resetDrawCallCounters()
{
    if (iOSGLContext* root = rootGLContext())
        root->stats().reset();
}

void iOSNativeContext::destroyNativeRenderer()
{
    m_nativeRenderer->destroyRenderer();
}

void iOSNativeContext::updateFpsBoard()
{
    iOSGLContext* root = rootGLContext();
    FPSBoardIos::update(debug(), nativeFpsCounter(), scriptFpsCounter(), root ? root->stats().lastFrameDrawCalls : 0,
                        frameTime());
}

void iOSNativeContext::dismissAlerts()
{
    platform::AlertQueue::shared().dismissAll();
}

void iOSNativeContext::clearFontCaches()
{
    m_graphics->clearFontCaches();
}

} // namespace ostrel
