#include "app/GameRuntime.h"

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
    return m_facade->initWithViewController(controller);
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
