/*
 * Gives a host one object to drive the shared player with: start options and views go in first,
 * then one start, then pause, resume and script calls. Text options and the config gather in the
 * facade until startGame merges them and hands them to the player, while views and callbacks go to
 * the player at once. Each call that needs the player checks for it, so after destroy they do
 * nothing or answer empty.
 */
#include "runtime/ios/OstrelNativeIOS.h"

#include "platform/app/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "runtime/core/Options.h"
#include "runtime/ios/OstrelNativePlayer_ios.h"

#include <cinttypes>
#include <cstdio>

namespace ostrel {

std::shared_ptr<OstrelNativeIOS> OstrelNativeIOS::create()
{
    std::shared_ptr<OstrelNativeIOS> facade(new OstrelNativeIOS());
    facade->m_player = OstrelNativePlayer_ios::getInstance();
    return facade;
}

std::shared_ptr<platform::View> OstrelNativeIOS::createEAGLView()
{
    if (!m_player)
        return nullptr;
    // The cutout choice is read at this call; changing it in the config later has no effect until
    // a view is asked for again.
    return m_player->createNativeView(m_config.useCutout());
}

bool OstrelNativeIOS::initWithViewController(const std::shared_ptr<platform::ViewController>& controller)
{
    std::shared_ptr<platform::View> view = controller ? controller->view() : nullptr;
    std::shared_ptr<platform::Window> window = view ? view->window() : nullptr;
    // A controller whose view is in no window yet falls back to the application's first window.
    if (!window) {
        std::vector<std::shared_ptr<platform::Window>> windows = platform::Application::shared().windows();
        if (!windows.empty())
            window = windows.front();
    }
    // Only a window made here is kept in m_window; one that was found is used but not recorded.
    if (!window) {
        m_window = platform::Window::create(platform::Screen::main().bounds());
        m_window->setBackgroundColor({1, 1, 1, 0});
        m_window->setRootViewController(controller);
        m_window->makeKeyAndVisible();
    } else {
        // A root controller the host already installed stays in place.
        if (!window->rootViewController())
            window->setRootViewController(controller);
        if (!window->isKeyWindow())
            window->makeKeyAndVisible();
    }
    m_viewController = controller;
    if (m_player)
        m_player->initWithViewController(controller);
    return true;
}

std::string OstrelNativeIOS::getRuntimeVersion() const
{
    return OstrelNativePlayer_ios::getRuntimeVersion(0);
}

void OstrelNativeIOS::setOption(const std::string& value, const std::string& key)
{
    // startGame writes the config's value of this key last; a host that sets the option means it.
    if (key == "nativeGLBatch")
        m_config.setEnableGLBatch(optionTextIsTrue(value));
    // Only stored here: the player sees it when startGame copies the map.
    m_options[key] = value;
}

void OstrelNativeIOS::setOption(const std::shared_ptr<platform::View>& view, const std::string& key)
{
    if (!m_player)
        return;
    // Other keys are ignored. The console view has to come before startGame, since the player
    // makes its console button while starting.
    if (key == "jsConsole.view")
        m_player->setJSConsoleView(view);
    else if (key == "view.childView")
        m_player->addChildView(view);
}

void OstrelNativeIOS::startGame(const std::string& url)
{
    if (m_gameStarted)
        return;
    char fpsLogTime[16];
    std::snprintf(fpsLogTime, sizeof fpsLogTime, "%d", m_config.fpsLogTime());
    char loadingTimeout[32];
    // The config counts seconds, the runtime milliseconds: 30 becomes "30000".
    std::snprintf(loadingTimeout, sizeof loadingTimeout, "%" PRIu64, m_config.loadingTimeout() * 1000);

    // The facade's own keys are written last: a host's "Entry" never wins over the URL.
    std::map<std::string, std::string> options = m_options;
    options["Entry"] = url;
    options["fps.logTime"] = fpsLogTime;
    options["nativeRender"] = std::string(m_config.disableNativeRender() ? "NO" : "YES");
    options["nativeGLBatch"] = std::string(m_config.enableGLBatch() ? "YES" : "NO");
    options["loadingTimeout"] = loadingTimeout;
    options["preloadPath"] = m_config.preloadPath();
    options["transparent"] = std::string(m_config.transparentGameView() ? "1" : "0");

    if (m_player) {
        // Options go in first because both the cache cleaning and the start read "cachePath" from
        // them. Cleaning precedes the start, which may create the "games" directory it removes.
        m_player->addOptions(options);
        if (m_config.clearCache())
            OstrelNativePlayer_ios::cleanGameCache();
        m_player->start();
        // Follows start, which gives the native context the options the board is handed.
        m_player->setFPSBoardEnable(m_config.showFPS());
        m_player->startMainLoop();
    }
    m_gameStarted = true;
}

void OstrelNativeIOS::pause()
{
    // The player counts pauses: after two, only the second resume runs the game again.
    if (m_gameStarted && m_player)
        m_player->pause();
}

void OstrelNativeIOS::resume()
{
    if (m_gameStarted && m_player)
        m_player->resume();
}

void OstrelNativeIOS::setExternalInterface(const std::string& name, HostBlock callback)
{
    if (m_player)
        m_player->setRuntimeInterface(name, std::move(callback));
}

void OstrelNativeIOS::callExternalInterface(const std::string& name, const std::string& value)
{
    if (m_gameStarted && m_player)
        m_player->callOstrelInterface(name, value);
}

void OstrelNativeIOS::setFPSBoardEnable(bool enabled)
{
    // Before startGame this doesn't last, as the start applies the config's showFPS.
    if (m_player)
        m_player->setFPSBoardEnable(enabled);
}

std::string OstrelNativeIOS::getNetworkState() const
{
    return m_player ? m_player->getNetworkStatus() : std::string();
}

void OstrelNativeIOS::setNetworkStatusChangeCallback(HostBlock block)
{
    // An empty block must be caught here; wrapped in the lambda below it would pass the player's
    // own check.
    if (!m_player || !block)
        return;
    // The callable keeps the facade: it answers with the facade's own state text.
    std::shared_ptr<OstrelNativeIOS> self = shared_from_this();
    m_player->setNetworkStatusChangeCallback([self, block = std::move(block)] { block(self->getNetworkState()); });
}

void OstrelNativeIOS::destroy()
{
    // Also lets go of the singleton, so the next create() gets a fresh player.
    if (m_player)
        m_player->destroy();
    m_player.reset();
}

} // namespace ostrel
