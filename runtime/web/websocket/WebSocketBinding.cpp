// The script class "WebSocket" on ostrel_native: a constructor and the methods
// open, send, close (code, reason) and bufferedAmount. Every callback but bufferedAmount
// (a number) answers undefined; none throws, and a call on an object that is
// not a WebSocket does nothing.

#include "runtime/core/NativeContext.h"
#include "runtime/script/ScriptClass.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ScriptRegistry.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/script/TypedArraySupport.h"
#include "runtime/script/ValueConversions.h"
#include "runtime/web/websocket/WebSocket.h"

#include <cstdlib>

namespace ostrel {

namespace {

// Script can take a method off one object and call it on another, so the class is checked before
// the private pointer is read. A null or foreign object gives null, and each caller then leaves
// without touching a socket.
WebSocket* webSocketOf(JSContextRef ctx, JSObjectRef self)
{
    if (!self || !JSValueIsObjectOfClass(ctx, self, WebSocket::scriptClass()))
        return nullptr;
    return static_cast<WebSocket*>(static_cast<BoundObject*>(JSObjectGetPrivate(self)));
}

// Arguments given to the constructor are ignored: the new socket stays in the Connecting state
// until open is called. The reference that new creates may go only after bindNativeObject has made
// the binding's, or the count would reach zero and free the socket.
JSObjectRef construct(JSContextRef ctx, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    auto* socket = new WebSocket;
    JSObjectRef object = JSObjectMake(ctx, WebSocket::scriptClass(), socket);
    bindNativeObject(ctx, socket, object);
    // The script object owns it now: only the binding's reference stays.
    socket->release();
    return object;
}

JSValueRef scriptOpen(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t count, const JSValueRef arguments[],
                      JSValueRef*)
{
    if (WebSocket* socket = webSocketOf(ctx, self)) {
        std::string url = jsArgToString(ctx, count, arguments, 0);
        std::string protocols = jsArgToString(ctx, count, arguments, 1);
        JSValueRef callbacksValue = jsArg(count, arguments, 2);
        // Holds the callbacks object for the length of this call, since open only borrows the
        // pointer and the socket must take its own hold. It stays empty when the argument is
        // missing.
        ObjectRef<BoundObject> callbacks;
        if (callbacksValue)
            callbacks = toNativeObject(ctx, callbacksValue);
        // The queue is reached through the engine and its native context. If either is missing,
        // open gets a null queue and makes no connection, but still takes the callbacks.
        ScriptEngine* engine = ScriptEngine::fromContext(ctx);
        NativeContext* context = engine ? engine->nativeContext() : nullptr;
        socket->open(url, protocols, callbacks.get(), context ? context->scriptQueue() : nullptr);
    }
    return JSValueMakeUndefined(ctx);
}

JSValueRef scriptSend(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t count, const JSValueRef arguments[],
                      JSValueRef*)
{
    WebSocket* socket = webSocketOf(ctx, self);
    JSValueRef data = jsArg(count, arguments, 0);
    if (!socket || !data)
        return JSValueMakeUndefined(ctx);
    if (JSValueIsString(ctx, data)) {
        socket->sendText(jsArgToString(ctx, count, arguments, 0));
        return JSValueMakeUndefined(ctx);
    }
    // A value that is neither a string nor typed array data is dropped without an error.
    int type = jsTypedArrayType(ctx, data);
    if (type == kTypedArrayNone)
        return JSValueMakeUndefined(ctx);
    TypedArrayBytes bytes = getTypedArrayBytes(ctx, data, type);
    // A null pointer goes on with length 0, so sendBinary is not told of bytes that are not there.
    // An owned buffer is freed right after the call, so nothing may read it later.
    socket->sendBinary(bytes.bytes, bytes.bytes ? bytes.byteLength : 0);
    if (bytes.owned)
        std::free(bytes.bytes);
    return JSValueMakeUndefined(ctx);
}

// close(code, reason): a code that is not a whole number in the close frame's range, or none,
// is no code; the reason goes only with a code.
JSValueRef scriptClose(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t count, const JSValueRef arguments[],
                       JSValueRef*)
{
    WebSocket* socket = webSocketOf(ctx, self);
    if (!socket)
        return JSValueMakeUndefined(ctx);
    int code = 0;
    std::string reason;
    JSValueRef codeValue = jsArg(count, arguments, 0);
    if (codeValue && JSValueIsNumber(ctx, codeValue)) {
        double number = JSValueToNumber(ctx, codeValue, nullptr);
        // The range is tested first, so the cast to int can't overflow, and NaN fails it. 4000
        // passes; 1000.5 is cut to 1000 and no longer equal; 70000 is out of range. The last two
        // leave code at 0. The socket's close narrows the range further.
        if (number >= 1 && number <= 65535 && number == static_cast<int>(number))
            code = static_cast<int>(number);
    }
    JSValueRef reasonValue = jsArg(count, arguments, 1);
    // A null or undefined reason counts as none, so it is not turned into text.
    if (code && reasonValue && !JSValueIsUndefined(ctx, reasonValue) && !JSValueIsNull(ctx, reasonValue))
        reason = jsArgToString(ctx, count, arguments, 1);
    socket->close(code, reason);
    return JSValueMakeUndefined(ctx);
}

JSValueRef scriptBufferedAmount(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t, const JSValueRef[],
                                JSValueRef*)
{
    WebSocket* socket = webSocketOf(ctx, self);
    return JSValueMakeNumber(ctx, socket ? static_cast<double>(socket->bufferedAmount()) : 0);
}

} // namespace

JSClassRef WebSocket::scriptClass()
{
    static const JSStaticFunction functions[] = {
        {"open", scriptOpen, kJSPropertyAttributeNone},
        {"send", scriptSend, kJSPropertyAttributeNone},
        {"close", scriptClose, kJSPropertyAttributeNone},
        {"bufferedAmount", scriptBufferedAmount, kJSPropertyAttributeNone},
        {nullptr, nullptr, 0},
    };
    // Made on the first call and kept, because the class check in webSocketOf compares against
    // this one class.
    static JSClassRef made = makeScriptClass("WebSocket", nullptr, functions, boundObjectFinalize);
    return made;
}

void installWebSocketClass(JSContextRef ctx, JSObjectRef ostrelNative)
{
    makeClassConstructor(ctx, ostrelNative, WebSocket::scriptClass(), "WebSocket", construct);
}

void registerWebSocketClass(ScriptRegistry& registry)
{
    registry.addClassInstaller("FsAndWebSocket", installWebSocketClass);
}

} // namespace ostrel
