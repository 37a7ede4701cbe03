#include "runtime/ios/OstrelNativePlayer_ios.h"

#include "platform/app/Application.h"
#include "platform/app/Bundle.h"
#include "platform/app/Container.h"
#include "platform/gl/EglDisplay.h"
#include "platform/loop/RunLoop.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "runtime/core/AsyncTaskSystem.h"
#include "runtime/core/DisplayMetrics.h"
#include "runtime/core/ExternalInterface.h"
#include "runtime/core/FPSBoardIos.h"
#include "runtime/core/FileUtils.h"
#include "runtime/core/Log.h"
#include "runtime/core/Options.h"
#include "runtime/core/RuntimeOptions.h"
#include "runtime/core/SystemLog.h"
#include "runtime/core/TouchSystem.h"
#include "runtime/graphics/gl/GlStateShadow.h"
#include "runtime/graphics/gl/GraphicsMemory.h"
#include "runtime/ios/BuiltinScriptBundle.h"
#include "runtime/ios/MemoryUsageInfo.h"
#include "runtime/ios/OstrelEAGLView.h"
#include "runtime/ios/OstrelRTRootView.h"
#include "runtime/ios/OstrelRenderTicker.h"
#include "runtime/ios/iOSGLContext.h"
#include "runtime/ios/iOSNativeContext.h"
#include "runtime/script/BoundObject.h"
#include "runtime/script/DeferredReleaseList.h"
#include "runtime/web/loader/Archives.h"
#include "runtime/web/loader/EntryPageCallback.h"
#include "runtime/web/loader/NetworkStateListener.h"
#include "runtime/web/storage/WebStorage.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <optional>

namespace ostrel {

namespace {

std::shared_ptr<OstrelNativePlayer_ios> s_instance;

constexpr const char* kVersion = "1.1.2";
constexpr const char* kBuild = "24082931";

// What a frame spends releasing the objects the collector finalized, beyond the share of them it
// always releases: a quarter of a 60 Hz frame.
constexpr std::chrono::milliseconds kFinalizedReleaseBudget {4};

// The runtime's own "games" directory under root, with everything in it. Only a real
// directory goes: a link or a file of that name is not one the runtime made.
void removeGamesDirectory(const std::filesystem::path& root)
{
    std::error_code error;
    std::filesystem::path games = root / "games";
    if (std::filesystem::symlink_status(games, error).type() == std::filesystem::file_type::directory)
        std::filesystem::remove_all(games, error);
}

} // namespace

OstrelNativePlayer_ios::LaunchServices OstrelNativePlayer_ios::defaultLaunchServices()
{
    LaunchServices services;
    services.loadGamePackage = [](const RuntimeOptions& options) { OstrelNative::loadStartupPackage(options); };
    services.selectLocalStorage = [](iOSNativeContext& context) {
        WebStorage::init("", context.runMode(), context.options());
    };
    services.requestEntryPage = [](iOSNativeContext& context, const std::string& url, std::uint32_t timeoutMs) {
        loadEntryPage(&context, url, timeoutMs);
    };
    services.startDocumentParser = [](iOSNativeContext& context) {
        if (IDomParser* parser = context.domParser())
            parser->start();
    };
    services.loadPlugin = [](iOSNativeContext& context) {
        OstrelNative::loadPlugin(context.scriptEngine(), context.options().pluginPath);
    };
    return services;
}

OstrelNativePlayer_ios::LaunchServices& OstrelNativePlayer_ios::launchServices()
{
    static LaunchServices services = defaultLaunchServices();
    return services;
}

std::shared_ptr<OstrelNativePlayer_ios> OstrelNativePlayer_ios::getInstance()
{
    if (!s_instance) {
        s_instance.reset(new OstrelNativePlayer_ios());
        s_instance->init();
    }
    return s_instance;
}

std::string OstrelNativePlayer_ios::shaderCacheDirectory()
{
    std::optional<std::string> cachePath = RuntimeOptions::read().cachePath;
    std::string root = cachePath && !cachePath->empty() ? *cachePath : platform::Container::libraryDirectory();
    if (root.back() != '/')
        root += '/';
    return root + "shaders";
}

void OstrelNativePlayer_ios::cleanGameCache()
{
    removeGamesDirectory(platform::Container::libraryDirectory());
    // With "cachePath" the games live in its "games" directory; the rest of the host's
    // directory is the host's and stays.
    std::optional<std::string> cachePath = RuntimeOptions::read().cachePath;
    if (cachePath && !cachePath->empty())
        removeGamesDirectory(*cachePath);
}

std::string OstrelNativePlayer_ios::getRuntimeVersion(int kind)
{
    if (kind == 1)
        return kBuild;
    return kVersion;
}

OstrelNativePlayer_ios::OstrelNativePlayer_ios() = default;

OstrelNativePlayer_ios::~OstrelNativePlayer_ios()
{
    if (m_backgroundObserver)
        platform::NotificationCenter::defaultCenter().removeObserver(m_backgroundObserver);
}

void OstrelNativePlayer_ios::init()
{
    // Before the screen's GL context brings the display up, which is when the driver reads where
    // it keeps compiled shaders: kept with the runtime's other files, a game's second start
    // links its programs from there instead of compiling them on the main thread again.
    platform::EglDisplay::setShaderCacheDirectory(shaderCacheDirectory());
    enterEAGLContext();
    m_iOSNativeContext = makeNativeContext();
    exitEAGLContext();

    // The root view makes the GL view; its teardown reaches the GL view through this
    // holder, which the view's maker fills.
    auto glView = std::make_shared<std::weak_ptr<OstrelEAGLView>>();
    OstrelRTRootView::GLViewHooks hooks;
    hooks.make = [glView](const platform::Rect& frame) -> std::shared_ptr<platform::View> {
        std::shared_ptr<OstrelEAGLView> view = OstrelEAGLView::create(frame);
        *glView = view;
        return view;
    };
    hooks.destroy = [glView] {
        if (auto view = glView->lock())
            view->destroy();
    };
    hooks.hideTextInput = [glView] {
        std::shared_ptr<OstrelEAGLView> view = glView->lock();
        if (EAGLViewContext* context = view ? view->getCtx() : nullptr)
            context->hideTextInput();
    };
    m_rtRootView = OstrelRTRootView::create(std::move(hooks));
    m_rootView = m_rtRootView->containerView();
    m_eaglView = std::static_pointer_cast<OstrelEAGLView>(m_rtRootView->getGLView());
    m_eaglView->setCtx(m_iOSNativeContext.get());

    m_networkStateListener = std::make_shared<NetworkStateListener>();
    m_networkStateListener->start();
}

std::unique_ptr<iOSNativeContext> OstrelNativePlayer_ios::makeNativeContext()
{
    // Inside the EAGL scope: the context makes the screen's GL context.
    auto context = std::make_unique<iOSNativeContext>();
    context->setPlayer(shared_from_this());
    return context;
}

std::shared_ptr<platform::View> OstrelNativePlayer_ios::createNativeView(bool useNotch)
{
    m_rtRootView->setNotch(useNotch);
    return m_rtRootView;
}

void OstrelNativePlayer_ios::addOptions(const std::map<std::string, std::string>& options)
{
    for (const auto& [key, value] : options)
        optionValueRef(key) = value;
}

void OstrelNativePlayer_ios::start()
{
    if (!m_iOSNativeContext)
        return;
    auto& center = platform::NotificationCenter::defaultCenter();
    if (m_backgroundObserver)
        center.removeObserver(m_backgroundObserver);
    std::weak_ptr<OstrelNativePlayer_ios> weak = weak_from_this();
    m_backgroundObserver = center.addObserver(platform::Application::DidEnterBackgroundNotification, nullptr,
                                              [weak](const platform::Notification&) {
                                                  if (auto self = weak.lock())
                                                      self->onDidEnterBackground();
                                              });
    m_memoryUsageInfo = std::make_unique<MemoryUsageInfo>();
    m_clearScreenBuffer = true;
    m_presentPending = true;
    m_drawWorkAtPresent = 0;

    platform::Bundle& bundle = platform::Bundle::main();
    setOptionValue("app.name", bundle.bundleName());
    setOptionValue("app.id", bundle.bundleIdentifier());
    setOptionValue("app.verName", bundle.shortVersion());
    setOptionValue("app.verCode", bundle.bundleVersion());

    // Read once for this start; a reload reads them again, with the "Entry" it asked for.
    RuntimeOptions options = RuntimeOptions::read();
    enterEAGLContext();
    std::string pageUrl = applyStartOptions(options, platform::Container::libraryDirectory());
    m_eaglView->setCtx(m_iOSNativeContext.get());
    m_iOSNativeContext->setOptions(options);
    m_iOSNativeContext->start();
    if (AsyncTaskSystem* tasks = m_iOSNativeContext->asyncTaskSystem()) {
        // A request's answer runs on the next turn of the loop instead of waiting for the next
        // display refresh: a page that chains requests is not held to one per frame.
        tasks->setDrainRequest([weak] {
            platform::dispatchMain([weak] {
                if (auto self = weak.lock())
                    self->drainBetweenFrames();
            });
        });
    }
    platform::Rect frame = m_eaglView->frame();
    DisplayMetrics::setViewSize(frame.width(), frame.height(), m_eaglView->contentScaleFactor());
    launchRuntime(*m_iOSNativeContext, pageUrl);
    if (options.jsConsole && m_jsConsoleView)
        m_rtRootView->jsConsoleCreateButton(m_jsConsoleView);
    if (options.transparent)
        m_eaglView->setBackgroundColor({0, 0, 0, 0});
    exitEAGLContext();
}

std::string OstrelNativePlayer_ios::applyStartOptions(RuntimeOptions& options, const std::string& libraryPath)
{
    FileUtils::unmountAll();
    FileUtils::reset();
    FileUtils::setPackageKey(options.encKey);
    // Canvas storage, textures and decoded images of the game share one budget.
    std::int32_t graphicsMegabytes = options.graphicsMemoryBudgetMB;
    GraphicsMemory::setBudget(graphicsMegabytes > 0 ? static_cast<std::uint64_t>(graphicsMegabytes) << 20
                                                    : GraphicsMemory::kDefaultBudget);
    setCollectionBounds();

    std::string root = libraryPath;
    std::int32_t mode = options.runMode;
    if (options.cachePath)
        root = *options.cachePath;
    if (root.empty() || root.back() != '/')
        root += '/';
    if (mode == 0)
        root += "games";
    FileUtils::makeDirectories(root);
    FileUtils::setWorkDirectory(root);

    if (mode != 0) {
        if (launchServices().loadGamePackage)
            launchServices().loadGamePackage(options);
        if (mode == 2) {
            // The page reads "Entry" too.
            setOptionValue("Entry", kLocalPageUrl);
            options.entry = kLocalPageUrl;
            return kLocalPageUrl;
        }
    }
    return options.entry.value_or(std::string());
}

void OstrelNativePlayer_ios::launchRuntime(iOSNativeContext& context, const std::string& pageUrl)
{
    LaunchServices& services = launchServices();
    openLogFile(context.debug(), context.options().logToFile, FileUtils::getWorkDirectory());
    std::int32_t mode = context.runMode();
    if (mode == 1) {
        if (services.selectLocalStorage)
            services.selectLocalStorage(context);
    } else if (services.requestEntryPage) {
        std::int32_t timeout = context.options().loadingTimeout;
        services.requestEntryPage(context, pageUrl, timeout > 0 ? static_cast<std::uint32_t>(timeout) : 0);
    }
    nativeLog(LogLevel::Always, "OstrelRuntimeVersion:%s(%s%s) %s", kVersion, kBuild, "", "arm64");

    std::string text;
    std::array<std::string_view, BuiltinScriptBundle::Count> scripts;
    if (!BuiltinScriptBundle::inflate(text, scripts)) {
        // Without its start-up scripts no page can run; going on would only fail later and
        // less clearly.
        nativeLog(LogLevel::Error, "built-in scripts are damaged (%zu bytes, %zu expected): the runtime is not started",
                  BuiltinScriptBundle::compressedSize(), BuiltinScriptBundle::inflatedSize());
        return;
    }
    auto evaluate = [&](BuiltinScriptBundle::Script script) {
        IScriptEngine* engine = context.scriptEngine();
        if (!engine)
            return;
        engine->evaluateScript(std::string(scripts[script]), BuiltinScriptBundle::sourceUrl(script), 0);
        nativeLog(LogLevel::Info, "built-in script %s evaluated", BuiltinScriptBundle::name(script));
    };

    if (mode != 1) {
        evaluate(BuiltinScriptBundle::OXMLParser);
        evaluate(BuiltinScriptBundle::VodAder);
    }
    if (mode == 0) {
        if (services.startDocumentParser)
            services.startDocumentParser(context);
    } else {
        evaluate(BuiltinScriptBundle::DIRove);
        if (services.loadPlugin)
            services.loadPlugin(context);
        if (mode == 1) {
            if (ICoreObject* core = context.coreObject())
                core->callMethod("launch");
        } else if (services.startDocumentParser) {
            services.startDocumentParser(context);
        }
    }
    context.frameClock().reset();
    context.nativeFpsCounter().reset();
    context.scriptFpsCounter().reset();
}

const std::shared_ptr<OstrelRenderTicker>& OstrelNativePlayer_ios::getDirectorCaller()
{
    if (!m_renderTicker)
        m_renderTicker = OstrelRenderTicker::create();
    return m_renderTicker;
}

void OstrelNativePlayer_ios::startMainLoop()
{
    getDirectorCaller()->startMainLoop(shared_from_this());
}

void OstrelNativePlayer_ios::stopMainLoop()
{
    getDirectorCaller()->stopMainLoop();
}

void OstrelNativePlayer_ios::setAnimationInterval(double seconds)
{
    getDirectorCaller()->setAnimationInterval(seconds);
}

void OstrelNativePlayer_ios::setCollectionBounds()
{
    // A small budget still waits for a few canvases' worth before it collects.
    constexpr std::uint64_t kLeast = 1ull << 20;
    const std::uint64_t budget = GraphicsMemory::budget();
    m_collectionPacer.setBounds(std::max(budget / 32, kLeast), std::max(budget / 16, kLeast));
    // What was made before this start was told to the engine of an earlier one.
    m_heldReported = CollectionPacer::heldTotal();
    m_graphicsAfterFull = 0;
}

void OstrelNativePlayer_ios::collectWhenDue(iOSNativeContext& context)
{
    IScriptEngine* engine = context.scriptEngine();
    if (!engine)
        return;
    const std::uint64_t held = CollectionPacer::heldTotal();
    if (held > m_heldReported)
        engine->reportExtraMemory(held - m_heldReported);
    m_heldReported = held;
    if (!m_collectionPacer.due(CollectionPacer::madeTotal()))
        return;
    engine->collectYoung();
    drainFinalizedObjects();
    // Storage that outlived its young days (a canvas kept a while, then dropped) is found by
    // the engine's full collections in their own time; when it fills the budget before that,
    // memory is short, and one full collection now saves the next leases from refusal.
    const std::uint64_t budget = GraphicsMemory::budget();
    if (GraphicsMemory::inUse() > budget / 2 && GraphicsMemory::inUse() > m_graphicsAfterFull + budget / 16) {
        engine->garbageCollect();
        drainFinalizedObjects();
        m_graphicsAfterFull = GraphicsMemory::inUse();
    }
    m_graphicsAfterFull = std::min(m_graphicsAfterFull, GraphicsMemory::inUse());
    m_collectionPacer.collected(CollectionPacer::madeTotal(), GraphicsMemory::inUse());
}

void OstrelNativePlayer_ios::update(double timestamp)
{
    iOSNativeContext* context = m_iOSNativeContext.get();
    if (!context)
        return;
    // The phone lays views out before each display; here the frame does it, so a view
    // resized or reloaded since the last frame has its screen storage before drawing.
    if (m_rtRootView)
        m_rtRootView->layoutIfNeeded();

    enterEAGLContext();
    if (!context->running()) {
        exitEAGLContext();
        return;
    }
    collectWhenDue(*context);
    // Script objects the collector finalized since the last frame are released here, a few
    // milliseconds' worth a frame: a collection of the engine's own may find the elements of a
    // few hundred frames dead at once.
    drainFinalizedObjectsFor(kFinalizedReleaseBudget);
    iOSGLContext* root = context->rootGLContext();
    // Whatever this frame binds on the screen context, the next frame starts with the
    // framebuffer, viewport and scissor its record holds.
    std::optional<FramebufferRestorer> restorer;
    if (root) {
        root->makeCurrent();
        restorer.emplace(*root);
        // A picture owed to the screen and never shown (no swap followed) is drawn as it was
        // due, before this frame touches the screen.
        root->settleDrawingBuffer();
        // New storage holds nothing of ours: it is cleared and shown even if nothing draws.
        if (root->takeStorageChanged()) {
            m_clearScreenBuffer = true;
            m_presentPending = true;
            context->forgetScreenPicture();
        }
        if (m_clearScreenBuffer) {
            root->clearScreen();
            m_clearScreenBuffer = false;
        } else if (!root->presentsDrawingBuffer()) {
            // This frame's picture is drawn on the screen itself, which must start cleared.
            root->settleScreenClear();
        }
    }

    // The board's rate is real time; the frame's time is the display's, so that frames a
    // test steps are time it steps, however long the machine takes to run them.
    context->nativeFpsCounter().tick();
    double frameTime = context->frameClock().tick(timestamp);
    context->setFrameTime(frameTime);
    bool present = context->update(static_cast<float>(frameTime));
    if (present) {
        context->scriptFpsCounter().tick();
        // A frame that drew nothing presents nothing new: the screen keeps its picture, and
        // the storage behind it, cleared after the last present, needs no clear again. For an
        // idle page that saves the present, the clear and the driver's work behind both.
        bool drew = root
            && (m_presentPending || root->frameSubmitted() || root->stats().drawWork != m_drawWorkAtPresent);
        if (drew) {
            m_presentPending = false;
            root->swapBuffers();
            // The storage the screen moves on to is cleared now rather than at the next
            // frame, so drawing done between frames (answers drained early) is kept. After a
            // drawing-buffer picture, which covers the screen, the clear is owed instead: the
            // next such picture covers the storage too, and the clear would cost the software
            // rasteriser a pass over every pixel of its own.
            if (root->drawingBufferPresented()) {
                root->oweScreenClear();
            } else {
                root->clearScreen();
                // The screen shows another picture than the main canvas's last one.
                context->forgetScreenPicture();
            }
            m_drawWorkAtPresent = root->stats().drawWork;
        }
    }
    // The one place the flag is cleared: from here on it tells whether the next frame handed a
    // picture to the screen, counting from now. Answers drained between frames run script that
    // hands pictures over too (a WebGL context made then hands the screen its drawing buffer),
    // and such a picture is the next frame's: cleared at the frame's start, it was lost, and a
    // page that drew only then never reached running.
    if (root)
        root->clearFrameSubmitted();
    // Every frame that ran ages what script was handed, presented or not: a page whose screen
    // shows a still picture (a 2D screen canvas it does not draw on) while it makes and drops
    // canvases would otherwise keep every context it was handed protected for good.
    advanceScriptTick();

    bool low = m_memoryUsageInfo && m_memoryUsageInfo->lowMemory();
    // Once per low period: the state lasts many frames and says nothing new on each.
    if (low && m_memoryUsageInfo->takeLowPeriodStart())
        nativeLog(LogLevel::Warning, "getMemoryWarning");
    if (IImageCache* cache = context->imageCache())
        cache->setLowMemory(low);
    restorer.reset();
    exitEAGLContext();
}

void OstrelNativePlayer_ios::drainBetweenFrames()
{
    iOSNativeContext* context = m_iOSNativeContext.get();
    // Whatever stops frames (pause, an inactive application, a pending reload) holds the
    // answers back too; the next frame's drain takes them.
    if (!context || !context->running() || context->reloadRequested())
        return;
    if (!m_renderTicker || !m_renderTicker->isAppActive())
        return;
    AsyncTaskSystem* tasks = context->asyncTaskSystem();
    if (!tasks)
        return;
    enterEAGLContext();
    if (iOSGLContext* root = context->rootGLContext())
        root->makeCurrent();
    tasks->update(0);
    exitEAGLContext();
}

void OstrelNativePlayer_ios::pause()
{
    iOSNativeContext* context = m_iOSNativeContext.get();
    if (!context)
        return;
    std::int32_t count = context->pauseCount();
    context->setPauseCount(count + 1);
    if (count != 0)
        return;
    enterEAGLContext();
    context->pause();
    if (ISensors* sensors = context->sensors())
        sensors->pauseAll();
    exitEAGLContext();
}

void OstrelNativePlayer_ios::resume()
{
    iOSNativeContext* context = m_iOSNativeContext.get();
    if (!context || context->pauseCount() == 0)
        return;
    context->setPauseCount(context->pauseCount() - 1);
    if (context->pauseCount() != 0)
        return;
    enterEAGLContext();
    context->resume();
    if (ISensors* sensors = context->sensors())
        sensors->resumeAll();
    exitEAGLContext();
}

void OstrelNativePlayer_ios::stop(unsigned flag)
{
    if (!m_iOSNativeContext)
        return;
    enterEAGLContext();
    m_eaglView->setCtx(nullptr);
    m_iOSNativeContext->stop(flag != 0);
    exitEAGLContext();
}

void OstrelNativePlayer_ios::reload()
{
    // The old context holds the player; the player must outlive its deletion.
    std::shared_ptr<OstrelNativePlayer_ios> self = shared_from_this();
    enterEAGLContext();
    stop(0);
    stopMainLoop();
    if (m_iOSNativeContext) {
        if (iOSGLContext* root = m_iOSNativeContext->rootGLContext())
            root->swapBuffers();
        m_iOSNativeContext.reset();
    }
    m_iOSNativeContext = makeNativeContext();
    // The new screen context's renderbuffers get their storage from the next layout.
    m_eaglView->setNeedsLayout();
    start();
    startMainLoop();
    exitEAGLContext();
}

void OstrelNativePlayer_ios::destroy()
{
    std::shared_ptr<OstrelNativePlayer_ios> self = shared_from_this();
    enterEAGLContext();
    ExternalInterface::reset();
    if (m_backgroundObserver) {
        platform::NotificationCenter::defaultCenter().removeObserver(m_backgroundObserver);
        m_backgroundObserver = 0;
    }
    if (m_iOSNativeContext) {
        stop(1);
        stopMainLoop();
        if (iOSGLContext* root = m_iOSNativeContext->rootGLContext())
            root->swapBuffers();
        m_rtRootView->destroy();
        m_iOSNativeContext.reset();
    }
    m_networkStateListener.reset();
    FPSBoardIos::destroy();
    if (m_renderTicker) {
        m_renderTicker->stopMainLoop();
        m_renderTicker.reset();
    }
    if (s_instance.get() == this)
        s_instance.reset();
    exitEAGLContext();
}

void OstrelNativePlayer_ios::setRuntimeInterface(const std::string& name, std::function<void(const std::string&)> block)
{
    ExternalInterface::registerHandler(name, std::move(block));
}

void OstrelNativePlayer_ios::callOstrelInterface(const std::string& name, const std::string& value)
{
    ExternalInterface::callJSAsync(name, value, m_iOSNativeContext.get());
}

void OstrelNativePlayer_ios::setFPSBoardEnable(bool enabled)
{
    // The options of the running start; none before the first.
    m_rtRootView->setFPSBoardEnable(enabled, m_iOSNativeContext ? m_iOSNativeContext->options() : RuntimeOptions {});
}

void OstrelNativePlayer_ios::setLogLevel(std::int32_t level)
{
    ostrel::setLogLevel(level);
}

std::string OstrelNativePlayer_ios::getNetworkStatus() const
{
    if (!m_networkStateListener)
        return {};
    switch (m_networkStateListener->getNetworkStatus()) {
    case NetworkStateListener::NotReachable:
        return "NotReachable";
    case NetworkStateListener::ReachableViaWWAN:
        return "ReachableViaWWAN";
    case NetworkStateListener::ReachableViaWiFi:
        return "ReachableViaWiFi";
    default:
        return "Error";
    }
}

void OstrelNativePlayer_ios::setNetworkStatusChangeCallback(std::function<void()> callback)
{
    if (!m_networkStateListener || !callback)
        return;
    m_networkStateListener->setStatusChangeCallback([callback = std::move(callback)](std::int64_t) { callback(); });
}

void OstrelNativePlayer_ios::offsetForKeyBoard(double top, bool keyboardVisible)
{
    m_rtRootView->offsetForKeyBoard(top, keyboardVisible);
}

void OstrelNativePlayer_ios::onDidEnterBackground()
{
    if (!m_iOSNativeContext)
        return;
    TouchSystem* touches = m_iOSNativeContext->touchSystem();
    if (!touches)
        return;
    enterEAGLContext();
    touches->cancelAll();
    exitEAGLContext();
}

void OstrelNativePlayer_ios::setJSConsoleView(const std::shared_ptr<platform::View>& view)
{
    m_jsConsoleView = view;
    ostrel::setJSConsoleView(view.get());
}

void OstrelNativePlayer_ios::addJSConsoleLog(const std::string& text)
{
    if (!m_jsConsoleView)
        return;
    platform::NotificationCenter::defaultCenter().post("OstrelJSConsoleEvent", m_jsConsoleView.get(),
                                                       {{"op", "addLog"}, {"value", text}});
}

void OstrelNativePlayer_ios::addChildView(const std::shared_ptr<platform::View>& view)
{
    m_rtRootView->addChildView(view);
}

void OstrelNativePlayer_ios::enterEAGLContext()
{
    if (m_eaglDepth++ == 0)
        m_eaglContextScope.enterNativeContext();
}

void OstrelNativePlayer_ios::exitEAGLContext()
{
    if (m_eaglDepth > 0 && --m_eaglDepth == 0)
        m_eaglContextScope.exitNativeContext();
}

double OstrelNativePlayer_ios::getContentScaleFactor() const
{
    return m_eaglView ? m_eaglView->contentScaleFactor() : 1.0;
}

std::shared_ptr<platform::ViewController> OstrelNativePlayer_ios::getViewController() const
{
    std::shared_ptr<platform::Window> window = m_eaglView ? m_eaglView->window() : nullptr;
    return window ? window->rootViewController() : nullptr;
}

} // namespace ostrel
