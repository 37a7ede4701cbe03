#include "runtime/web/loader/EntryPageCallback.h"

#include "runtime/core/Log.h"
#include "runtime/core/NativeContext.h"
#include "runtime/core/RequestInfo.h"
#include "runtime/web/loader/Archives.h"

#include <rapidjson/document.h>

#include <memory>

namespace ostrel {

namespace {

// The launch error: the context's error state carries the JSON to the host as "@onError".
void reportLaunchError(NativeContext* context, const std::string& json)
{
    if (context)
        context->setState(NativeContext::StateError, json);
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
    setGameBaseUrl(m_context->getResourceLocator(), m_context->runMode(), request.url);
    IDomParser* parser = m_context->domParser();
    if (!parser)
        return;
    // A page that was downloaded but cannot be read is a failed load, not an empty game.
    if (!parser->loadHtml(request.url, path, request.charset))
        onError(makeRequestErrorJson(request, path, 0));
}

void EntryPageCallback::onError(const std::string& json)
{
    rapidjson::Document parsed;
    parsed.Parse(json.c_str(), json.size());
    std::string url;
    std::int64_t code = 0;
    if (parsed.IsObject()) {
        auto found = parsed.FindMember("url");
        if (found != parsed.MemberEnd() && found->value.IsString())
            url.assign(found->value.GetString(), found->value.GetStringLength());
        found = parsed.FindMember("code");
        if (found != parsed.MemberEnd() && found->value.IsInt64())
            code = found->value.GetInt64();
    }
    nativeLog(LogLevel::Error, "Downloading %s FAILED. errorCode: %d", url.c_str(), static_cast<int>(code));
    reportLaunchError(m_context, json);
}

void EntryPageCallback::onTimeout(const std::string& json)
{
    reportLaunchError(m_context, json);
}

void loadEntryPage(NativeContext* context, const std::string& url, std::uint32_t timeoutMs)
{
    if (!context)
        return;
    auto request = std::make_unique<RequestInfo>();
    request->url = url;
    request->method = RequestInfo::GetCached;
    request->timeout = timeoutMs;
    auto callback = std::make_unique<EntryPageCallback>(context);
    INetwork* network = context->network();
    if (!network) {
        // Without a network the page can never arrive; say so rather than wait for ever.
        callback->onError(makeRequestErrorJson(*request, "", 0));
        return;
    }
    network->requestAsync(std::move(request), std::move(callback));
}

} // namespace ostrel
