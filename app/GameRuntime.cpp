#include "app/GameRuntime.h"

#include "runtime/core/ExternalInterface.h"
#include "runtime/core/Log.h"
#include "runtime/ios/OstrelNativeIOS.h"

namespace ostrel::app {

OstrelGameRuntime::OstrelGameRuntime()
    : m_facade(OstrelNativeIOS::create())
{
}

OstrelGameRuntime::~OstrelGameRuntime() = default;

OstrelNativeConfig& OstrelGameRuntime::config()
{
    return m_facade->config();
}

std::shared_ptr<platform::View> OstrelGameRuntime::createEAGLView()
{
    return m_facade->createEAGLView();
}

bool OstrelGameRuntime::initWithViewController(const std::shared_ptr<platform::ViewController>& controller)
{
    if (!m_facade->initWithViewController(controller))
        return false;
    // The runtime reports the game's first frames to its host once; the application hears
    // it as the host program does, so the report is no call to a missing handler.
    m_facade->setExternalInterface(ExternalInterface::kGameStarted, [](const std::string& value) {
        nativeLog(LogLevel::Info, "Get %s: %s", ExternalInterface::kGameStarted, value.c_str());
    });
    return true;
}

void OstrelGameRuntime::startGame(const std::string& url)
{
    m_facade->startGame(url);
}

void OstrelGameRuntime::pause()
{
    m_facade->pause();
}

void OstrelGameRuntime::resume()
{
    m_facade->resume();
}

void OstrelGameRuntime::setExternalInterface(const std::string& name, Handler handler)
{
    m_facade->setExternalInterface(name, std::move(handler));
}

void OstrelGameRuntime::callExternalInterface(const std::string& name, const std::string& value)
{
    m_facade->callExternalInterface(name, value);
}

std::string OstrelGameRuntime::getNetworkState()
{
    return m_facade->getNetworkState();
}

void OstrelGameRuntime::destroy()
{
    m_facade->destroy();
}

} // namespace ostrel::app
