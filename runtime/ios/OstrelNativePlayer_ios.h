#pragma once

// The runtime's one player. It owns the native context and the views the game is
// drawn in, turns the host's calls into the start, pause, resume, reload, stop and
// destroy of the native context, runs the launch that evaluates the start-up
// scripts for the run mode, and runs one frame per display-link call. Every entry
// that touches the runtime brackets its work with the runtime's EAGL context.
// Main thread only.

#include "platform/app/NotificationCenter.h"
#include "runtime/core/CollectionPacer.h"
#include "runtime/ios/EAGLContextScope.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace ostrel::platform {
class View;
class ViewController;
}

namespace ostrel {

class MemoryUsageInfo;
class NetworkStateListener;
class OstrelEAGLView;
class OstrelRTRootView;
class OstrelRenderTicker;
class iOSGLContext;
class iOSNativeContext;
struct RuntimeOptions;

class OstrelNativePlayer_ios : public std::enable_shared_from_this<OstrelNativePlayer_ios> {
public:
    // The launch steps that belong to other parts of the runtime (page loading, storage,
    // packages, plugins), so tests can watch the order. An empty one is skipped.
    struct LaunchServices {
        // Run modes 1 and 2: loads the mini-game package named by "Entry".
        std::function<void(const RuntimeOptions&)> loadGamePackage;
        // Run mode 1: selects the localStorage backend with an empty game URL.
        std::function<void(iOSNativeContext&)> selectLocalStorage;
        // Other run modes: requests the game's page at the URL the player chose, with the
        // loading timeout in milliseconds (0: the network's default); it completes on a
        // later frame.
        std::function<void(iOSNativeContext&, const std::string& url, std::uint32_t timeoutMs)> requestEntryPage;
        std::function<void(iOSNativeContext&)> startDocumentParser;
        // Loads the plugin archive named by "wx.pluginPath".
        std::function<void(iOSNativeContext&)> loadPlugin;
    };
    static LaunchServices& launchServices();
    // Entry page, document parser, storage, start-up package and plugin of the web library.
    static LaunchServices defaultLaunchServices();

    // The page address run mode 2 writes into "Entry"; its relative resources resolve into
    // the mounted package.
    static constexpr const char* kLocalPageUrl = "http://game.ostrel.local/index.html";

    // Made on first use.
    static std::shared_ptr<OstrelNativePlayer_ios> getInstance();
    // The singleton goes with destroy.
    static void destroyInstance() { }
    // Removes the runtime's "games" directory under the Library directory and, when
    // "cachePath" is set, the one under it; nothing else of the host's. Errors are ignored.
    static void cleanGameCache();
    // Where the GL driver keeps the shaders it compiled: "shaders" under "cachePath" when the
    // option is set by the time the player is made, else under the Library directory.
    static std::string shaderCacheDirectory();
    // Kind 1: the build text; any other: the version text.
    static std::string getRuntimeVersion(int kind);

    ~OstrelNativePlayer_ios();

    void initWithViewController(const std::shared_ptr<platform::ViewController>& controller)
    {
        m_viewController = controller;
    }
    std::shared_ptr<platform::View> createNativeView(bool useNotch);
    void addOptions(const std::map<std::string, std::string>& options);
    void start();
    void startMainLoop();
    void stopMainLoop();
    void setAnimationInterval(double seconds);
    const std::shared_ptr<OstrelRenderTicker>& getDirectorCaller();
    // One frame, at the display link's timestamp (seconds): the frame time is how far it moved
    // since the frame before.
    void update(double timestamp);
    // Main-thread answers that arrived since the frame began, run between frames in the
    // frame's conditions (running, the runtime's GL context entered).
    void drainBetweenFrames();
    // Nested: only the first pause and the last resume act.
    void pause();
    void resume();
    // A non-zero flag also empties the runtime options.
    void stop(unsigned flag);
    void reload();
    void destroy();

    // The host entries of the page bridge.
    void setRuntimeInterface(const std::string& name, std::function<void(const std::string&)> block);
    void callOstrelInterface(const std::string& name, const std::string& value);

    void setFPSBoardEnable(bool enabled);
    void setLogLevel(std::int32_t level);
    // "NotReachable", "ReachableViaWWAN", "ReachableViaWiFi", "Error"; empty without a listener.
    std::string getNetworkStatus() const;
    void setNetworkStatusChangeCallback(std::function<void()> callback);
    void offsetForKeyBoard(double top, bool keyboardVisible);
    void onDidEnterBackground();
    void setJSConsoleView(const std::shared_ptr<platform::View>& view);
    void addJSConsoleLog(const std::string& text);
    void addChildView(const std::shared_ptr<platform::View>& view);

    iOSNativeContext* getContext() const { return m_iOSNativeContext.get(); }
    double getContentScaleFactor() const;
    std::shared_ptr<platform::ViewController> getViewController() const;
    // Nested pairs (reload runs stop and start inside its own) act only at the outermost,
    // so the host's context is the one restored at the end.
    void enterEAGLContext();
    void exitEAGLContext();

    const std::shared_ptr<platform::View>& rootView() const { return m_rootView; }
    const std::shared_ptr<OstrelRTRootView>& rtRootView() const { return m_rtRootView; }
    const std::shared_ptr<OstrelEAGLView>& eaglView() const { return m_eaglView; }
    MemoryUsageInfo* memoryUsageInfo() const { return m_memoryUsageInfo.get(); }
    NetworkStateListener* networkStateListener() const { return m_networkStateListener.get(); }
    bool clearScreenBuffer() const { return m_clearScreenBuffer; }

private:
    // Canvases, contexts, textures, images and sounds hold memory that the collector does not
    // see (their script objects are small), so a page that keeps dropping them would fill the
    // graphics budget, or the process, long before the collector ran; pages never ask for a
    // collection. Each frame the engine is told what was made since the last, and paces its own
    // collections by it; a full collection of a large script heap takes a whole frame or more,
    // so none runs here unless memory is short. What the engine found dropped is finalized only
    // once it sweeps, so once the pacer finds enough storage made since the last one, a
    // collection of the young objects (most of what pages drop, and as cheap as they are few)
    // runs and what it finalized is released.
    void collectWhenDue(iOSNativeContext& context);
    // The pacer's bounds follow the graphics budget: between two young collections a page may
    // make a thirty-second of it, or half of what survived, up to a sixteenth.
    void setCollectionBounds();
    OstrelNativePlayer_ios();
    void init();
    std::unique_ptr<iOSNativeContext> makeNativeContext();
    // Answers the URL of the game's page: the fixed local address in run mode 2 (where "Entry"
    // named the package; it becomes the "Entry" of the options and the table), else "Entry".
    std::string applyStartOptions(RuntimeOptions& options, const std::string& libraryPath);
    void launchRuntime(iOSNativeContext& context, const std::string& pageUrl);

    std::unique_ptr<iOSNativeContext> m_iOSNativeContext;
    std::shared_ptr<OstrelRTRootView> m_rtRootView;
    std::shared_ptr<OstrelEAGLView> m_eaglView;
    EAGLContextScope m_eaglContextScope;
    std::int32_t m_eaglDepth = 0;
    std::shared_ptr<platform::View> m_jsConsoleView;
    std::shared_ptr<NetworkStateListener> m_networkStateListener;
    std::unique_ptr<MemoryUsageInfo> m_memoryUsageInfo;
    std::shared_ptr<OstrelRenderTicker> m_renderTicker;
    bool m_clearScreenBuffer = false;
    // The screen must be presented at the next presenting frame even if nothing draws: the
    // first frame after a start, and new screen storage, show the cleared screen.
    bool m_presentPending = false;
    // The root context's drawWork when the screen was last presented: a frame that finds it
    // unchanged and handed nothing over has nothing new to show and keeps the picture.
    std::uint64_t m_drawWorkAtPresent = 0;
    // Bounded by setCollectionBounds at each start.
    CollectionPacer m_collectionPacer {1, 1};
    // CollectionPacer::heldTotal() when the engine was last told.
    std::uint64_t m_heldReported = 0;
    // The graphics budget in use after the last full collection, or less since.
    std::uint64_t m_graphicsAfterFull = 0;
    std::weak_ptr<platform::ViewController> m_viewController;
    std::shared_ptr<platform::View> m_rootView;
    platform::NotificationCenter::Token m_backgroundObserver = 0;
};

} // namespace ostrel
