#pragma once

// The script object fs on ostrel_native: the mini-game layer's file manager,
// transfers and path helpers, 22 functions in one table. Arguments are taken
// by position; a missing text reads as "undefined", a missing flag as false,
// a missing number as 0, and without a callbacks object a function does
// nothing (downloadFile and uploadFile answer -1). Nothing throws into script.

#include <JavaScriptCore/JavaScript.h>

#include <array>
#include <string_view>

namespace ostrel {

class ScriptRegistry;
class WebLibrary;

// The function names in the order script sees them.
const std::array<std::string_view, 22>& fsFunctionNames();

// Makes fs and sets it as property "fs" of `target`; transfers use the library's network.
void registerFsObject(JSContextRef ctx, JSObjectRef target, WebLibrary& library);
// The "FsAndWebSocket" installer: fs and the WebSocket class on ostrel_native.
void installFsAndWebSocketClasses(JSContextRef ctx, JSObjectRef ostrelNative, WebLibrary& library);
// Takes the "FsAndWebSocket" installer slot of the registry, in every run mode.
void registerFsAndWebSocketClasses(ScriptRegistry& registry, WebLibrary& library);

} // namespace ostrel
