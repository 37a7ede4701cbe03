#pragma once

// The ostrel_native functions of the script library itself: version, logging,
// reload, console, require, garbage collection, unhandled rejections, options,
// capabilities, the clock and the bridge. The other libraries register theirs
// with the engine's script registry from beside their own code.

#include "runtime/script/Variant.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {

class NativeContext;
class ScriptRegistry;

// Registers the functions below; every engine does it for its own registry, with the native
// context it runs in (null for none).
void registerScriptFunctions(ScriptRegistry& registry, NativeContext* context);

namespace OstrelNative {

inline constexpr std::size_t kFunctionCount = 85;

std::string getVersion();
void loglevel(const std::string& level);
// An empty entry keeps the current "Entry".
void reload(NativeContext* context, const std::string& entry);
void enableConsole(JSContextRef ctx, bool enabled);
void require(JSContextRef ctx, const std::string& path);
// The completion value as a raw-value Variant, undefined after an exception.
Variant requireSource(JSContextRef ctx, const std::string& source, const std::string& url);
void gc(JSContextRef ctx);
void uncaughtPromise(JSContextRef ctx, JSValueRef promise, JSValueRef reason);
// None for an unset key and for every secret one: page script never reads a secret.
std::optional<std::string> getOption(const std::string& key);
bool capability(const std::string& name);
double performanceNow(NativeContext* context);
// Levels 0-3 (debug to error); others are dropped.
void log(std::uint32_t level, const std::string& text);
void sendFpsLog(const std::string& text, std::uint32_t type);

} // namespace OstrelNative

} // namespace ostrel
