#include "runtime/core/NativeContext.h"

#include "runtime/core/AsyncTaskSystem.h"
#include "runtime/core/DisplayMetrics.h"
#include "runtime/core/ExternalInterface.h"
#include "runtime/core/FileSystem.h"
#include "runtime/core/ImageSystem.h"
#include "runtime/core/Log.h"
#include "runtime/core/NativeContextParserHost.h"
#include "runtime/core/Options.h"
#include "runtime/core/StorageQuota.h"
#include "runtime/core/TouchSystem.h"

#include <algorithm>

namespace ostrel {

NativeContext::NativeContext() = default;

NativeContext::~NativeContext()
{
    // The shared 2D context's GL context is a child of the screen's and must go first.
    m_shared2dContext.reset();
    m_glContext.reset();
    // A rotation request still queued must not reach a deleted context.
    if (DisplayMetrics::nativeContext() == this)
        DisplayMetrics::setNativeContext(nullptr);
    m_mainCanvas.reset();
    m_coreObject.reset();
    m_network.reset();
    m_domParser.reset();
    m_textInput.reset();
    m_touchSystem.reset();
    m_mediaSystem.reset();
    m_imageSystem.reset();
    m_asyncTaskSystem.reset();
}

void NativeContext::start()
{
    DisplayMetrics::reset();
    DisplayMetrics::setNativeContext(this);

    std::int32_t mode = m_options.runMode;
    if (mode == 1 || mode == 2) {
        m_runMode = mode;
        setState(StateStarting);
        initFileSystem();
    }

    // Each replaces an earlier one.
    m_asyncTaskSystem = std::make_unique<AsyncTaskSystem>(this);
    m_timers = makeTimers();
    m_imageSystem = std::make_unique<ImageSystem>(this);
    m_mediaSystem = makeMediaSystem();
    m_touchSystem = makeTouchSystem();
    m_domParser = makeDomParser(std::make_unique<NativeContextParserHost>(this));
    m_network = makeNetwork();

    m_asyncTaskSystem->start();
    if (m_timers)
        m_timers->start();
    m_imageSystem->start();
    if (m_mediaSystem)
        m_mediaSystem->start();
    if (m_touchSystem)
        m_touchSystem->start();
    if (m_textInput)
        m_textInput->create();
    if (m_network)
        m_network->start();

    m_imageCache = makeImageCache();
    m_running = true;
    resetDrawCallCounters();
    if (m_scriptEngine)
        m_scriptEngine->init();
    m_performance.start();
    m_splash = makeSplash();
}

std::unique_ptr<ITouchSystem> NativeContext::makeTouchSystem()
{
    return std::make_unique<TouchSystem>(this);
}

void NativeContext::initFileSystem()
{
    FileSystem::init();
    // The game's own files, in MiB; absent or not positive gives the default.
    std::int32_t quota = m_options.fileQuotaMB;
    StorageQuota::setLimit(quota > 0 ? static_cast<std::uint64_t>(quota) << 20 : 0);
}

void NativeContext::fitViewToScreen(std::int32_t, std::int32_t)
{
}

void NativeContext::stop(bool destroy)
{
    m_state = StateStopped;
    m_running = false;

    m_splash.reset();
    if (m_scriptEngine) {
        m_scriptEngine->release();
        m_scriptEngine.reset();
    }
    if (m_timers) {
        m_timers->clear();
        m_timers.reset();
    }
    if (m_network) {
        m_network->stop();
        m_network.reset();
    }
    if (m_domParser) {
        m_domParser->destroy();
        m_domParser.reset();
    }
    m_touchSystem.reset();
    m_mediaSystem.reset();
    m_textInput.reset();
    // Stops and joins the workers; queued main-thread tasks are dropped.
    m_asyncTaskSystem.reset();
    if (m_useNativeRenderer)
        destroyNativeRenderer();
    m_imageCache.reset();
    clearFontCaches();
    m_shared2dContext.reset();
    // Picture versions count afresh with the next shared 2D context.
    m_screenPicture.reset();
    closeLogFile();
    dismissAlerts();
    closeAllDatabases();
    releaseWebStorage();
    m_imageSystem.reset();
    if (destroy)
        clearOptions();
}

void NativeContext::pause()
{
    m_running = false;
    if (m_network)
        m_network->pause();
    if (m_mediaSystem)
        m_mediaSystem->pause();
    if (m_coreObject)
        m_coreObject->callMethod("onPause");
    if (m_splash)
        m_splash->onPause();
    // After the page's "blur", which often saves: a process in the background may be ended
    // without another frame or a stop.
    flushWebStorage();
}

void NativeContext::resume()
{
    m_running = true;
    if (m_network)
        m_network->resume();
    if (m_mediaSystem)
        m_mediaSystem->resume();
    if (m_coreObject)
        m_coreObject->callMethod("onResume");
    if (m_splash)
        m_splash->onResume();
    // The first frame after a resume starts a new measurement, so the pause never reaches the
    // timers as one huge step.
    m_frameClock.reset();
    m_nativeFpsCounter.reset();
    m_scriptFpsCounter.reset();
}

bool NativeContext::update(float dt)
{
    // The frame's localStorage writes reach the disk together, once, whichever way it ends.
    struct FlushAtFrameEnd {
        NativeContext& context;
        ~FlushAtFrameEnd() { context.flushWebStorage(); }
    } flushAtFrameEnd {*this};
    ++m_frameCount;
    if (endedByMemoryLimit())
        return false;
    if (m_touchSystem)
        m_touchSystem->update(dt);
    updateFpsBoard();
    if (m_scriptEngine)
        m_scriptEngine->tickPendingReject(true);
    if (m_running && m_reloadRequested)
        return true;
    if (m_asyncTaskSystem)
        m_asyncTaskSystem->update(dt);
    // A task of the drain may have paused or stopped the runtime.
    if (!m_running)
        return true;

    bool ticked = onTick();
    if (m_mediaSystem)
        m_mediaSystem->update(dt);
    if (m_timers)
        m_timers->update(dt);
    // What the frame's timers drew and the script layer still holds (the GL batch) goes out
    // before the canvas is shown.
    if (m_coreObject)
        m_coreObject->callMethod("onFrameEnd");
    if (endedByMemoryLimit())
        return false;
    // The splash draws over the screen: its frames hand the canvas over for it to draw on, and
    // the frame after its last one hands it over again to show the canvas alone.
    bool splashShowing = m_splash && m_splash->showing();
    if (splashShowing)
        forgetScreenPicture();
    renderMainCanvas();
    if (m_splash)
        m_splash->draw(m_glContext.get(), dt);
    if (splashShowing)
        forgetScreenPicture();

    if (m_state == StateStarting && m_glContext && m_glContext->frameSubmitted()) {
        setState(StateRunning);
        if (m_splash)
            m_splash->startFadeOut();
    }

    // In the running state a frame whose callbacks ran but handed nothing to the screen keeps
    // the previous picture.
    if (m_glContext && m_glContext->renderContext() && m_state == StateRunning)
        return m_glContext->frameSubmitted() || !ticked;
    return true;
}

bool NativeContext::scriptMemoryLimitReached() const
{
    return m_scriptMemoryLimit != 0 || (m_scriptEngine && m_scriptEngine->memoryLimitReached());
}

std::uint64_t NativeContext::scriptMemoryLimit() const
{
    if (m_scriptMemoryLimit || !scriptMemoryLimitReached())
        return m_scriptMemoryLimit;
    return std::max<std::uint64_t>(m_scriptEngine->memoryLimitBytes(), 1);
}

bool NativeContext::endedByMemoryLimit()
{
    if (m_scriptMemoryLimit)
        return true;
    if (!m_scriptEngine || !m_scriptEngine->memoryLimitReached())
        return false;
    // The engine said why in the log; the host reads the limit here to end the run.
    m_scriptMemoryLimit = std::max<std::uint64_t>(m_scriptEngine->memoryLimitBytes(), 1);
    m_running = false;
    return true;
}

void NativeContext::setState(std::int32_t state, const RequestError& error)
{
    m_state = state;
    switch (state) {
    case StateError:
        m_loadError = error;
        ExternalInterface::reportLoadError(error);
        break;
    case StateStarting:
        ExternalInterface::reportState("starting");
        break;
    case StateRunning:
        ExternalInterface::reportState("running");
        break;
    default:
        break;
    }
}

void NativeContext::requestReload(const std::string& url)
{
    m_reloadRequested = true;
    if (!url.empty())
        setOptionValue("Entry", url);
}

bool NativeContext::onTick()
{
    if (!m_coreObject)
        return true;
    return m_coreObject->callBoolMethod("onTick", m_performance.now());
}

void NativeContext::dispatchTouch(int type, int count, const std::int64_t* ids, const float* xs, const float* ys)
{
    if (m_scriptEngine)
        m_scriptEngine->onTouch(type, count, ids, xs, ys);
}

void NativeContext::enableConsole(bool enabled)
{
    if (m_scriptEngine)
        m_scriptEngine->enableConsole(enabled);
}

ResourceLocator* NativeContext::getResourceLocator()
{
    return m_network ? m_network->resourceLocator() : nullptr;
}

IShared2dContext* NativeContext::getShared2dContext()
{
    if (!m_shared2dContext)
        m_shared2dContext = makeShared2dContext();
    return m_shared2dContext.get();
}

void NativeContext::renderMainCanvas()
{
    if (m_mainCanvas) {
        if (!m_mainCanvas->isAddedToDocument())
            m_mainCanvas->onAddToDocument();
        ICanvasContext* rc = m_mainCanvas ? m_mainCanvas->renderingContext() : nullptr;
        if (!rc)
            return;
        // A WebGL context hands its colour texture to the screen itself, when it drew.
        rc->commit();
        if (rc->kind() == ICanvasContext::Kind2D && m_glContext) {
            // A 2D canvas is handed over when the screen does not show its picture yet: a frame
            // that changed neither the canvas nor its place presents nothing, and the screen
            // keeps its picture. Before the running state every frame hands it over, as every
            // frame is presented then.
            ScreenPicture picture = screenPictureOf(*rc);
            bool shown = m_state == StateRunning && m_glContext->renderContext() == rc && m_screenPicture == picture;
            m_glContext->setRenderContext(rc);
            if (!shown) {
                std::int32_t changed[4] = {0, 0, 0, 0};
                m_glContext->setDrawingBufferChange(rc->takeChangedArea(changed), changed);
                m_glContext->setDrawingBufferSource(rc->textureId(), true, rc->textureWidth(), rc->textureHeight());
                m_screenPicture = picture;
            }
        }
    }
    if (m_glContext)
        m_glContext->presentDrawingBuffer();
}

NativeContext::ScreenPicture NativeContext::screenPictureOf(const ICanvasContext& context)
{
    ScreenPicture picture;
    picture.texture = context.textureId();
    picture.width = context.textureWidth();
    picture.height = context.textureHeight();
    picture.version = context.pictureVersion();
    // What places the canvas on the screen (its CSS box, the screen's size and scale).
    picture.screenWidth = DisplayMetrics::getScreenWidth();
    picture.screenHeight = DisplayMetrics::getScreenHeight();
    picture.designWidth = DisplayMetrics::getDesignWidth();
    picture.designHeight = DisplayMetrics::getDesignHeight();
    picture.scaleX = DisplayMetrics::getScaleX();
    picture.scaleY = DisplayMetrics::getScaleY();
    picture.offsetX = DisplayMetrics::getOffsetX();
    picture.offsetY = DisplayMetrics::getOffsetY();
    return picture;
}

bool NativeContext::setMainCanvas(const std::shared_ptr<ICanvasElement>& canvas)
{
    bool hadNone = !m_mainCanvas;
    if (hadNone && canvas && !m_nativeRendererActive) {
        canvas->setMainMark(true);
        m_mainCanvas = canvas;
    }
    return hadNone;
}

void NativeContext::replaceMainCanvas(const std::shared_ptr<ICanvasElement>& canvas)
{
    if (canvas && m_mainCanvas.get() == canvas.get())
        return;
    if (m_mainCanvas)
        m_mainCanvas->setMainMark(false);
    m_mainCanvas = canvas;
    if (m_mainCanvas)
        m_mainCanvas->setMainMark(true);
}

} // namespace ostrel
