// ostrel_native's request and resource functions on the web library's network,
// and require's script locator.

#include "runtime/script/BoundObject.h"
#include "runtime/script/ScriptRegistry.h"
#include "runtime/script/VariantConversions.h"
#include "runtime/web/WebLibrary.h"
#include "runtime/web/loader/ScriptRequest.h"

namespace ostrel {

namespace {

using RequestFunction = std::int32_t (*)(INetwork* network, const std::string& url, const std::string& method,
                                         const std::string& headers, const Variant& body, bool binary,
                                         BoundObject* callback, std::uint32_t timeout);

// The seven-argument form (url, method, headers, body, binary, callbacks, timeout); -1 when
// the callbacks are not an object.
JSValueRef request(RequestFunction function, INetwork* network, const NativeArgs& a)
{
    // The callbacks are taken before anything else, so a call without them returns -1 before its
    // body is converted or the network function runs.
    ObjectRef<BoundObject> callback = a.object(5);
    if (!callback)
        return a.makeNumber(-1);
    // A missing fourth argument becomes a real undefined value, so the conversion gets one even
    // when script passed fewer arguments.
    Variant body = jsValueToVariant(a.ctx(), a.at(3) ? a.at(3) : a.makeUndefined());
    return a.makeNumber(function(network, a.text(0), a.text(1), a.text(2), body, a.flag(4), callback.get(), a.u32(6)));
}

} // namespace

// Each function captures the library by reference and asks it for the network at every call, so a
// changed network is picked up without registering again. The library must outlive the registered
// functions.
void registerScriptRequests(ScriptRegistry& registry, WebLibrary& library)
{
    registry.addFunction("loadResource", [&library](const NativeArgs& a) {
        // Two forms only: (url, callbacks) and the full seven arguments.
        if (a.count() == 7)
            return request(OstrelNative::loadResource, library.network(), a);
        // Three to six arguments are ignored like none at all: no request starts, and script gets
        // undefined rather than -1.
        if (a.count() != 2)
            return a.makeUndefined();
        // The short form sends a get with no headers, an undefined body and a timeout of 0. Its
        // request id is dropped, so script has nothing to pass to abortNetworkTask.
        if (ObjectRef<BoundObject> callback = a.object(1)) {
            OstrelNative::loadResource(library.network(), a.text(0), "get", "", Variant::undefined(), false,
                                       callback.get(), 0);
        }
        return a.makeUndefined();
    });
    registry.addFunction("loadResourceSync", [&library](const NativeArgs& a) {
        // There is no count check here: the callbacks must still stand at index 5. The id, or the
        // -1 for missing callbacks, is discarded.
        request(OstrelNative::loadResourceSync, library.network(), a);
        return a.makeUndefined();
    });
    registry.addFunction("httpRequest", [&library](const NativeArgs& a) {
        return request(OstrelNative::httpRequest, library.network(), a);
    });
    registry.addFunction("abortNetworkTask", [&library](const NativeArgs& a) {
        OstrelNative::abortNetworkTask(library.network(), a.i32(0));
        return a.makeUndefined();
    });
    // Arguments are url, callbacks, type, asynchronous. Without a callback object nothing is read,
    // since the result would have nowhere to go.
    registry.addFunction("readResource", [&library](const NativeArgs& a) {
        if (ObjectRef<BoundObject> callback = a.object(1))
            OstrelNative::readResource(library.network(), a.text(0), callback.get(), a.i32(2), a.flag(3));
        return a.makeUndefined();
    });
    registry.setScriptLocator([&library](const std::string& path, std::string* filePath, std::string* charset,
                                         std::optional<std::string>* source) {
        OstrelNative::locateScript(library.network(), path, filePath, charset, source);
    });
}

} // namespace ostrel
