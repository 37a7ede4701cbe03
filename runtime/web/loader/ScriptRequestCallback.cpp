#include "runtime/web/loader/ScriptRequestCallback.h"

#include "runtime/core/RequestInfo.h"
#include "runtime/script/BoundObject.h"
#include "runtime/script/InternedNames.h"
#include "runtime/script/ScriptMethodCall.h"
#include "runtime/script/ScriptNamedCalls.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/web/loader/HttpResponseHeader.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace ostrel {

namespace {

// A header the server sent more than once arrives as repeated members; script would keep only
// the last of them, so they become one member whose values are joined with ", " in order.
std::string joinRepeatedHeaders(const std::string& json)
{
    rapidjson::Document document;
    document.Parse(json.data(), json.size());
    if (document.HasParseError() || !document.IsObject())
        return json;
    HttpResponseHeader joined;
    bool repeated = false;
    for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member) {
        if (!member->value.IsString())
            return json;
        std::string name(member->name.GetString(), member->name.GetStringLength());
        std::string value(member->value.GetString(), member->value.GetStringLength());
        if (joined.has(name)) {
            joined.set(name, joined.get(name) + ", " + value);
            repeated = true;
        } else {
            joined.add(std::move(name), std::move(value));
        }
    }
    return repeated ? joined.toJson() : json;
}

// Pages read the HTTP status under "code".
std::string errorJson(const RequestError& error)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("url");
    writer.String(error.url.c_str(), static_cast<rapidjson::SizeType>(error.url.size()));
    writer.Key("path");
    writer.String(error.path.c_str(), static_cast<rapidjson::SizeType>(error.path.size()));
    writer.Key("code");
    writer.Int(error.status);
    writer.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

} // namespace

ScriptRequestCallback::ScriptRequestCallback(std::string url, BoundObject* callback)
    : m_url(std::move(url))
    , m_callback(callback)
{
    if (JSObjectRef object = callback ? callback->scriptObject() : nullptr) {
        JSGlobalContextRef ctx = callback->scriptContext();
        JSValueRef flag = getPropertyByName(ctx, object, "bodyWithAnswer");
        m_wantsBody = flag && JSValueToBoolean(ctx, flag);
    }
}

ScriptRequestCallback::~ScriptRequestCallback() = default;

void ScriptRequestCallback::takeBody(ByteBuffer body)
{
    m_body = std::move(body);
    m_hasBody = true;
}

void ScriptRequestCallback::onSuccess(const RequestInfo& request, const std::string& text)
{
    if (!m_hasBody) {
        callMethodWithTwoStrings(m_callback.get(), kNameOnSuccess, m_url, text);
        return;
    }
    std::uint64_t size = m_body.empty() ? 0 : m_body.size();
    auto body = [&]() {
        if (request.binary) {
            // The Variant's count is 32 bits: a larger answer cannot be handed over whole.
            if (size > std::numeric_limits<std::uint32_t>::max())
                size = 0;
            return Variant::fromBuffer(Variant::ArrayBufferBytes, m_body.data(), static_cast<std::uint32_t>(size));
        }
        // Text ends at its first NUL, as a read of the file would give it.
        const char* bytes = size ? reinterpret_cast<const char*>(m_body.data()) : "";
        return Variant::fromString(bytes, strnlen(bytes, static_cast<std::size_t>(size)));
    };
    Variant arguments[3] = {Variant::fromStdString(m_url), Variant::fromStdString(text), body()};
    callScriptMethodById(m_callback.get(), Variant::Ignore, kNameOnSuccess, 3, arguments);
}

void ScriptRequestCallback::onData(const RequestInfo&, const void* bytes, std::size_t length, std::int32_t binary)
{
    if (!binary) {
        std::string text(bytes ? static_cast<const char*>(bytes) : "", bytes ? length : 0);
        callMethodWithTwoStrings(m_callback.get(), kNameOnSuccess, m_url, text);
        return;
    }
    // The Variant's count is 32 bits: a larger answer cannot be handed over whole.
    if (length > std::numeric_limits<std::uint32_t>::max())
        length = 0;
    Variant buffer = Variant::fromBuffer(Variant::ArrayBufferBytes, bytes, static_cast<std::uint32_t>(length));
    callMethodWithStringAndValue(m_callback.get(), kNameOnSuccess, m_url, buffer);
}

void ScriptRequestCallback::onError(const RequestError& error)
{
    callMethodWithString(m_callback.get(), kNameOnError, errorJson(error));
}

void ScriptRequestCallback::onTimeout(const RequestError& error)
{
    callNamedMethodWithString(m_callback.get(), "onTimeout", errorJson(error));
}

void ScriptRequestCallback::onHeader(const std::string& headersJson, std::int32_t status)
{
    callNamedMethodWithStringAndInt(m_callback.get(), "onHeader", joinRepeatedHeaders(headersJson), status);
}

void ScriptRequestCallback::onAbort()
{
    callScriptMethod(m_callback.get(), Variant::Ignore, "onAbort", 0, nullptr);
}

} // namespace ostrel
