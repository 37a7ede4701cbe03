#include "runtime/web/loader/ScriptRequestCallback.h"

#include "platform/foundation/BoundedJson.h"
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

#include <cctype>
#include <cstdint>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostrel {

namespace {

// A header the server sent more than once arrives as repeated members; script would keep only
// the last of them, so they become one member whose values are joined with ", " in order. Names
// are indexed: a server may send tens of thousands of headers.
std::string joinRepeatedHeaders(const std::string& json)
{
    rapidjson::Document document;
    if (!platform::parseBoundedJson(document, json) || !document.IsObject())
        return json;
    std::vector<std::pair<std::string, std::string>> joined;
    std::unordered_map<std::string, std::size_t> index;
    joined.reserve(document.MemberCount());
    index.reserve(document.MemberCount());
    bool repeated = false;
    for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member) {
        if (!member->value.IsString())
            return json;
        std::string name(member->name.GetString(), member->name.GetStringLength());
        std::string key = name;
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string_view value(member->value.GetString(), member->value.GetStringLength());
        auto [found, added] = index.try_emplace(std::move(key), joined.size());
        if (added) {
            joined.emplace_back(std::move(name), value);
            continue;
        }
        std::string& text = joined[found->second].second;
        text += ", ";
        text += value;
        repeated = true;
    }
    if (!repeated)
        return json;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const auto& [name, value] : joined) {
        writer.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
        writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    }
    writer.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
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
        JSValueRef atOnce = getPropertyByName(ctx, object, "readsBodyAtOnce");
        m_readsBodyAtOnce = atOnce && JSValueToBoolean(ctx, atOnce);
    }
}

ScriptRequestCallback::~ScriptRequestCallback() = default;

void ScriptRequestCallback::takeBody(ByteBuffer body)
{
    // An answer the disk did not keep comes with its body whoever asked; a script that did not
    // ask reads it by its path while the answer is delivered, as it reads any file answer.
    if (!m_wantsBody)
        return;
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
        // Every byte, NULs too, as a browser's responseText has them.
        const char* bytes = size ? reinterpret_cast<const char*>(m_body.data()) : "";
        return Variant::fromString(bytes, static_cast<std::size_t>(size));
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
