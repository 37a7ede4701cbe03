#pragma once

// The runtime facade as the shell uses it: the calls the application delegate
// makes, in the facade's own names. OstrelGameRuntime passes them to the
// runtime's facade; tests put a recording one in, so the shell's order of
// steps is seen without starting a game. Main thread only.

#include "runtime/ios/OstrelNativeConfig.h"

#include <functional>
#include <memory>
#include <string>

namespace ostrel {
class OstrelNativeIOS;
}

namespace ostrel::platform {
class View;
class ViewController;
}

namespace ostrel::app {

class GameRuntime {
public:
    using Handler = std::function<void(const std::string& value)>;

    virtual ~GameRuntime() = default;
    virtual OstrelNativeConfig& config() = 0;
    virtual std::shared_ptr<platform::View> createEAGLView() = 0;
    virtual bool initWithViewController(const std::shared_ptr<platform::ViewController>& controller) = 0;
    virtual void startGame(const std::string& url) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void setExternalInterface(const std::string& name, Handler handler) = 0;
    virtual void callExternalInterface(const std::string& name, const std::string& value) = 0;
    virtual std::string getNetworkState() = 0;
    virtual void destroy() = 0;
};

class OstrelGameRuntime : public GameRuntime {
public:
    OstrelGameRuntime();
    ~OstrelGameRuntime() override;

    OstrelNativeConfig& config() override;
    std::shared_ptr<platform::View> createEAGLView() override;
    bool initWithViewController(const std::shared_ptr<platform::ViewController>& controller) override;
    void startGame(const std::string& url) override;
    void pause() override;
    void resume() override;
    void setExternalInterface(const std::string& name, Handler handler) override;
    void callExternalInterface(const std::string& name, const std::string& value) override;
    std::string getNetworkState() override;
    void destroy() override;

    const std::shared_ptr<OstrelNativeIOS>& facade() const { return m_facade; }

private:
    std::shared_ptr<OstrelNativeIOS> m_facade;
};

} // namespace ostrel::app
