/*
 * Passes a finished script download on to its loader, as text when the body was kept in memory and
 * otherwise as the bare request, and reports failures to the host before telling the loader.
 */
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
    if (!m_loader)
        return;
    // The length is given explicitly, so zero bytes inside the script do not cut the text short.
    if (const ByteBuffer* body = memoryBody()) {
        m_loader->onLoadedText(request,
                               std::string(reinterpret_cast<const char*>(body->data()),
                                           static_cast<std::size_t>(body->size())));
        return;
    }
    m_loader->onLoaded(request);
}

void ScriptDownloadCallback::onError(const RequestError& error)
{
    // Reported even when there is no loader to tell.
    ExternalInterface::reportLoadError(error);
    if (m_loader)
        m_loader->onError(error);
}

void ScriptDownloadCallback::onTimeout(const RequestError& error)
{
    ExternalInterface::reportLoadError(error);
    if (m_loader)
        m_loader->onTimeout(error);
}

} // namespace ostrel
