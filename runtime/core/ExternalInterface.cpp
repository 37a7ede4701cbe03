#include "runtime/core/ExternalInterface.h"

#include "platform/app/NotificationCenter.h"
#include "platform/foundation/BoundedJson.h"
#include "platform/loop/RunLoop.h"
#include "runtime/core/AsyncTaskSystem.h"
#include "runtime/core/FPSBoardIos.h"
#include "runtime/core/Log.h"
#include "runtime/core/NativeContext.h"
#include "runtime/core/RequestError.h"
#include "runtime/core/RuntimeEvents.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <map>
#include <memory>
#include <mutex>

namespace ostrel {

namespace {

using HandlerOwner = std::shared_ptr<const ExternalInterface::Handler>;

// Registration and lookups happen on the main thread, but the lock keeps a stray call from
// another thread from corrupting the map. Notifications and handlers run outside it, so an
// observer may call back into the bridge.
struct Registry {
    std::mutex mutex;
    // std::string orders by plain byte comparison, the shorter first on a common prefix.
    std::map<std::string, HandlerOwner> handlers;
    ExternalInterface::Sink sink;
};

Registry& registry()
{
    static Registry s_registry;
    return s_registry;
}

rapidjson::SizeType jsonLength(std::string_view text)
{
    return static_cast<rapidjson::SizeType>(text.size());
}

std::string memberString(const rapidjson::Document& document, const char* name)
{
    if (!document.IsObject())
        return {};
    auto member = document.FindMember(name);
    if (member == document.MemberEnd() || !member->value.IsString())
        return {};
    return {member->value.GetString(), member->value.GetStringLength()};
}

bool debugContext(const NativeContext* context)
{
    return context && context->debug();
}

} // namespace

void ExternalInterface::registerHandler(const std::string& name, Handler handler)
{
    if (name.find('|') != std::string::npos) {
        nativeLog(LogLevel::Warning, "Warning: function name (%s) have illegal character", name.c_str());
        return;
    }
    postNotification("add", name, {});

    // The FPS board reports the first frames through a hook; any report before a handler
    // exists would find nothing, so connecting it here loses nothing.
    FPSBoardIos::setHostCall(&ExternalInterface::callNative);

    auto owner = std::make_shared<const Handler>(std::move(handler));
    HandlerOwner previous;
    bool existed = false;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        HandlerOwner& slot = r.handlers[name];
        existed = slot != nullptr;
        previous = std::exchange(slot, std::move(owner));
    }
    if (existed)
        nativeLog(LogLevel::Warning, "Warning: %s already exists.", name.c_str());
    // `previous` goes here, outside the lock: a queued call may still hold the old closure.
}

void ExternalInterface::callNativeFromJSON(const std::string& json, const NativeContext* context)
{
    rapidjson::Document document;
    platform::parseBoundedJson(document, json);
    std::string name = memberString(document, "functionName");
    std::string value = memberString(document, "value");

    if (debugContext(context))
        nativeLog(LogLevel::Info, "External: ToNative -> %s(%zu bytes)", name.c_str(), value.size());

    if (name.empty()) {
        nativeLog(LogLevel::Error, "ExternalInterface: length of functionName is 0.");
        return;
    }
    callNative(name, value);
}

void ExternalInterface::callNative(const std::string& name, const std::string& value)
{
    Registry& r = registry();
    HandlerOwner handler;
    Sink sink;
    {
        std::lock_guard lock(r.mutex);
        sink = r.sink;
        auto found = r.handlers.find(name);
        if (found != r.handlers.end())
            handler = found->second;
    }
    if (sink)
        sink(name, value);
    if (!handler) {
        nativeLog(LogLevel::Warning, "%s is not found.", name.c_str());
        return;
    }
    postNotification("callnative", name, value);
    // Never inside the caller: the script call that asked returns first, and the queue keeps
    // the order of the calls.
    platform::dispatchMain([handler = std::move(handler), value]() { (*handler)(value); });
}

void ExternalInterface::callJS(const std::string& name, const std::string& value, NativeContext* context)
{
    if (debugContext(context))
        nativeLog(LogLevel::Info, "External: ToJS -> %s(%zu bytes)", name.c_str(), value.size());

    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("functionName");
    writer.String(name.c_str(), jsonLength(name));
    writer.Key("value");
    writer.String(value.c_str(), jsonLength(value));
    writer.EndObject();

    ICoreObject* core = context ? context->coreObject() : nullptr;
    if (!core) {
        nativeLog(LogLevel::Warning, "ExternalInterface is unregistered");
        return;
    }
    core->callStringMethod("invokeCallback", std::string(buffer.GetString(), buffer.GetSize()));
}

void ExternalInterface::callJSAsync(const std::string& name, const std::string& value, NativeContext* context)
{
    postNotification("calljs", name, value);
    AsyncTaskSystem* tasks = context ? context->asyncTaskSystem() : nullptr;
    if (!tasks)
        return;
    // On the context's own queue: a reload that replaces the context drops the call with the
    // queue, so it never runs on a context that is gone, nor on the page after it.
    tasks->runOnOwnMainThreadQueue([name, value, context]() { callJS(name, value, context); });
}

void ExternalInterface::sendGlobalEvent(NativeContext* context, std::string_view event, std::string_view data)
{
    // Built by hand, not by the writer: the page's layers expect this exact shape, with one
    // blank after the first colon. Event names are our own constants and data is JSON made
    // by the sender, so neither is escaped.
    std::string text;
    text.reserve(512);
    text += "{\"cmd\": \"";
    text += event;
    text += '"';
    if (!data.empty()) {
        text += ",\"data\":";
        text += data;
    }
    text += '}';
    callJS(RuntimeEvents::kGlobalEvent, text, context);
}

void ExternalInterface::reportState(const std::string& state)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("state");
    writer.String(state.c_str(), jsonLength(state));
    writer.EndObject();
    callNative(kOnState, {buffer.GetString(), buffer.GetSize()});
}

void ExternalInterface::reportLoadError(const RequestError& error)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("error");
    writer.String("load");
    writer.Key("url");
    writer.String(error.url.c_str(), jsonLength(error.url));
    // Hosts read the HTTP status as text under "code".
    writer.Key("code");
    std::string codeText = std::to_string(error.status);
    writer.String(codeText.c_str(), jsonLength(codeText));
    writer.EndObject();
    callNative(kOnError, {buffer.GetString(), buffer.GetSize()});
}

void ExternalInterface::reportJSError(const std::string& text)
{
    callNative(kOnJSError, text);
}

void ExternalInterface::postNotification(const std::string& op, const std::string& name, const std::string& value)
{
    platform::NotificationCenter::defaultCenter().post(
        kNotificationName, nullptr, platform::UserInfo {{"op", op}, {"name", name}, {"value", value}});
}

void ExternalInterface::reset()
{
    postNotification("reset", {}, {});
    std::map<std::string, HandlerOwner> old;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        old.swap(r.handlers);
    }
    // The old owners go here, outside the lock; a queued call keeps its own.
}

bool ExternalInterface::isRegistered(const std::string& name)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.handlers.count(name) != 0;
}

void ExternalInterface::setSinkForTesting(Sink sink)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.sink = std::move(sink);
}

} // namespace ostrel
