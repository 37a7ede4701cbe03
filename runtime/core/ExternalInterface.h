#pragma once

// The bridge between the game page and the host application. Every message is
// one name and one text value. The host registers handlers by name; the page
// calls them through ostrel_native.sendInfoToPlugin, and a handler always runs
// on the main dispatch queue after the script call has returned. The host
// calls page functions through ostrel_native.invokeCallback in the task drain
// of a later frame. The runtime reports its state, load errors and uncaught
// script errors to reserved "@" handlers and sends device events to the page as
// "RTGlobalEvent". Registrations, calls both ways and resets are announced as
// "OstrelExCall2017N2" on the notification centre.
//
// Values may carry login tokens: logs name a value's length, never the value.
// Main thread, apart from callNative, which any thread may call.

#include <functional>
#include <string>
#include <string_view>

namespace ostrel {

class NativeContext;
struct RequestError;

class ExternalInterface {
public:
    // A host handler: takes the value text.
    using Handler = std::function<void(const std::string& value)>;
    // Sees every host-bound call (name, value) synchronously, registered or not.
    using Sink = std::function<void(const std::string& handler, const std::string& value)>;

    static constexpr const char* kNotificationName = "OstrelExCall2017N2";
    static constexpr const char* kOnState = "@onState";
    static constexpr const char* kOnError = "@onError";
    static constexpr const char* kOnJSError = "@onJSError";
    static constexpr const char* kGameStarted = "@ostrelGameStarted";
    static constexpr const char* kEnableConsole = "@enableConsole";

    // Registers or replaces; a name with '|' is refused with a warning and no notification.
    static void registerHandler(const std::string& name, Handler handler);
    // The page's {"functionName", "value"} text; a missing or non-string member counts as empty.
    // context: the page's, whose debug flag asks for a log line (may be null).
    static void callNativeFromJSON(const std::string& json, const NativeContext* context);
    // Queues the handler's call on the main dispatch queue; an unknown name only warns.
    static void callNative(const std::string& name, const std::string& value);
    // Calls ostrel_native.invokeCallback now with {"functionName", "value"}.
    static void callJS(const std::string& name, const std::string& value, NativeContext* context);
    // Posts "calljs", then runs callJS in the next drain of the context's own main-thread
    // queue; dropped when the context has no running task system.
    static void callJSAsync(const std::string& name, const std::string& value, NativeContext* context);
    // "RTGlobalEvent" to the context now; `data` must be JSON, empty for no data member.
    static void sendGlobalEvent(NativeContext* context, std::string_view event, std::string_view data = {});

    // {"state": state} to "@onState".
    static void reportState(const std::string& state);
    // {"error":"load","url":url,"code":"<status>"} to "@onError".
    static void reportLoadError(const RequestError& error);
    static void reportJSError(const std::string& text);

    static void postNotification(const std::string& op, const std::string& name, const std::string& value);
    // Posts "reset", then empties the registry; calls already queued still run.
    static void reset();

    static bool isRegistered(const std::string& name);
    // An empty sink removes it.
    static void setSinkForTesting(Sink sink);
};

} // namespace ostrel
