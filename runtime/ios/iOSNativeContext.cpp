#include "runtime/ios/iOSNativeContext.h"

#include "platform/app/Container.h"
#include "platform/device/Device.h"
#include "platform/loop/SerialQueue.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "runtime/core/FPSBoardIos.h"
#include "runtime/core/FileUtils.h"
#include "runtime/core/Log.h"
#include "runtime/core/PlatformUtils.h"
#include "runtime/core/TouchSystem.h"
#include "runtime/graphics/canvas/Shared2dContext.h"
#include "runtime/ios/OstrelNativePlayer_ios.h"
#include "runtime/ios/iOSGLContext.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/Timers.h"
#include "runtime/web/dom/DomParser.h"
#include "runtime/web/storage/IndexedDB.h"
#include "runtime/web/NativeApi.h"
#include "runtime/web/dom/Node.h"
#include "runtime/web/loader/Network.h"
#include "runtime/web/websocket/WebSocket.h"
#include "runtime/web/storage/WebStorage.h"
#include "runtime/graphics/gl/GraphicsState.h"
#include "runtime/graphics/image/ImageCache.h"
#include "runtime/graphics/OstrelSplash.h"
#include "runtime/nr/NativeRenderer.h"

namespace ostrel {

namespace {

// The script classes and ostrel_native functions of the web library go into the engine's
// process-wide tables before its init reads them. Registering again puts the same entries back,
// so a test that emptied a table between two starts gets them back too.
void registerWebLibrary()
{
    registerDomParserInstaller();
    registerDomClasses();
    registerIndexedDBInstaller();
    registerWebSocketInstaller();
    WebStorage::bindScriptFunctions();
    installNativeApi();
    // WebSocket clients report on this context's "com.ostrel.jsthread" queue.
    WebSocket::setDelegateQueueSource([](NativeContext& context) -> platform::SerialQueue* {
        auto* platformContext = dynamic_cast<iOSNativeContext*>(&context);
        return platformContext ? platformContext->scriptQueue() : nullptr;
    });
    // The page's setFrameRate reaches the player that runs the current context.
    setAnimationIntervalSink([](double seconds) {
        auto* context = dynamic_cast<iOSNativeContext*>(NativeContext::current());
        if (context && context->player())
            context->player()->setAnimationInterval(seconds);
    });
}

} // namespace

iOSNativeContext::iOSNativeContext()
{
    // Until the graphics library installs its own, a presented frame still moves the running
    // draw-call count to the one the FPS board shows.
    GLContextServices& services = GLContextServices::shared();
    if (!services.finishFrameDrawCalls) {
        services.finishFrameDrawCalls = [] {
            lastFrameDrawCallCount = drawCallCount;
            drawCallCount = 0;
        };
    }
    setGLContext(std::make_unique<iOSGLContext>());
}

iOSNativeContext::~iOSNativeContext()
{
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

    registerWebLibrary();
    setScriptEngine(makeScriptEngine());
    m_scriptQueue = std::make_unique<platform::SerialQueue>("com.ostrel.jsthread");
    setTextInput(makeTextInput());
    NativeContext::start();
    m_sensors = makeSensors();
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
        view->setFrame({ (w - width) / 2, 0, width, h });
    } else {
        float height = w * w / h;
        view->setFrame({ 0, (h - height) / 2, w, height });
    }
}

std::unique_ptr<IScriptEngine> iOSNativeContext::makeScriptEngine()
{
    return std::make_unique<ScriptEngine>(this);
}

std::unique_ptr<ITimers> iOSNativeContext::makeTimers()
{
    return std::make_unique<Timers>();
}

std::shared_ptr<IDomParser> iOSNativeContext::makeDomParser(std::unique_ptr<DomParserHost> host)
{
    return DomParser::create(std::move(host));
}

std::unique_ptr<INetwork> iOSNativeContext::makeNetwork()
{
    return std::make_unique<Network>(this);
}

void iOSNativeContext::closeAllDatabases()
{
    ostrel::closeAllDatabases();
}

void iOSNativeContext::releaseWebStorage()
{
    WebStorage::release();
}

std::shared_ptr<IShared2dContext> iOSNativeContext::makeShared2dContext()
{
    iOSGLContext* root = rootGLContext();
    if (!root)
        return nullptr;
    // Script may hold the context too: the last reference, not the pointer, ends it.
    return std::shared_ptr<IShared2dContext>(new Shared2dContext(std::make_unique<GLContext>(root, GLContext::KindShared2d)),
        [](Shared2dContext* context) { context->release(); });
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

void iOSNativeContext::hideTextInputForTouch()
{
    // The native text input belongs to the text-input library; until it is attached there is
    // no box to hide.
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
    return std::make_unique<ImageCache>();
}

std::unique_ptr<ISplash> iOSNativeContext::makeSplash()
{
    return std::make_unique<OstrelSplash>();
}

void iOSNativeContext::resetDrawCallCounters()
{
    drawCallCount = 0;
    lastFrameDrawCallCount = 0;
}

void iOSNativeContext::destroyNativeRenderer()
{
    destroyRenderer();
}

void iOSNativeContext::updateFpsBoard()
{
    FPSBoardIos::update(debug(), nativeFpsCounter(), scriptFpsCounter(), lastFrameDrawCallCount, frameTime());
}

void iOSNativeContext::clearFontCaches()
{
    ostrel::clearFontCaches();
}

} // namespace ostrel
