#include "runtime/web/loader/EntryPageCallback.h"

#include "runtime/core/Log.h"
#include "runtime/core/NativeContext.h"
#include "runtime/core/RequestInfo.h"
#include "runtime/core/Url.h"
#include "runtime/web/loader/Archives.h"

#include <memory>

namespace ostrel {

namespace {

// The launch error: the context's error state carries it to the host as "@onError".
void reportLaunchError(NativeContext* context, const RequestError& error)
{
    if (context)
        context->setState(NativeContext::StateError, error);
}

} // namespace

void EntryPageCallback::onDownloaded(const RequestInfo& request, const std::string& path)
{
    if (!m_context)
        return;
    // The request's URL has lost the fragment (it never goes to the server); a redirect's target
    // that names none keeps the start URL's, as in a browser.
    std::string launchUrl = request.url;
    if (!m_fragment.empty() && launchUrl.find('#') == std::string::npos)
        launchUrl += m_fragment;
    if (ICoreObject* core = m_context->coreObject())
        core->callStringMethod("launch", launchUrl);
    if (m_context->debug())
        nativeLog(LogLevel::Info, "game url: %s", urlForLog(request.url).c_str());
    setGameBaseUrl(m_context->getResourceLocator(), m_context->runMode(), request.url, m_context->options());
    IDomParser* parser = m_context->domParser();
    if (!parser)
        return;
    if (const ByteBuffer* body = memoryBody()) {
        parser->loadHtmlText(request.url,
                             std::string(reinterpret_cast<const char*>(body->data()),
                                         static_cast<std::size_t>(body->size())));
        return;
    }
    // A page that was downloaded but cannot be read is a failed load, not an empty game.
    if (!parser->loadHtml(request.url, path, request.charset))
        onError({.url = request.url, .path = path, .status = 0, .code = RequestError::Code::Unreadable});
}

void EntryPageCallback::onError(const RequestError& error)
{
    nativeLog(LogLevel::Error, "Downloading %s FAILED. errorCode: %d", urlForLog(error.url).c_str(), error.status);
    reportLaunchError(m_context, error);
}

void EntryPageCallback::onTimeout(const RequestError& error)
{
    reportLaunchError(m_context, error);
}

void loadEntryPage(NativeContext* context, const std::string& url, std::uint32_t timeoutMs)
{
    if (!context)
        return;
    auto request = std::make_unique<RequestInfo>();
    request->url = url;
    request->method = RequestInfo::GetCached;
    request->timeout = timeoutMs;
    std::size_t hash = url.find('#');
    auto callback = std::make_unique<EntryPageCallback>(context,
                                                        hash == std::string::npos ? std::string() : url.substr(hash));
    INetwork* network = context->network();
    if (!network) {
        // Without a network the page can never arrive; say so rather than wait for ever.
        callback->onError({.url = request->url, .path = {}, .status = 0, .code = RequestError::Code::NotSent});
        return;
    }
    network->requestAsync(std::move(request), std::move(callback));
}

} // namespace ostrel
