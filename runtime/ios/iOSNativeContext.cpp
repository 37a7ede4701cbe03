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
#include "runtime/graphics/GraphicsState.h"
#include "runtime/graphics/ImageCache.h"
#include "runtime/graphics/OstrelSplash.h"
#include "runtime/nr/NativeRenderer.h"

namespace ostrel {

iOSNativeContext::iOSNativeContext() = default;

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

std::shared_ptr<platform::ViewController> iOSNativeContext::hostViewController()
{
    // The player answers the root controller of the GL view's window; the game's one window
    // is the application's first.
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
