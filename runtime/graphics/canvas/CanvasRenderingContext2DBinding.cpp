// The script class "CanvasRenderingContext2D": functions taking plain numbers,
// texts and typed arrays; the page layer builds the browser API over them. A
// function whose this is no 2D context answers undefined and calls nothing, and
// an image or canvas argument of another class counts as none.

#include "runtime/graphics/canvas/CanvasRenderingContext2D.h"
#include "runtime/graphics/gl/GraphicsMemory.h"
#include "runtime/graphics/image/Image.h"
#include "runtime/script/BoundObject.h"
#include "runtime/script/NativeArgs.h"
#include "runtime/script/ScriptClass.h"
#include "runtime/script/TypedArrayArg.h"
#include "runtime/web/dom/HTMLCanvasElement.h"

namespace ostrel {

namespace {

// F is a captureless lambda passed as a template argument, so each table row gets a plain function
// of its own in the shape JavaScriptCore calls, with no lookup by name at run time. The wrapper
// finds the context behind this, holds it, and passes F the context and the wrapped arguments;
// what F returns is the script's result. The exception slot is left unnamed, so no error is
// reported to script through it here.
template<auto F>
JSValueRef call(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t count, const JSValueRef arguments[],
                JSValueRef*)
{
    CanvasRenderingContext2D* context = canvas2DContextOf(ctx, self);
    if (!context)
        return JSValueMakeUndefined(ctx);
    // A reference of the call's own, kept until F has returned: the body goes on using the context
    // after steps that may drop other references, and the raw pointer alone would not keep it
    // alive.
    ObjectRef<CanvasRenderingContext2D> keep = ObjectRef<CanvasRenderingContext2D>::retained(context);
    return F(*context, NativeArgs(ctx, count, arguments));
}

// Null for a missing argument, a plain value or an object of another class. The class test must
// come before the private pointer is read, since an object of a foreign class may keep something
// there that is no BoundObject. The dynamic_cast then checks the C++ type as well, so a mismatch
// between the two also ends in null.
template<typename T>
T* objectOfClass(const NativeArgs& a, std::size_t i, JSClassRef jsClass)
{
    JSValueRef value = a.at(i);
    if (!value || !JSValueIsObjectOfClass(a.ctx(), value, jsClass))
        return nullptr;
    // The value is known to be an object by now, so the conversion hands back that same object and
    // the exception slot can be null.
    JSObjectRef object = JSValueToObject(a.ctx(), value, nullptr);
    return object ? dynamic_cast<T*>(static_cast<BoundObject*>(JSObjectGetPrivate(object))) : nullptr;
}

// The numbers after the source of drawImage and drawCanvas: 2, 4 or 8, else none.
std::size_t drawValues(const NativeArgs& a, float values[8])
{
    // With no arguments this wraps round to the largest size_t; the test below returns before the
    // count is used, so the two must stay together.
    std::size_t count = a.count() - 1;
    if (a.count() != 3 && a.count() != 5 && a.count() != 9)
        return 0;
    // Argument 0 is the source, so the numbers move down by one: for (image, 10, 20) the argument
    // count is 3, values[0] is 10, values[1] is 20 and the result is 2. Nine arguments fill the
    // eight slots exactly. On a result of 0 nothing has been written, and the callers skip the
    // draw.
    for (std::size_t i = 0; i < count; ++i)
        values[i] = a.f32(i + 1);
    return count;
}

// The number of arguments picks the kind of style: one is a colour packed in 32 bits, two are a
// gradient type and a typed array with its data. With another count the style stays as it was.
// Fill is fixed for each instantiation, so the fill and stroke entries share this body.
template<bool Fill>
JSValueRef setStyle(CanvasRenderingContext2D& c, const NativeArgs& a)
{
    if (a.count() == 1) {
        if (Fill)
            c.nativeSetFillStyle(a.u32(0));
        else
            c.nativeSetStrokeStyle(a.u32(0));
    } else if (a.count() == 2) {
        // The byte pointer below is taken from this object, which therefore stays in scope until
        // the setter has returned.
        TypedArrayArg buffer(a.ctx(), a.at(1));
        const auto* bytes = static_cast<const std::uint8_t*>(buffer.bytes());
        // An empty array still reaches the setter, with length 0, so the setter has to cope with a
        // type that comes without data.
        std::size_t length = buffer.empty() ? 0 : buffer.byteLength();
        if (Fill)
            c.setFillGradient(a.i32(0), bytes, length);
        else
            c.setStrokeGradient(a.i32(0), bytes, length);
    }
    return a.makeUndefined();
}

// Expands to one row of the table: the name, the callback made from the body, and no property
// attributes, which leaves the function writable and deletable by script. The body is variadic so
// that a comma outside parentheses would not split it. It sees the context as c and the arguments
// as a, and has to return a value on each path.
#define CALL(name, ...)                                                                                                \
    {                                                                                                                  \
        name, call<[](CanvasRenderingContext2D& c, const NativeArgs& a) -> JSValueRef {                                \
            (void)c;                                                                                                   \
            __VA_ARGS__                                                                                                \
        }>,                                                                                                            \
            kJSPropertyAttributeNone                                                                                   \
    }

// JavaScriptCore reads the rows up to the one with a null name, so new entries go before it. Most
// bodies answer undefined; the text measuring functions return a number and toTempFilePathSync a
// string. nativeGetImageData writes into the array passed as argument 4 and drops the native
// result, so script is not told whether anything was written.
const JSStaticFunction kFunctions[] = {
    CALL("scale", c.scale(a.f32(0), a.f32(1)); return a.makeUndefined();),
    CALL("rotate", c.rotate(a.f32(0)); return a.makeUndefined();),
    CALL("translate", c.translate(a.f32(0), a.f32(1)); return a.makeUndefined();),
    CALL("transform", c.transform(a.f32(0), a.f32(1), a.f32(2), a.f32(3), a.f32(4), a.f32(5));
         return a.makeUndefined();),
    CALL("setTransform", c.setTransform(a.f32(0), a.f32(1), a.f32(2), a.f32(3), a.f32(4), a.f32(5));
         return a.makeUndefined();),
    CALL("save", c.save(); return a.makeUndefined();),
    CALL("restore", c.restore(); return a.makeUndefined();),
    // Asked by script, with the image and this context held as its arguments and nothing
    // half drawn: a picture the budget has no room for may free what the collector finds
    // first. The batched form draws in the middle of a flush, and only tries again later.
    CALL(
        "nativeDrawImage", float values[8]; std::size_t n = drawValues(a, values); if (n) {
            // Found among the bound objects: the most frequent call of a 2D game asks the engine
            // nothing about its image.
            Image* image = boundObjectAs<Image>(a.at(0));
            // Room has to be made before the draw is queued, and the canvas's own byte size goes
            // into the request. Without an image this step is skipped, yet the draw is still
            // called, with null.
            if (image)
                image->makeRoomToDraw(GraphicsMemory::canvasBytes(c.textureWidth(), c.textureHeight()));
            c.nativeDrawImage(image, values, n);
        } return a.makeUndefined();),
    // The same for the copy of the canvas drawn, which the canvas argument and this context hold.
    CALL(
        "nativeDrawCanvas", float values[8]; std::size_t n = drawValues(a, values); if (n) {
            // This object lives to the end of the block and so spans the draw; as an unnamed
            // temporary it would be gone before the draw began.
            GraphicsMemory::ScriptCall scriptCall;
            c.nativeDrawCanvas(objectOfClass<HTMLCanvasElement>(a, 0, HTMLCanvasElement::scriptClass()), values, n);
        } return a.makeUndefined();),
    CALL("nativeSetComposite", c.nativeSetComposite(a.i32(0)); return a.makeUndefined();),
    CALL("nativeSetGlobalAlpha", c.nativeSetGlobalAlpha(a.f32(0)); return a.makeUndefined();),
    CALL("nativeSetFillStyle", return setStyle<true>(c, a);),
    CALL("nativeSetLineWidth", c.nativeSetLineWidth(a.f32(0)); return a.makeUndefined();),
    CALL("nativeSetLineCap", c.nativeSetLineCap(a.i32(0)); return a.makeUndefined();),
    CALL("nativeSetStrokeStyle", return setStyle<false>(c, a);),
    CALL("nativeSetFontInfo", c.nativeSetFontInfo(a.f32(0), a.flag(1), a.flag(2)); return a.makeUndefined();),
    CALL("clearRect", c.clearRect(a.i32(0), a.i32(1), a.i32(2), a.i32(3)); return a.makeUndefined();),
    CALL("beginPath", c.beginPath(); return a.makeUndefined();),
    CALL("closePath", c.closePath(); return a.makeUndefined();),
    CALL("clip", c.clip(); return a.makeUndefined();),
    CALL("fill", c.fill(); return a.makeUndefined();),
    CALL("fillRect", c.fillRect(a.f32(0), a.f32(1), a.f32(2), a.f32(3)); return a.makeUndefined();),
    CALL("stroke", c.stroke(); return a.makeUndefined();),
    CALL("rect", c.rect(a.f32(0), a.f32(1), a.f32(2), a.f32(3)); return a.makeUndefined();),
    CALL("moveTo", c.moveTo(a.f32(0), a.f32(1)); return a.makeUndefined();),
    CALL("lineTo", c.lineTo(a.f32(0), a.f32(1)); return a.makeUndefined();),
    CALL("quadraticCurveTo", c.quadraticCurveTo(a.f32(0), a.f32(1), a.f32(2), a.f32(3)); return a.makeUndefined();),
    CALL("bezierCurveTo", c.bezierCurveTo(a.f32(0), a.f32(1), a.f32(2), a.f32(3), a.f32(4), a.f32(5));
         return a.makeUndefined();),
    CALL("nativeArc", c.nativeArc(a.f32(0), a.f32(1), a.f32(2), a.f32(3), a.f32(4), a.flag(5));
         return a.makeUndefined();),
    CALL("nativeSetFontPath", c.nativeSetFontPath(a.text(0)); return a.makeUndefined();),
    CALL("nativeGetTextWidth", return a.makeNumber(c.nativeGetTextWidth(a.text(0)));),
    CALL("nativeSetTextBaseline", c.nativeSetTextBaseline(a.text(0)); return a.makeUndefined();),
    CALL("nativeSetTextAlign", c.nativeSetTextAlign(a.text(0)); return a.makeUndefined();),
    CALL("strokeText", c.strokeText(a.text(0), a.f32(1), a.f32(2)); return a.makeUndefined();),
    CALL("fillText", c.fillText(a.text(0), a.f32(1), a.f32(2)); return a.makeUndefined();),
    CALL("nativeGetImageData", TypedArrayArg destination(a.ctx(), a.at(4));
         if (!destination.empty())
             c.nativeGetImageData(a.i32(0), a.i32(1), a.i32(2), a.i32(3),
                                  static_cast<std::uint8_t*>(const_cast<void*>(destination.bytes())),
                                  destination.byteLength());
         return a.makeUndefined();),
    CALL("nativePutImageData", TypedArrayArg data(a.ctx(), a.at(0));
         if (!data.empty())
             c.nativePutImageData(static_cast<const std::uint8_t*>(data.bytes()), data.byteLength(), a.i32(1), a.i32(2),
                                  a.i32(3), a.i32(4), a.i32(5), a.i32(6), a.i32(7), a.i32(8));
         return a.makeUndefined();),
    // The batched stream carries these as commands; without it the page reaches them here.
    CALL("setCanvasWidth", c.setCanvasWidth(a.i32(0)); return a.makeUndefined();),
    CALL("setCanvasHeight", c.setCanvasHeight(a.i32(0)); return a.makeUndefined();),
    CALL("cutTextWithWidth", return a.makeNumber(c.cutTextWithWidth(a.text(0), a.f32(1)));),
    CALL("toTempFilePathSync",
         return a.makeString(
             c.toTempFilePathSync(a.i32(0), a.i32(1), a.i32(2), a.i32(3), a.i32(4), a.i32(5), a.flag(6), a.f32(7)));),
    {nullptr, nullptr, 0},
};

#undef CALL

} // namespace

JSClassRef CanvasRenderingContext2D::scriptClass()
{
    // Made on the first call and the same from then on. The class tests on script values compare
    // against this one object, so a second class of the same name would not match contexts made
    // with the first.
    static JSClassRef jsClass = makeScriptClass("CanvasRenderingContext2D", nullptr, kFunctions, boundObjectFinalize);
    return jsClass;
}

void installCanvasRenderingContext2DClass(JSContextRef ctx, JSObjectRef target)
{
    // The class is made even when target is null; only the constructor property is left out then.
    JSClassRef jsClass = CanvasRenderingContext2D::scriptClass();
    if (target)
        makeClassConstructor(ctx, target, jsClass, "CanvasRenderingContext2D", illegalConstructor);
}

} // namespace ostrel
