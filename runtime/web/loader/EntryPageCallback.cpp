#include "runtime/web/loader/EntryPageCallback.h"

#include "runtime/core/Log.h"
#include "runtime/core/NativeContext.h"
#include "runtime/core/Options.h"
#include "runtime/core/RequestInfo.h"
#include "runtime/web/dom/DomParser.h"
#include "runtime/web/loader/ResourceLocator.h"
#include "runtime/web/storage/WebStorage.h"

#include <memory>

namespace ostrel {

namespace {

// The launch error: the context's error state carries it to the host as "@onError".
void reportLaunchError(NativeContext* context, const RequestError& error)
{
    if (context)
        context->setState(NativeContext::StateError, error);
}

// The page's URL becomes the base of relative resources and names the page's storage.
void setGameBaseUrl(NativeContext* context, const std::string& url)
{
    if (ResourceLocator* locator = context->getResourceLocator())
        locator->setGameUrl(url.c_str());
    WebStorage::init(url.c_str(), context->runMode());
}

} // namespace

void EntryPageCallback::onDownloaded(const RequestInfo& request, const std::string& path)
{
    if (!m_context)
        return;
    if (ICoreObject* core = m_context->coreObject())
        core->callStringMethod("launch", request.url);
    if (m_context->debug())
        nativeLog(LogLevel::Info, "game url: %s", request.url.c_str());
    setGameBaseUrl(m_context, request.url);
    auto* parser = dynamic_cast<DomParser*>(m_context->domParser());
    if (!parser)
        return;
    // A page that was downloaded but cannot be read is a failed load, not an empty game.
    if (!parser->loadHtml(request.url, path))
        onError({ .url = request.url, .path = path, .status = 0, .code = RequestError::Code::Unreadable });
}

void EntryPageCallback::onError(const RequestError& error)
{
    nativeLog(LogLevel::Error, "Downloading %s FAILED. errorCode: %d", error.url.c_str(), error.status);
    reportLaunchError(m_context, error);
}

void EntryPageCallback::onTimeout(const RequestError& error)
{
    reportLaunchError(m_context, error);
}

void loadEntryPage(NativeContext* context)
{
    if (!context)
        return;
    auto request = std::make_unique<RequestInfo>();
    request->url = getOptionString("Entry", "");
    request->method = RequestInfo::GetCached;
    std::int32_t timeout = getOptionInt("loadingTimeout", 0);
    request->timeout = timeout > 0 ? static_cast<std::uint32_t>(timeout) : 0;
    auto callback = std::make_unique<EntryPageCallback>(context);
    INetwork* network = context->network();
    if (!network) {
        // Without a network the page can never arrive; say so rather than wait for ever.
        callback->onError({ .url = request->url, .path = {}, .status = 0, .code = RequestError::Code::NotSent });
        return;
    }
    network->requestAsync(std::move(request), std::move(callback));
}

} // namespace ostrel
