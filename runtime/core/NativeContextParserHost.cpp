#include "runtime/core/NativeContextParserHost.h"

#include "runtime/core/Log.h"
#include "runtime/core/NativeContext.h"
#include "runtime/core/RequestInfo.h"
#include "runtime/core/ScriptDownloadCallback.h"
#include "runtime/core/Url.h"

#include <string>

namespace ostrel {

NativeContextParserHost::NativeContextParserHost(NativeContext* context)
    : m_context(context)
{
}

void NativeContextParserHost::loadScript(const char* url, std::unique_ptr<ScriptLoadCallback> loader)
{
    auto info = std::make_unique<RequestInfo>();
    info->url = url ? url : "";
    info->method = RequestInfo::GetCached;
    auto callback = std::make_unique<ScriptDownloadCallback>(std::move(loader));
    if (INetwork* network = m_context->network()) {
        network->requestAsync(std::move(info), std::move(callback));
        return;
    }
    // Without a network the download can never answer; failing it lets the document skip the
    // script instead of waiting for ever.
    nativeLog(LogLevel::Error, "loadScript %s: no network", urlForLog(info->url).c_str());
    callback->onError({.url = info->url, .path = {}, .status = 0, .code = RequestError::Code::NotSent});
}

void NativeContextParserHost::runScriptFile(const char* url)
{
    if (IScriptEngine* engine = m_context->scriptEngine())
        engine->requireScript(url ? url : "");
}

void NativeContextParserHost::evaluate(const char* text, const char* url, std::int32_t line)
{
    if (IScriptEngine* engine = m_context->scriptEngine())
        engine->evaluateScript(text ? text : "", url ? url : "", line);
}

void NativeContextParserHost::onHtmlLoaded()
{
    if (ICoreObject* core = m_context->coreObject())
        core->callMethod("onHtmlLoaded");
    m_context->setState(NativeContext::StateStarting);
}

void NativeContextParserHost::logError(const char* format, const char* text)
{
    // The format is never handed to printf: a stray conversion in it would read arguments that
    // are not there. Only its first "%s" is filled.
    std::string line = format ? format : "";
    std::string::size_type at = line.find("%s");
    if (at != std::string::npos)
        line.replace(at, 2, text ? text : "");
    nativeLog(LogLevel::Error, "%s", line.c_str());
}

} // namespace ostrel
