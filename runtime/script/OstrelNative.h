#pragma once

// ostrel_native: the plain script object through which the start-up scripts
// reach the runtime. It is made with a fixed table of 85 functions; each
// script callback only converts its arguments, calls the native operation and
// converts the result, and never throws into script.
//
// The operations of this library are the free functions below. Those that
// belong to the libraries above (device, canvas, network, storage, sensors,
// renderer) are the members of OstrelNativeBindings, which those libraries
// fill when they start; until then a call answers its neutral value and logs
// once.

#include "runtime/script/Variant.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {

// Makes ostrel_native with its functions and sets it on `target`.
void registerOstrelNativeObject(JSContextRef ctx, JSObjectRef target);
// Unbound operations warn once per process; tests that count the warning start afresh.
void resetUnboundWarningsForTesting();

namespace OstrelNative {

inline constexpr std::size_t kFunctionCount = 85;

std::string getVersion();
void loglevel(const std::string& level);
// An empty entry keeps the current "Entry".
void reload(const std::string& entry);
void enableConsole(JSContextRef ctx, bool enabled);
void require(JSContextRef ctx, const std::string& path);
// The completion value as a raw-value Variant, undefined after an exception.
Variant requireSource(JSContextRef ctx, const std::string& source, const std::string& url);
void gc(JSContextRef ctx);
void uncaughtPromise(JSContextRef ctx, JSValueRef promise, JSValueRef reason);
// None for an unset key and for every secret one: page script never reads a secret.
std::optional<std::string> getOption(const std::string& key);
bool capability(const std::string& name);
double performanceNow();
// Levels 0-3 (debug to error); others are dropped.
void log(std::uint32_t level, const std::string& text);
void sendFpsLog(const std::string& text, std::uint32_t type);

} // namespace OstrelNative

} // namespace ostrel
