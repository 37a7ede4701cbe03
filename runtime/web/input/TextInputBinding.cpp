// The script class "TextInput": show, hide, setBound and setText on the object
// the engine puts at ostrel_native.textInput. Each answers undefined and does
// nothing on an object that is not a native TextInput.

#include "runtime/script/ScriptClass.h"
#include "runtime/script/ScriptNamedCalls.h"
#include "runtime/script/ScriptRegistry.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/script/ValueConversions.h"
#include "runtime/web/input/TextInput.h"

namespace ostrel {

namespace {

// The private pointer is untyped, so the class is checked before it is read; on an object of
// another class the cast would reinterpret foreign data. The pointer is taken back as the
// BoundObject it is treated as, and the dynamic cast then finds the TextInput part. A null pointer
// stays null through both casts, so callers need only one test.
TextInput* textInputOf(JSContextRef ctx, JSObjectRef self)
{
    if (!self || !JSValueIsObjectOfClass(ctx, self, TextInput::scriptClass()))
        return nullptr;
    return dynamic_cast<TextInput*>(static_cast<BoundObject*>(JSObjectGetPrivate(self)));
}

// An argument script left out counts as 0, so a short call still reaches the native method.
std::int32_t intArg(JSContextRef ctx, size_t count, const JSValueRef arguments[], size_t index)
{
    JSValueRef value = jsArg(count, arguments, index);
    return value ? jsValueToInt(ctx, value) : 0;
}

JSValueRef scriptShow(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t count, const JSValueRef arguments[],
                      JSValueRef*)
{
    // Script passes kind, id and options in that order. The options stay raw text here; for kind 3
    // they are the JSON that TextInputConfig::parse reads.
    if (TextInput* input = textInputOf(ctx, self))
        input->show(intArg(ctx, count, arguments, 0), intArg(ctx, count, arguments, 1),
                    jsArgToString(ctx, count, arguments, 2));
    return JSValueMakeUndefined(ctx);
}

JSValueRef scriptHide(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t, const JSValueRef[], JSValueRef*)
{
    if (TextInput* input = textInputOf(ctx, self))
        input->hide();
    return JSValueMakeUndefined(ctx);
}

JSValueRef scriptSetBound(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t count, const JSValueRef arguments[],
                          JSValueRef*)
{
    if (TextInput* input = textInputOf(ctx, self))
        input->setBound(jsArgToString(ctx, count, arguments, 0));
    return JSValueMakeUndefined(ctx);
}

JSValueRef scriptSetText(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t count, const JSValueRef arguments[],
                         JSValueRef*)
{
    // Text comes first, colour second. With the colour left out, intArg gives 0, which as 0xRRGGBB
    // is black.
    if (TextInput* input = textInputOf(ctx, self))
        input->setText(jsArgToString(ctx, count, arguments, 0), intArg(ctx, count, arguments, 1));
    return JSValueMakeUndefined(ctx);
}

} // namespace

JSClassRef TextInput::scriptClass()
{
    // JavaScriptCore finds the end of this table by its null name, so the last entry must stay
    // last.
    static const JSStaticFunction functions[] = {
        {"show", scriptShow, kJSPropertyAttributeNone},
        {"hide", scriptHide, kJSPropertyAttributeNone},
        {"setBound", scriptSetBound, kJSPropertyAttributeNone},
        {"setText", scriptSetText, kJSPropertyAttributeNone},
        {nullptr, nullptr, 0},
    };
    // Made once and kept, because textInputOf compares objects against this very class. A second
    // class of the same name would make its check fail for objects wrapped with the first.
    static JSClassRef made = makeScriptClass("TextInput", nullptr, functions, boundObjectFinalize);
    return made;
}

void TextInput::createScriptObject(JSContextRef ctx)
{
    // Wrapping with scriptClass() is what lets textInputOf recognise the object when script calls
    // a method on it.
    wrapNativeObject(ctx, scriptClass(), this);
}

void TextInput::notifyText(const std::string& text)
{
    callNamedMethodWithIntAndString(this, "notify", 1, text);
}

void TextInput::notifyClosed(std::int32_t id)
{
    callNamedMethodWithTwoInts(this, "notify", 2, id);
}

void TextInput::wxNotify(std::int32_t code, std::int32_t value)
{
    callNamedMethodWithTwoInts(this, "wxnotify", code, value);
}

// The payload's type picks the overload: a keyboard top reaches script as a number, typed text as
// a string.
void TextInput::wxNotify(std::int32_t code, const std::string& text)
{
    callNamedMethodWithIntAndString(this, "wxnotify", code, text);
}

void installTextInputClass(JSContextRef ctx, JSObjectRef ostrelNative)
{
    makeClassConstructor(ctx, ostrelNative, TextInput::scriptClass(), "TextInput", illegalConstructor);
}

void registerTextInputClass(ScriptRegistry& registry)
{
    registry.addClassInstaller("TextInput", installTextInputClass);
}

} // namespace ostrel
