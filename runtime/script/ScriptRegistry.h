#pragma once

// What the libraries give one script engine: the functions of ostrel_native and
// the script-class installers, each by name. The registry holds the one ordered
// list of ostrel_native names, which is the key order script sees; a name that
// no library registered answers its neutral value (undefined, "", 0, false,
// null, -1 or "0,0") and logs once. Libraries register before the engine's
// init builds the object; a later registration of a name replaces the earlier.
// One per engine; main thread.

#include "runtime/script/NativeArgs.h"

#include <JavaScriptCore/JavaScript.h>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// Converts the arguments, calls the native operation and converts its result; never throws
// into script.
using NativeFunction = std::function<JSValueRef(const NativeArgs&)>;
// Puts a library's script classes on the object given (ostrel_native).
using ClassInstaller = std::function<void(JSContextRef ctx, JSObjectRef ostrelNative)>;
// How require finds a script: the file path and the charset of its cached response ("" for
// UTF-8); or, for an answer the disk did not keep while it is being delivered, the script's
// text itself (UTF-8) in `source`, and no file is read.
using ScriptLocator = std::function<void(const std::string& path, std::string* filePath, std::string* charset,
                                         std::optional<std::string>* source)>;

class ScriptRegistry {
public:
    static constexpr std::size_t kFunctionCount = 85;
    static constexpr std::size_t kInstallerCount = 9;

    // The ostrel_native names in the order script sees them.
    static const std::array<std::string_view, kFunctionCount>& functionNames();
    // The installer names in the order the engine runs them: "DomParser", "Dom", "Canvas2D",
    // "TextInput", "FsAndWebSocket", "Media", "IndexedDB", "WebGL", "NativeRender".
    static const std::array<std::string_view, kInstallerCount>& installerNames();

    ScriptRegistry();
    // The call path of every ostrel_native function object.
    static JSValueRef callFunction(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t count,
                                   const JSValueRef arguments[], JSValueRef* exception);
    ScriptRegistry(const ScriptRegistry&) = delete;
    ScriptRegistry& operator=(const ScriptRegistry&) = delete;

    // False, with a log line, for a name outside the list. An empty function unbinds the name.
    bool addFunction(std::string_view name, NativeFunction function);
    bool addClassInstaller(std::string_view name, ClassInstaller installer);
    bool hasFunction(std::string_view name) const;
    void setScriptLocator(ScriptLocator locator) { m_scriptLocator = std::move(locator); }
    const ScriptLocator& scriptLocator() const { return m_scriptLocator; }

    // Makes ostrel_native with every listed function and sets it on `target`.
    JSObjectRef installNativeObject(JSContextRef ctx, JSObjectRef target);
    // Runs the registered installers in their order; `skipDomParser` leaves out the first.
    void runInstallers(JSContextRef ctx, JSObjectRef ostrelNative, bool skipDomParser) const;

private:
    struct Slot {
        ScriptRegistry* registry = nullptr;
        std::size_t index = 0;
    };

    JSValueRef call(std::size_t index, const NativeArgs& args);
    JSValueRef neutral(std::size_t index, const NativeArgs& args);

    std::array<NativeFunction, kFunctionCount> m_functions;
    std::array<Slot, kFunctionCount> m_slots;
    std::array<bool, kFunctionCount> m_reportedUnbound {};
    std::array<ClassInstaller, kInstallerCount> m_installers;
    ScriptLocator m_scriptLocator;
};

} // namespace ostrel
