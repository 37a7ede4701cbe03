#include "runtime/core/ScriptDownloadCallback.h"

#include "runtime/core/ExternalInterface.h"
#include "runtime/core/RequestInfo.h"

namespace ostrel {

ScriptDownloadCallback::ScriptDownloadCallback(std::unique_ptr<ScriptLoadCallback> loader)
    : m_loader(std::move(loader))
{
}

void ScriptDownloadCallback::onDownloaded(const RequestInfo& request, const std::string&)
{
    if (m_loader)
        m_loader->onLoaded(request);
}

void ScriptDownloadCallback::onError(const std::string& json)
{
    ExternalInterface::reportLoadError(json);
    if (m_loader)
        m_loader->onError(json);
}

void ScriptDownloadCallback::onTimeout(const std::string& json)
{
    ExternalInterface::reportLoadError(json);
    if (m_loader)
        m_loader->onTimeout(json);
}

} // namespace ostrel
