/*
 * Builds the ostrel_native object and routes calls on its functions to native code. Two constant
 * tables fix the names and, by position, their indexes; libraries bind a function or an installer
 * by name, and the index found selects the element in the member arrays. installNativeObject makes
 * a callable object per name with a slot as its private data, and callFunction reads that slot to
 * reach the registry and the index. An index with nothing bound answers the neutral value from the
 * table. The function objects point into the registry, so it must outlive every call script can
 * make on them.
 */
#include "runtime/script/ScriptRegistry.h"

#include "runtime/core/Log.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/script/ValueConversions.h"

#include <algorithm>

namespace ostrel {

namespace {

// What an unbound function answers.
enum class Neutral { Undefined, EmptyText, Zero, False, Null, MinusOne, Origin, LoadResource };

// A row of the function table. Its position is the index that m_functions, m_slots and
// m_reportedUnbound share, so moving a row changes both the key order and the index of the name.
struct FunctionName {
    std::string_view name;
    Neutral neutral;
};

using N = Neutral;

// The declaration order is what script sees as the object's key order.
constexpr FunctionName kFunctions[] = {
    {"getUserAgent", N::EmptyText},
    {"getPlatform", N::EmptyText},
    {"getSystemInfo", N::EmptyText},
    {"getVersion", N::EmptyText},
    {"loglevel", N::Undefined},
    {"reload", N::Undefined},
    {"alert", N::Undefined},
    {"enableConsole", N::Undefined},
    {"loadArchive", N::False},
    {"setKeepScreenOn", N::Undefined},
    {"getBatteryInfo", N::Undefined},
    {"setClipboardData", N::False},
    {"getClipboardData", N::EmptyText},
    {"onNetworkStatusChange", N::Undefined},
    {"getNetworkType", N::EmptyText},
    {"setScreenBrightness", N::Undefined},
    {"getScreenBrightness", N::Zero},
    {"startSensor", N::Undefined},
    {"stopSensor", N::Undefined},
    {"vibrate", N::Undefined},
    {"btoa_atob", N::EmptyText},
    {"require", N::Undefined},
    {"requireSource", N::Undefined},
    {"gc", N::Undefined},
    {"uncaughtPromise", N::Undefined},
    {"getWindowInnerWidth", N::Zero},
    {"getWindowInnerHeight", N::Zero},
    {"setCanvasStyleLeft", N::Undefined},
    {"setCanvasStyleTop", N::Undefined},
    {"setCanvasStyleWidth", N::Undefined},
    {"setCanvasStyleHeight", N::Undefined},
    {"getCanvasStyleTop", N::Zero},
    {"getCanvasStyleLeft", N::Zero},
    {"getCanvasStyleWidth", N::Zero},
    {"getCanvasStyleHeight", N::Zero},
    {"setCanvasStyleTransform", N::Undefined},
    {"getDevicePixelRatio", N::Zero},
    {"createCanvas", N::Null},
    {"getContext", N::Undefined},
    {"nrSetCanvasScaleFactor", N::Undefined},
    {"getOption", N::Null},
    {"setFrameRate", N::Undefined},
    {"loadResource", N::LoadResource},
    {"loadResourceSync", N::Undefined},
    {"httpRequest", N::MinusOne},
    {"abortNetworkTask", N::Undefined},
    {"readResource", N::Undefined},
    {"addTimer", N::Zero},
    {"removeTimer", N::Undefined},
    {"performanceNow", N::Zero},
    {"log", N::Undefined},
    {"sendInfoToPlugin", N::Undefined},
    {"localStorageGetItemKeyList", N::EmptyText},
    {"localStorageSetItem", N::Undefined},
    {"localStorageGetItem", N::Null},
    {"localStorageRemoveItem", N::Undefined},
    {"localStorageClear", N::Undefined},
    {"sessionStorageSetItem", N::Undefined},
    {"sessionStorageGetItem", N::Null},
    {"sessionStorageRemoveItem", N::Undefined},
    {"sessionStorageClear", N::Undefined},
    {"capability", N::False},
    {"sendFpsLog", N::Undefined},
    {"nrInit", N::Undefined},
    {"nrSetRenderMode", N::Undefined},
    {"nrResize", N::Undefined},
    {"nrUpdate", N::Undefined},
    {"nrUpdateCallbackList", N::Undefined},
    {"nrRender", N::Undefined},
    {"nrRenderDisplayObject", N::Undefined},
    {"nrRenderDisplayObject2", N::Undefined},
    {"nrSendTextFieldData", N::Undefined},
    {"nrLocalToGlobal", N::Origin},
    {"nrGlobalToLocal", N::Origin},
    {"nrGetPixels", N::Undefined},
    {"nrActiveBuffer", N::Undefined},
    {"nrSetCustomFont", N::Undefined},
    {"nrGetTextFieldWidth", N::Zero},
    {"nrGetTextFieldHeight", N::Zero},
    {"nrGetTextWidth", N::Zero},
    {"nrGetTextHeight", N::Zero},
    {"toDataUrl", N::EmptyText},
    {"saveToFile", N::Undefined},
    {"gameLoadFont", N::EmptyText},
    {"getTextHeight", N::Zero},
};
// Keeps the table and the arrays sized from kFunctionCount in step. With more rows than the count,
// the last names would be left out without notice.
static_assert(std::size(kFunctions) == ScriptRegistry::kFunctionCount);

// Expands the index pack into kFunctions[0].name, kFunctions[1].name and so on, so the name list
// is taken from the table at compile time and cannot drift from it.
template<std::size_t... I>
constexpr std::array<std::string_view, sizeof...(I)> namesOf(std::index_sequence<I...>)
{
    return {kFunctions[I].name...};
}

constexpr std::array<std::string_view, ScriptRegistry::kFunctionCount> kFunctionNames = namesOf(
    std::make_index_sequence<ScriptRegistry::kFunctionCount>());

// The position is the run order, and runInstallers relies on DomParser being at index 0 to leave
// it out.
constexpr std::array<std::string_view, ScriptRegistry::kInstallerCount> kInstallerNames = {
    "DomParser", "Dom", "Canvas2D", "TextInput", "FsAndWebSocket", "Media", "IndexedDB", "WebGL", "NativeRender",
};

// A linear search that answers Count for an unknown name, because find then returns end(). Among
// the installers "Canvas2D" gives 2 and an unlisted name gives 9, so callers must check the result
// before they index with it.
template<std::size_t Count>
std::size_t indexOf(const std::array<std::string_view, Count>& names, std::string_view name)
{
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

// Every function object of every registry shares this class; its private data is the slot.
JSClassRef functionClass()
{
    // Created on the first call and not released here, so the function objects of a later registry
    // can use the same class.
    static JSClassRef made = [] {
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.className = "Function";
        definition.callAsFunction = ScriptRegistry::callFunction;
        return JSClassCreate(&definition);
    }();
    return made;
}

} // namespace

const std::array<std::string_view, ScriptRegistry::kFunctionCount>& ScriptRegistry::functionNames()
{
    return kFunctionNames;
}

const std::array<std::string_view, ScriptRegistry::kInstallerCount>& ScriptRegistry::installerNames()
{
    return kInstallerNames;
}

ScriptRegistry::ScriptRegistry()
{
    // Each slot holds the address of this registry. That is why copying is deleted: copied slots
    // would still lead to the first registry.
    for (std::size_t i = 0; i < kFunctionCount; ++i)
        m_slots[i] = {this, i};
}

bool ScriptRegistry::addFunction(std::string_view name, NativeFunction function)
{
    std::size_t index = indexOf(kFunctionNames, name);
    if (index >= kFunctionCount) {
        nativeLog(LogLevel::Error, "ostrel_native has no function %.*s", static_cast<int>(name.size()), name.data());
        return false;
    }
    // Function objects carry an index and not the function itself, so a binding made or replaced
    // after installNativeObject takes effect on the next call.
    m_functions[index] = std::move(function);
    return true;
}

bool ScriptRegistry::addClassInstaller(std::string_view name, ClassInstaller installer)
{
    std::size_t index = indexOf(kInstallerNames, name);
    if (index >= kInstallerCount) {
        nativeLog(LogLevel::Error, "no script-class installer is named %.*s", static_cast<int>(name.size()),
                  name.data());
        return false;
    }
    // Storing an installer does not run it: one registered after runInstallers has passed its
    // index waits for another run.
    m_installers[index] = std::move(installer);
    return true;
}

bool ScriptRegistry::hasFunction(std::string_view name) const
{
    std::size_t index = indexOf(kFunctionNames, name);
    // The range test must come first, since an unknown name gives kFunctionCount, one past the
    // last element.
    return index < kFunctionCount && m_functions[index];
}

JSObjectRef ScriptRegistry::installNativeObject(JSContextRef ctx, JSObjectRef target)
{
    JSObjectRef object = JSObjectMake(ctx, nullptr, nullptr);
    // Script calls these through call and apply too, so they inherit from Function.prototype.
    JSValueRef functionPrototype = nullptr;
    // If the global Function is not an object, functionPrototype stays null and the loop leaves
    // each function with the prototype it was made with.
    if (JSObjectRef constructor = jsValueAsObject(ctx,
                                                  getPropertyByName(ctx, JSContextGetGlobalObject(ctx), "Function")))
        functionPrototype = getPropertyByName(ctx, constructor, "prototype");
    for (std::size_t i = 0; i < kFunctionCount; ++i) {
        // A callable object per name whose private data is its slot: the call reaches this
        // registry and the name's index without a lookup.
        std::string name(kFunctionNames[i]);
        // The slot is lent, not given: the class sets no finalizer, so collecting a function
        // object frees nothing in the registry.
        JSObjectRef function = JSObjectMake(ctx, functionClass(), &m_slots[i]);
        if (functionPrototype)
            JSObjectSetPrototype(ctx, function, functionPrototype);
        ScriptValue {ctx, object}.setProperty(name.c_str(), function);
    }
    ScriptValue {ctx, target}.setProperty("ostrel_native", object);
    return object;
}

void ScriptRegistry::runInstallers(JSContextRef ctx, JSObjectRef ostrelNative, bool skipDomParser) const
{
    for (std::size_t i = 0; i < kInstallerCount; ++i) {
        // An empty installer is passed over, since calling an empty std::function throws. With
        // skipDomParser, index 0 is left out even when it is registered, and the run starts with
        // Dom at index 1.
        if (!m_installers[i] || (skipDomParser && i == 0))
            continue;
        m_installers[i](ctx, ostrelNative);
    }
}

JSValueRef ScriptRegistry::callFunction(JSContextRef ctx, JSObjectRef function, JSObjectRef, size_t count,
                                        const JSValueRef arguments[], JSValueRef*)
{
    auto* slot = static_cast<Slot*>(JSObjectGetPrivate(function));
    if (!slot || !slot->registry)
        return JSValueMakeUndefined(ctx);
    // One of the points where a script that runs on and on is looked at: past its page's memory
    // limit, or once a stop was asked for, it is ended as soon as this call returns.
    ScriptEngine::mayRunScript(ctx);
    // The call goes ahead whatever mayRunScript answered. The exception parameter is left unused,
    // so a native function can tell script of a failure only through its result.
    return slot->registry->call(slot->index, NativeArgs(ctx, count, arguments));
}

JSValueRef ScriptRegistry::call(std::size_t index, const NativeArgs& args)
{
    // The function is looked up at call time, and an empty one is not called but answered from the
    // table.
    if (m_functions[index])
        return m_functions[index](args);
    return neutral(index, args);
}

JSValueRef ScriptRegistry::neutral(std::size_t index, const NativeArgs& args)
{
    // The flag is kept per name and per registry, so a function that script calls on every frame
    // logs one warning. Nothing resets it, even if the name is bound and unbound again.
    if (!m_reportedUnbound[index]) {
        m_reportedUnbound[index] = true;
        std::string_view name = kFunctionNames[index];
        nativeLog(LogLevel::Warning, "ostrel_native.%.*s is not available", static_cast<int>(name.size()), name.data());
    }
    // The answer has the type a script caller can go on with: getOption gives null, addTimer gives
    // 0 and httpRequest gives -1.
    switch (kFunctions[index].neutral) {
    case Neutral::Undefined:
        return args.makeUndefined();
    case Neutral::EmptyText:
        return args.makeString(std::string());
    case Neutral::Zero:
        return args.makeNumber(0);
    case Neutral::False:
        return args.makeBoolean(false);
    case Neutral::Null:
        return args.makeNull();
    case Neutral::MinusOne:
        return args.makeNumber(-1);
    case Neutral::Origin:
        return args.makeString("0,0");
    case Neutral::LoadResource:
        // Only the seven-argument form answers a task id.
        return args.count() == 7 ? args.makeNumber(-1) : args.makeUndefined();
    }
    // Reached only by a value without a case above, so that each path returns a script value.
    return args.makeUndefined();
}

} // namespace ostrel
