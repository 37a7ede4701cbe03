/*
 * Turns a JSON object of headers into checked header lines on a request, and gives the synchronous
 * call its fallback for networks that do not override it. Members are judged one by one, so a bad
 * one costs only itself; accepted lines are appended and replace none already there.
 */
#include "runtime/core/RequestInfo.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/foundation/BoundedJson.h"
#include "platform/net/UrlRequest.h"
#include "runtime/core/IRequestCallback.h"
#include "runtime/core/Log.h"
#include "runtime/core/RuntimeSystem.h"

namespace ostrel {

void RequestInfo::addHeadersFromJson(std::string_view json)
{
    if (json.empty())
        return;
    rapidjson::Document document;
    if (!platform::parseBoundedJson(document, json) || !document.IsObject())
        return;
    for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member) {
        std::string_view name(member->name.GetString(), member->name.GetStringLength());
        const rapidjson::Value& value = member->value;
        std::string text;
        if (value.IsString()) {
            text.assign(value.GetString(), value.GetStringLength());
        } else if (value.IsNumber() || value.IsBool()) {
            // The writer prints the bare JSON form: a member "X-Count" with value 5 becomes the
            // line "X-Count: 5".
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            value.Accept(writer);
            text.assign(buffer.GetString(), buffer.GetSize());
        } else {
            continue;
        }
        if (!platform::UrlRequest::isValidHeaderField(name, text)) {
            // Only the name is logged, not the value.
            nativeLog(LogLevel::Warning, "request header refused: %.*s", static_cast<int>(name.size()), name.data());
            continue;
        }
        headers.push_back(std::string(name) + ": " + text);
    }
}

std::int32_t INetwork::requestSync(std::unique_ptr<RequestInfo> info, std::unique_ptr<IRequestCallback> callback)
{
    // A null info leaves the error's url empty. The callback runs before the return, in the
    // calling thread.
    if (callback)
        callback->onError(
            {.url = info ? info->url : std::string(), .path = {}, .status = 0, .code = RequestError::Code::NotSent});
    return -1;
}

} // namespace ostrel
