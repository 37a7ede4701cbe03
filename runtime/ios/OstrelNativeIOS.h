#pragma once

// The one object through which a host application embeds the game runtime. The
// host makes it, sets its start options, places the view createEAGLView answers,
// hands it the view controller that shows the game and starts a game by URL once;
// then pauses and resumes it with the application's activity, talks to the page
// through the bridge and destroys it at the end. Everything behind it belongs to
// the player singleton. Main thread only.

#include "runtime/ios/OstrelNativeConfig.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace ostrel::platform {
class View;
class ViewController;
class Window;
}

namespace ostrel {

class OstrelNativePlayer_ios;

class OstrelNativeIOS : public std::enable_shared_from_this<OstrelNativeIOS> {
public:
    using HostBlock = std::function<void(const std::string&)>;

    // The default config and the player singleton.
    static std::shared_ptr<OstrelNativeIOS> create();

    // The runtime's root view, with the config's cutout choice.
    std::shared_ptr<platform::View> createEAGLView();
    // Finds or makes the window that shows the controller; always true.
    bool initWithViewController(const std::shared_ptr<platform::ViewController>& controller);
    std::shared_ptr<platform::ViewController> getRootViewController() const { return m_viewController; }
    std::string getRuntimeVersion() const;

    // Text options for the runtime. Views travel through the two view keys:
    // "jsConsole.view" (the script console) and "view.childView" (laid over the game).
    void setOption(const std::string& value, const std::string& key);
    void setOption(const std::shared_ptr<platform::View>& view, const std::string& key);
    // Once; later calls do nothing.
    void startGame(const std::string& url);
    void pause();
    void resume();
    void setExternalInterface(const std::string& name, HostBlock callback);
    // Dropped before the game started.
    void callExternalInterface(const std::string& name, const std::string& value);
    void setFPSBoardEnable(bool enabled);
    std::string getNetworkState() const;
    // The block gets the new state text on every change of reachability.
    void setNetworkStatusChangeCallback(HostBlock block);
    void destroy();

    const std::shared_ptr<platform::Window>& window() const { return m_window; }
    void setWindow(const std::shared_ptr<platform::Window>& window) { m_window = window; }
    OstrelNativeConfig& config() { return m_config; }
    bool gameStarted() const { return m_gameStarted; }
    const std::shared_ptr<OstrelNativePlayer_ios>& player() const { return m_player; }

private:
    OstrelNativeIOS() = default;

    std::shared_ptr<platform::ViewController> m_viewController;
    bool m_gameStarted = false;
    std::map<std::string, std::string> m_options;
    std::shared_ptr<OstrelNativePlayer_ios> m_player;
    std::shared_ptr<platform::Window> m_window;
    OstrelNativeConfig m_config;
};

} // namespace ostrel
