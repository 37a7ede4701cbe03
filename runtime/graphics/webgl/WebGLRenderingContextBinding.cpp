// The script class "WebGLRenderingContext": one function per WebGL call, in the
// order the start-up scripts and the batch encoder expect. A function whose this
// object is no WebGL context answers undefined and calls nothing; arguments
// convert without throwing (an object of the wrong class counts as none), and
// uniform locations travel as the GL location + 1 so that 0 means none.

#include "runtime/graphics/gl/GraphicsMemory.h"
#include "runtime/graphics/image/Image.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"
#include "runtime/script/Float32ArrayArg.h"
#include "runtime/script/Int32ArrayArg.h"
#include "runtime/script/NativeArgs.h"
#include "runtime/script/ScriptClass.h"
#include "runtime/script/TypedArrayArg.h"
#include "runtime/script/TypedArrayOutArg.h"
#include "runtime/script/ValueConversions.h"
#include "runtime/script/VariantConversions.h"
#include "runtime/web/dom/HTMLCanvasElement.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace ostrel {

namespace {

using Body = JSValueRef (*)(WebGLRenderingContext&, const NativeArgs&);

// Adapts one function body to JavaScriptCore's callback signature. F is a template argument, so
// every table entry gets an instantiation of its own and the engine needs only a plain function
// pointer, with no data to say which WebGL call is meant. The last parameter, where a callback
// would report an exception, is left untouched.
template<auto F>
JSValueRef call(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t count, const JSValueRef arguments[],
                JSValueRef*)
{
    // This test has to come before everything else, because the bodies take the context by
    // reference and none of them checks it again. A function detached from its object and called
    // bare ends here.
    WebGLRenderingContext* gl = webGLContextOf(ctx, self);
    if (!gl)
        return JSValueMakeUndefined(ctx);
    // Script may drop its last reference to the context during a call (a callback): hold one.
    ObjectRef<WebGLRenderingContext> keep = ObjectRef<WebGLRenderingContext>::retained(gl);
    // Script holds the call's arguments and nothing is half drawn: an upload the budget
    // refuses may free what the game dropped first.
    GraphicsMemory::ScriptCall scriptCall;
    // Locals go in reverse order once F has returned: the argument wrapper first, then scriptCall,
    // then keep. The context therefore outlives the ScriptCall scope, so keep must stay declared
    // above it.
    return F(*gl, NativeArgs(ctx, count, arguments));
}

// A uniform location from script: the GL location + 1; none (0, null, NaN) gives -1.
GLint location(const NativeArgs& a, std::size_t i)
{
    // Script's 5 becomes GL location 4 and script's 0 becomes -1, a location for which GL ignores
    // uniform writes without an error. The value is widened to 64 bits before the subtraction
    // because taking 1 from the lowest 32-bit integer would overflow. getUniformLocation in the
    // table adds the 1 that is taken off here, so the two must change together.
    return static_cast<GLint>(static_cast<std::int64_t>(a.i32(i)) - 1);
}

// Byte offsets come as numbers. One below 0 or not finite is -1, which the call refuses with
// INVALID_VALUE rather than taking it as 0; one past any buffer stays past it.
GLintptr offset(const NativeArgs& a, std::size_t i)
{
    // Read as a double rather than through i32, so offsets past 2 GB keep their value and NaN or
    // infinity can still be told apart from 0.
    double value = a.number(i);
    // The bound is -1 and not 0 because the cast below cuts towards zero: -0.5 passes and becomes
    // 0, while -1 and -3.7 both give -1. NaN has to be caught by isfinite, since its comparison
    // with -1 is false.
    if (!std::isfinite(value) || value <= -1)
        return -1;
    // Casting a double that doesn't fit the integer type is undefined in C++, so the value is
    // capped first: 1e300 becomes 9.0e15, which a 64-bit GLintptr holds and a double represents
    // exactly.
    return static_cast<GLintptr>(std::min(value, 9.0e15));
}

// The pointer is borrowed, as with the other object helpers below: nothing here retains it, so it
// is good for the running call only. Code that wants to keep the object must take its own
// reference.
WebGLBuffer* buffer(const NativeArgs& a, std::size_t i)
{
    return webGLBufferOf(a.ctx(), a.at(i));
}
// None has to come through as null and not end the call, because binding null is how WebGL script
// returns to the default framebuffer.
WebGLFramebuffer* framebuffer(const NativeArgs& a, std::size_t i)
{
    return webGLFramebufferOf(a.ctx(), a.at(i));
}
// Serves both binding and attaching, where null is a meaningful argument too: in WebGL it unbinds
// or detaches.
WebGLRenderbuffer* renderbuffer(const NativeArgs& a, std::size_t i)
{
    return webGLRenderbufferOf(a.ctx(), a.at(i));
}
// The index is a parameter because the program is not the sole object in some calls: attachShader
// and detachShader take it from argument 0 and the shader from argument 1.
WebGLProgram* program(const NativeArgs& a, std::size_t i)
{
    return webGLProgramOf(a.ctx(), a.at(i));
}
// A null result is passed on to the context unchanged; the table entries that use this helper
// don't test it themselves.
WebGLShader* shader(const NativeArgs& a, std::size_t i)
{
    return webGLShaderOf(a.ctx(), a.at(i));
}
// Null is passed through here as well, since bindTexture with null unbinds the target and
// framebufferTexture2D with null detaches the attachment.
WebGLTexture* texture(const NativeArgs& a, std::size_t i)
{
    return webGLTextureOf(a.ctx(), a.at(i));
}

// Gives the native image behind a script value, or null when the value is missing or of another
// class. The class test must precede the read of the private pointer, because another class may
// keep something quite different there.
const Image* image(const NativeArgs& a, std::size_t i)
{
    JSValueRef value = a.at(i);
    if (!value || !JSValueIsObjectOfClass(a.ctx(), value, Image::scriptClass()))
        return nullptr;
    // The value is already known to be an object, so this changes only the handle type and the
    // exception slot can be null.
    JSObjectRef object = JSValueToObject(a.ctx(), value, nullptr);
    // The private slot is an untyped pointer, so it is cast to BoundObject first and only then
    // down to Image. Casting straight to Image would skip the address adjustment that C++ may need
    // between a base and a derived class.
    return object ? static_cast<const Image*>(static_cast<BoundObject*>(JSObjectGetPrivate(object))) : nullptr;
}

// Works like image() but for canvas elements, which have table entries of their own
// (texImage2D_canvas and texSubImage2D_canvas). The overloads picked by argument count accept an
// Image and never look for a canvas.
HTMLCanvasElement* canvas(const NativeArgs& a, std::size_t i)
{
    // A missing value is tested before the class, since JavaScriptCore's class test expects a real
    // value.
    JSValueRef value = a.at(i);
    if (!value || !JSValueIsObjectOfClass(a.ctx(), value, HTMLCanvasElement::scriptClass()))
        return nullptr;
    JSObjectRef object = JSValueToObject(a.ctx(), value, nullptr);
    // The downcast is checked at run time, so an object that passes the class test but is not an
    // HTMLCanvasElement underneath also gives null.
    return object ? dynamic_cast<HTMLCanvasElement*>(static_cast<BoundObject*>(JSObjectGetPrivate(object))) : nullptr;
}

// Builds a plain script object from name and value pairs, adding the properties in list order. The
// list lives on the caller's stack for the whole call, where JavaScriptCore's collector looks for
// references, so values made just before stay alive until they are stored.
JSValueRef makeObject(JSContextRef ctx, std::initializer_list<std::pair<const char*, JSValueRef>> properties)
{
    // With no class and no private data this is an ordinary object, which needs no finalizer and
    // has no tie to the context.
    JSObjectRef object = JSObjectMake(ctx, nullptr, nullptr);
    for (const auto& [name, value] : properties) {
        JSStringRef key = JSStringCreateWithUTF8CString(name);
        // Without attributes the property is writable, enumerable and deletable, like one that
        // script sets itself. The null exception slot means a failed set goes unreported.
        JSObjectSetProperty(ctx, object, key, value, kJSPropertyAttributeNone, nullptr);
        // JSStringCreate hands over a reference that the caller owns, and the object doesn't take
        // it over, so each key is released inside the loop.
        JSStringRelease(key);
    }
    return object;
}

// Turns the context's answer for getActiveAttrib and getActiveUniform into the object script
// reads. The result is an object whatever info holds, never null. Both table entries pass a
// temporary, which lives until the return expression is finished, so the reference stays good.
JSValueRef activeInfo(const NativeArgs& a, const ActiveInfo& info)
{
    return makeObject(a.ctx(),
                      {{"name", a.makeString(info.name)},
                       {"size", a.makeNumber(info.size)},
                       {"type", a.makeNumber(info.type)}});
}

// The common ending of calls without a result. A callback has to hand the engine a value, and this
// keeps every such body returning the same one.
JSValueRef none(const NativeArgs& a)
{
    return a.makeUndefined();
}

// Body of uniform1f to uniform4f. The components follow the location, so component i is argument 1
// + i: uniform3f(6, 0.1, 0.2, 0.3) calls uniformf with location 5, N = 3 and v = {0.1, 0.2, 0.3,
// 0}.
template<int N>
JSValueRef uniformfN(WebGLRenderingContext& gl, const NativeArgs& a)
{
    // Four slots cover the largest N in the table, and an N above 4 would write past the array.
    // The slots that N leaves over stay zero, and N tells the context how many to read.
    GLfloat v[4] = {};
    for (int i = 0; i < N; ++i)
        v[i] = a.f32(1 + i);
    gl.uniformf(location(a, 0), N, v);
    return none(a);
}

// The integer twin of uniformfN. It needs a body of its own because integers go to a different GL
// entry point; samplers, for one, take their texture unit through uniform1i.
template<int N>
JSValueRef uniformiN(WebGLRenderingContext& gl, const NativeArgs& a)
{
    // Bounded by N <= 4 in the same way as the float version.
    GLint v[4] = {};
    for (int i = 0; i < N; ++i)
        v[i] = a.i32(1 + i);
    gl.uniformi(location(a, 0), N, v);
    return none(a);
}

// Body of uniform1fv to uniform4fv. N is the vector size and count() the length of the whole
// array, so six floats given to uniform2fv travel as N = 2 and count 6, meaning three vectors. No
// division happens here.
template<int N>
JSValueRef uniformfvN(WebGLRenderingContext& gl, const NativeArgs& a)
{
    // Kept as a named local because data() is read during the call below, and the argument object
    // has to live until that call returns.
    Float32ArrayArg values(a.ctx(), a.at(1));
    gl.uniformfv(location(a, 0), N, values.data(), values.count());
    return none(a);
}

// The integer form of uniformfvN, with the same split between vector size and array length: eight
// integers given to uniform4iv go on as N = 4 and count 8.
template<int N>
JSValueRef uniformivN(WebGLRenderingContext& gl, const NativeArgs& a)
{
    Int32ArrayArg values(a.ctx(), a.at(1));
    gl.uniformiv(location(a, 0), N, values.data(), values.count());
    return none(a);
}

// Body of the three square matrix calls. N is the side and not the number of floats, so one matrix
// takes N * N of them: 4, 9 or 16.
template<int N>
JSValueRef uniformMatrixN(WebGLRenderingContext& gl, const NativeArgs& a)
{
    // The array is argument 2 here, not 1 as in the vector calls, because the transpose flag sits
    // between it and the location.
    Float32ArrayArg values(a.ctx(), a.at(2));
    gl.uniformMatrixfv(location(a, 0), N, a.flag(1), values.data(), values.count());
    return none(a);
}

// Sets a constant attribute value from separate numbers. Argument 0 is a plain attribute index and
// must not go through location(): attribute 0 is valid, and getAttribLocation returns its result
// without the added 1.
template<int N>
JSValueRef vertexAttribN(WebGLRenderingContext& gl, const NativeArgs& a)
{
    // Sized for the largest N, as in uniformfN, with N passed along so that the zero padding can
    // be told from given components.
    GLfloat v[4] = {};
    for (int i = 0; i < N; ++i)
        v[i] = a.f32(1 + i);
    gl.vertexAttribf(a.u32(0), N, v);
    return none(a);
}

// The array form of vertexAttribN. The length goes along with N, so the context can tell an array
// shorter than N from a full one.
template<int N>
JSValueRef vertexAttribvN(WebGLRenderingContext& gl, const NativeArgs& a)
{
    Float32ArrayArg values(a.ctx(), a.at(1));
    gl.vertexAttribfv(a.u32(0), N, values.data(), values.count());
    return none(a);
}

// Chooses between WebGL's two overloads by the number of arguments alone: nine for raw pixels with
// explicit sizes, six for an Image. With another count nothing is called and no GL error is
// raised, so script sees undefined either way.
JSValueRef texImage2D(WebGLRenderingContext& gl, const NativeArgs& a)
{
    if (a.count() == 9) {
        TypedArrayArg view(a.ctx(), a.at(8));
        // The order is target, level, internal format, width, height, border, format, type. An
        // empty view becomes a null pointer, which for texImage2D means allocating the level
        // without supplying pixels. The byte length goes along so the data can be measured against
        // the size asked for.
        gl.texImage2D(a.u32(0), a.i32(1), a.i32(2), a.i32(3), a.i32(4), a.i32(5), a.u32(6), a.u32(7),
                      view.empty() ? nullptr : view.bytes(), view.byteLength());
    } else if (a.count() == 6) {
        // This form has no width, height or border, so format and type move up to arguments 3 and
        // 4 and the size must come from the image. A value that isn't an Image arrives as null.
        gl.texImage2DImage(a.u32(0), a.i32(1), a.i32(2), a.u32(3), a.u32(4), image(a, 5));
    }
    return none(a);
}

// Updates part of a level, with the overload again chosen by count. The image form has seven
// arguments here, one more than in texImage2D, because two offsets are added and the internal
// format drops out.
JSValueRef texSubImage2D(WebGLRenderingContext& gl, const NativeArgs& a)
{
    if (a.count() == 9) {
        TypedArrayArg view(a.ctx(), a.at(8));
        // Arguments 2 and 3 are the x and y offsets, 4 and 5 the width and height. As there is no
        // border or internal format, the raw form still has nine arguments.
        gl.texSubImage2D(a.u32(0), a.i32(1), a.i32(2), a.i32(3), a.i32(4), a.i32(5), a.u32(6), a.u32(7),
                         view.empty() ? nullptr : view.bytes(), view.byteLength());
    } else if (a.count() == 7) {
        // The offsets keep their places, while format and type move to 4 and 5 because the width
        // and height are gone.
        gl.texSubImage2DImage(a.u32(0), a.i32(1), a.i32(2), a.i32(3), a.u32(4), a.u32(5), image(a, 6));
    }
    return none(a);
}

// The second argument decides the meaning: a number asks for a store of that many bytes, while
// anything else is read as the data to upload.
JSValueRef bufferData(WebGLRenderingContext& gl, const NativeArgs& a)
{
    JSValueRef data = a.at(1);
    // The type is tested without converting, so a string such as "16" is not taken for a size and
    // goes on to the data branch.
    if (data && JSValueIsNumber(a.ctx(), data)) {
        double size = a.number(1);
        // The limits keep the cast to GLsizeiptr defined. NaN, infinity, negative sizes and sizes
        // from 9.0e15 up make no call at all; 0 passes, and 100.7 is cut to 100 bytes.
        if (std::isfinite(size) && size >= 0 && size < 9.0e15)
            gl.bufferData(a.u32(0), static_cast<GLsizeiptr>(size), nullptr, a.u32(2));
        return none(a);
    }
    // An empty view makes no call, so the bound buffer keeps the store it had. This differs from
    // bufferSubData in the table, which calls the context with a null pointer in that case.
    TypedArrayArg view(a.ctx(), data);
    if (!view.empty())
        gl.bufferData(a.u32(0), static_cast<GLsizeiptr>(view.byteLength()), view.bytes(), a.u32(2));
    return none(a);
}

// Reads pixels back into the array given as argument 6. It is the one body here that uses the out
// form of the array argument, since data flows towards script.
JSValueRef readPixels(WebGLRenderingContext& gl, const NativeArgs& a)
{
    TypedArrayOutArg view(a.ctx(), a.at(6));
    // The element kind goes with the pointer so the array's type can be compared with the pixel
    // type asked for. A bare ArrayBuffer has no element type, so it is passed as kElementNone. The
    // cast gives both arms of the conditional the same type.
    gl.readPixels(a.i32(0), a.i32(1), a.i32(2), a.i32(3), a.u32(4), a.u32(5), view.bytes(), view.byteLength(),
                  view.elementKind() == kElementArrayBuffer ? std::uint8_t(kElementNone) : view.elementKind());
    return none(a);
}

// Makes a table entry from a body written in place. The lambda captures nothing, which lets it
// serve as a template argument of call. The body is variadic because its commas would otherwise
// split it into several macro arguments. It must return on every path; the void cast covers bodies
// that never touch gl.
#define GL_CALL(name, ...)                                                                                             \
    {                                                                                                                  \
        name, call<[](WebGLRenderingContext& gl, const NativeArgs& a) -> JSValueRef {                                  \
            (void)gl;                                                                                                  \
            __VA_ARGS__                                                                                                \
        }>                                                                                                             \
    }
// Makes an entry from a named body or a template instance. The function is a single macro
// argument, so an instance with a comma between its template arguments would not fit.
#define GL_USE(name, function)                                                                                         \
    {                                                                                                                  \
        name, call<function>                                                                                           \
    }

// clang-format off
const ScriptFunctionEntry kFunctions[] = {
    GL_CALL("drawToDrawingBuffer", gl.drawToDrawingBuffer(); return none(a);),
    GL_CALL("activeTexture", gl.activeTexture(a.u32(0)); return none(a);),
    GL_CALL("attachShader", gl.attachShader(program(a, 0), shader(a, 1)); return none(a);),
    GL_CALL("bindAttribLocation", gl.bindAttribLocation(program(a, 0), a.u32(1), a.text(2)); return none(a);),
    GL_CALL("bindBuffer", gl.bindBuffer(a.u32(0), buffer(a, 1)); return none(a);),
    GL_CALL("bindFramebuffer", gl.bindFramebuffer(a.u32(0), framebuffer(a, 1)); return none(a);),
    GL_CALL("bindRenderbuffer", gl.bindRenderbuffer(a.u32(0), renderbuffer(a, 1)); return none(a);),
    GL_CALL("bindTexture", gl.bindTexture(a.u32(0), texture(a, 1)); return none(a);),
    GL_CALL("blendColor", gl.blendColor(a.f32(0), a.f32(1), a.f32(2), a.f32(3)); return none(a);),
    GL_CALL("blendEquation", gl.blendEquation(a.u32(0)); return none(a);),
    GL_CALL("blendEquationSeparate", gl.blendEquationSeparate(a.u32(0), a.u32(1)); return none(a);),
    GL_CALL("blendFunc", gl.blendFunc(a.u32(0), a.u32(1)); return none(a);),
    GL_CALL("blendFuncSeparate", gl.blendFuncSeparate(a.u32(0), a.u32(1), a.u32(2), a.u32(3)); return none(a);),
    GL_USE("bufferData", bufferData),
    GL_CALL("bufferSubData", {
        TypedArrayArg view(a.ctx(), a.at(2));
        gl.bufferSubData(a.u32(0), offset(a, 1), view.empty() ? nullptr : view.bytes(), view.byteLength());
        return none(a);
    }),
    GL_CALL("checkFramebufferStatus", return a.makeNumber(gl.checkFramebufferStatus(a.u32(0)));),
    GL_CALL("clear", gl.clear(a.u32(0)); return none(a);),
    GL_CALL("clearColor", gl.clearColor(a.f32(0), a.f32(1), a.f32(2), a.f32(3)); return none(a);),
    GL_CALL("clearDepth", gl.clearDepth(a.f32(0)); return none(a);),
    GL_CALL("clearStencil", gl.clearStencil(a.i32(0)); return none(a);),
    GL_CALL("colorMask", gl.colorMask(a.flag(0), a.flag(1), a.flag(2), a.flag(3)); return none(a);),
    GL_CALL("compileShader", gl.compileShader(shader(a, 0)); return none(a);),
    GL_CALL("compressedTexImage2D", {
        TypedArrayArg view(a.ctx(), a.at(6));
        gl.compressedTexImage2D(a.u32(0), a.i32(1), a.u32(2), a.i32(3), a.i32(4), a.i32(5),
                                view.empty() ? nullptr : view.bytes(), view.byteLength());
        return none(a);
    }),
    GL_CALL("compressedTexSubImage2D", {
        TypedArrayArg view(a.ctx(), a.at(7));
        gl.compressedTexSubImage2D(a.u32(0), a.i32(1), a.i32(2), a.i32(3), a.i32(4), a.i32(5), a.u32(6),
                                   view.empty() ? nullptr : view.bytes(), view.byteLength());
        return none(a);
    }),
    GL_CALL("copyTexImage2D", gl.copyTexImage2D(a.u32(0), a.i32(1), a.u32(2), a.i32(3), a.i32(4), a.i32(5), a.i32(6), a.i32(7)); return none(a);),
    GL_CALL("copyTexSubImage2D", gl.copyTexSubImage2D(a.u32(0), a.i32(1), a.i32(2), a.i32(3), a.i32(4), a.i32(5), a.i32(6), a.i32(7)); return none(a);),
    GL_CALL("createBuffer", ObjectRef<WebGLBuffer> o = gl.createBuffer(); return a.makeObject(o.get(), a.makeNull());),
    GL_CALL("createFramebuffer", ObjectRef<WebGLFramebuffer> o = gl.createFramebuffer(); return a.makeObject(o.get(), a.makeNull());),
    GL_CALL("createProgram", ObjectRef<WebGLProgram> o = gl.createProgram(); return a.makeObject(o.get(), a.makeNull());),
    GL_CALL("createRenderbuffer", ObjectRef<WebGLRenderbuffer> o = gl.createRenderbuffer(); return a.makeObject(o.get(), a.makeNull());),
    GL_CALL("createShader", ObjectRef<WebGLShader> o = gl.createShader(a.u32(0)); return a.makeObject(o.get(), a.makeNull());),
    GL_CALL("createTexture", ObjectRef<WebGLTexture> o = gl.createTexture(); return a.makeObject(o.get(), a.makeNull());),
    GL_CALL("cullFace", gl.cullFace(a.u32(0)); return none(a);),
    GL_CALL("deleteBuffer", gl.deleteBuffer(buffer(a, 0)); return none(a);),
    GL_CALL("deleteFramebuffer", gl.deleteFramebuffer(framebuffer(a, 0)); return none(a);),
    GL_CALL("deleteProgram", gl.deleteProgram(program(a, 0)); return none(a);),
    GL_CALL("deleteRenderbuffer", gl.deleteRenderbuffer(renderbuffer(a, 0)); return none(a);),
    GL_CALL("deleteShader", gl.deleteShader(shader(a, 0)); return none(a);),
    GL_CALL("deleteTexture", gl.deleteTexture(texture(a, 0)); return none(a);),
    GL_CALL("depthFunc", gl.depthFunc(a.u32(0)); return none(a);),
    GL_CALL("depthMask", gl.depthMask(a.flag(0)); return none(a);),
    GL_CALL("depthRange", gl.depthRange(a.f32(0), a.f32(1)); return none(a);),
    GL_CALL("detachShader", gl.detachShader(program(a, 0), shader(a, 1)); return none(a);),
    GL_CALL("disable", gl.disable(a.u32(0)); return none(a);),
    GL_CALL("disableVertexAttribArray", gl.disableVertexAttribArray(a.u32(0)); return none(a);),
    GL_CALL("drawArrays", {
        if (gl.drawArraysAllowed(a.i32(1), a.i32(2)))
            gl.drawArrays(a.u32(0), a.i32(1), a.i32(2));
        return none(a);
    }),
    GL_CALL("drawElements", {
        if (gl.drawElementsAllowed(a.i32(1), a.u32(2), offset(a, 3)))
            gl.drawElements(a.u32(0), a.i32(1), a.u32(2), offset(a, 3));
        return none(a);
    }),
    GL_CALL("enable", gl.enable(a.u32(0)); return none(a);),
    GL_CALL("enableVertexAttribArray", gl.enableVertexAttribArray(a.u32(0)); return none(a);),
    GL_CALL("finish", gl.finish(); return none(a);),
    GL_CALL("flush", gl.flush(); return none(a);),
    GL_CALL("framebufferRenderbuffer", gl.framebufferRenderbuffer(a.u32(0), a.u32(1), a.u32(2), renderbuffer(a, 3)); return none(a);),
    GL_CALL("framebufferTexture2D", gl.framebufferTexture2D(a.u32(0), a.u32(1), a.u32(2), texture(a, 3), a.i32(4)); return none(a);),
    GL_CALL("frontFace", gl.frontFace(a.u32(0)); return none(a);),
    GL_CALL("generateMipmap", gl.generateMipmap(a.u32(0)); return none(a);),
    GL_CALL("getActiveAttrib", return activeInfo(a, gl.getActiveAttrib(program(a, 0), a.u32(1)));),
    GL_CALL("getActiveUniform", return activeInfo(a, gl.getActiveUniform(program(a, 0), a.u32(1)));),
    GL_CALL("getAttachedShaders", return none(a);),
    GL_CALL("getAttribLocation", return a.makeNumber(gl.getAttribLocation(program(a, 0), a.text(1)));),
    GL_CALL("getBufferParameter", return a.makeNumber(gl.getBufferParameter(a.u32(0), a.u32(1)));),
    GL_CALL("getContextAttributes", return a.makeNumber(gl.getContextAttributes());),
    GL_CALL("getDrawingBufferHeight", return a.makeNumber(gl.drawingBufferHeight());),
    GL_CALL("getDrawingBufferWidth", return a.makeNumber(gl.drawingBufferWidth());),
    GL_CALL("getError", return a.makeNumber(gl.getError());),
    GL_CALL("getExtension", ObjectRef<WebGLExtension> e = gl.getExtension(a.text(0)); return a.makeObject(e.get(), a.makeNull());),
    GL_CALL("getFramebufferAttachmentParameter", return none(a);),
    GL_CALL("getParameter", return variantToJSValue(a.ctx(), gl.getParameter(a.u32(0)));),
    GL_CALL("getProgramInfoLog", return a.makeString(gl.getProgramInfoLog(program(a, 0)));),
    GL_CALL("getProgramParameter", return a.makeNumber(gl.getProgramParameter(program(a, 0), a.u32(1)));),
    GL_CALL("getRenderbufferParameter", return a.makeNumber(gl.getRenderbufferParameter(a.u32(0), a.u32(1)));),
    GL_CALL("getShaderInfoLog", return a.makeString(gl.getShaderInfoLog(shader(a, 0)));),
    GL_CALL("getShaderParameter", return a.makeNumber(gl.getShaderParameter(shader(a, 0), a.u32(1)));),
    GL_CALL("getShaderPrecisionFormat", {
        std::array<GLint, 3> f = gl.getShaderPrecisionFormat(a.u32(0), a.u32(1));
        return makeObject(a.ctx(), {{"rangeMin", a.makeNumber(f[0])}, {"rangeMax", a.makeNumber(f[1])},
                                    {"precision", a.makeNumber(f[2])}});
    }),
    GL_CALL("getShaderSource", return a.makeString(std::string());),
    GL_CALL("getSupportedExtensions", {
        std::vector<std::string> names = gl.getSupportedExtensions();
        std::vector<JSValueRef> values;
        for (const std::string& name : names)
            values.push_back(a.makeString(name));
        return JSObjectMakeArray(a.ctx(), values.size(), values.data(), nullptr);
    }),
    GL_CALL("getTexParameter", return a.makeNumber(gl.getTexParameter(a.u32(0), a.u32(1)));),
    GL_CALL("getUniform", return none(a);),
    GL_CALL("getUniformLocation", {
        GLint found = gl.getUniformLocation(program(a, 0), a.text(1));
        return found < 0 ? a.makeNull() : a.makeNumber(static_cast<double>(found) + 1);
    }),
    GL_CALL("getVertexAttrib", return none(a);),
    GL_CALL("getVertexAttribOffset", return a.makeNumber(gl.getVertexAttribOffset(a.u32(0), a.u32(1)));),
    GL_CALL("hint", gl.hint(a.u32(0), a.u32(1)); return none(a);),
    GL_CALL("isBuffer", return a.makeBoolean(gl.isBuffer(buffer(a, 0)));),
    GL_CALL("isContextLost", return a.makeBoolean(gl.isContextLost());),
    GL_CALL("isEnabled", return a.makeBoolean(gl.isEnabled(a.u32(0)));),
    GL_CALL("isFramebuffer", return a.makeBoolean(gl.isFramebuffer(framebuffer(a, 0)));),
    GL_CALL("isProgram", return a.makeBoolean(gl.isProgram(program(a, 0)));),
    GL_CALL("isRenderbuffer", return a.makeBoolean(gl.isRenderbuffer(renderbuffer(a, 0)));),
    GL_CALL("isShader", return a.makeBoolean(gl.isShader(shader(a, 0)));),
    GL_CALL("isTexture", return a.makeBoolean(gl.isTexture(texture(a, 0)));),
    GL_CALL("lineWidth", gl.lineWidth(a.f32(0)); return none(a);),
    GL_CALL("linkProgram", gl.linkProgram(program(a, 0)); return none(a);),
    GL_CALL("pixelStorei", gl.pixelStorei(a.u32(0), a.i32(1)); return none(a);),
    GL_CALL("polygonOffset", gl.polygonOffset(a.f32(0), a.f32(1)); return none(a);),
    GL_USE("readPixels", readPixels),
    GL_CALL("renderbufferStorage", gl.renderbufferStorage(a.u32(0), a.u32(1), a.i32(2), a.i32(3)); return none(a);),
    GL_CALL("sampleCoverage", gl.sampleCoverage(a.f32(0), a.flag(1)); return none(a);),
    GL_CALL("scissor", gl.scissor(a.i32(0), a.i32(1), a.i32(2), a.i32(3)); return none(a);),
    GL_CALL("shaderSource", gl.shaderSource(shader(a, 0), a.text(1)); return none(a);),
    GL_CALL("stencilFunc", gl.stencilFunc(a.u32(0), a.i32(1), a.u32(2)); return none(a);),
    GL_CALL("stencilFuncSeparate", gl.stencilFuncSeparate(a.u32(0), a.u32(1), a.i32(2), a.u32(3)); return none(a);),
    GL_CALL("stencilMask", gl.stencilMask(a.u32(0)); return none(a);),
    GL_CALL("stencilMaskSeparate", gl.stencilMaskSeparate(a.u32(0), a.u32(1)); return none(a);),
    GL_CALL("stencilOp", gl.stencilOp(a.u32(0), a.u32(1), a.u32(2)); return none(a);),
    GL_CALL("stencilOpSeparate", gl.stencilOpSeparate(a.u32(0), a.u32(1), a.u32(2), a.u32(3)); return none(a);),
    GL_USE("texImage2D", texImage2D),
    GL_CALL("texImage2D_canvas", gl.texImage2DCanvas(a.u32(0), a.i32(1), a.i32(2), a.u32(3), a.u32(4), canvas(a, 5)); return none(a);),
    GL_CALL("texParameterf", gl.texParameterf(a.u32(0), a.u32(1), a.f32(2)); return none(a);),
    GL_CALL("texParameteri", gl.texParameteri(a.u32(0), a.u32(1), a.i32(2)); return none(a);),
    GL_USE("texSubImage2D", texSubImage2D),
    GL_CALL("texSubImage2D_canvas", gl.texSubImage2DCanvas(a.u32(0), a.i32(1), a.i32(2), a.i32(3), a.u32(4), a.u32(5), canvas(a, 6)); return none(a);),
    GL_USE("uniform1f", uniformfN<1>),
    GL_USE("uniform1fv", uniformfvN<1>),
    GL_USE("uniform1i", uniformiN<1>),
    GL_USE("uniform1iv", uniformivN<1>),
    GL_USE("uniform2f", uniformfN<2>),
    GL_USE("uniform2fv", uniformfvN<2>),
    GL_USE("uniform2i", uniformiN<2>),
    GL_USE("uniform2iv", uniformivN<2>),
    GL_USE("uniform3f", uniformfN<3>),
    GL_USE("uniform3fv", uniformfvN<3>),
    GL_USE("uniform3i", uniformiN<3>),
    GL_USE("uniform3iv", uniformivN<3>),
    GL_USE("uniform4f", uniformfN<4>),
    GL_USE("uniform4fv", uniformfvN<4>),
    GL_USE("uniform4i", uniformiN<4>),
    GL_USE("uniform4iv", uniformivN<4>),
    GL_USE("uniformMatrix2fv", uniformMatrixN<2>),
    GL_USE("uniformMatrix3fv", uniformMatrixN<3>),
    GL_USE("uniformMatrix4fv", uniformMatrixN<4>),
    GL_CALL("useProgram", gl.useProgram(program(a, 0)); return none(a);),
    GL_CALL("validateProgram", gl.validateProgram(program(a, 0)); return none(a);),
    GL_USE("vertexAttrib1f", vertexAttribN<1>),
    GL_USE("vertexAttrib1fv", vertexAttribvN<1>),
    GL_USE("vertexAttrib2f", vertexAttribN<2>),
    GL_USE("vertexAttrib2fv", vertexAttribvN<2>),
    GL_USE("vertexAttrib3f", vertexAttribN<3>),
    GL_USE("vertexAttrib3fv", vertexAttribvN<3>),
    GL_USE("vertexAttrib4f", vertexAttribN<4>),
    GL_USE("vertexAttrib4fv", vertexAttribvN<4>),
    GL_CALL("vertexAttribPointer", gl.vertexAttribPointer(a.u32(0), a.i32(1), a.u32(2), a.flag(3), a.i32(4), offset(a, 5)); return none(a);),
    GL_CALL("viewport", gl.viewport(a.i32(0), a.i32(1), a.i32(2), a.i32(3)); return none(a);),
    GL_CALL("toTempFilePathSync", return a.makeString(gl.toTempFilePathSync(a.i32(0), a.i32(1), a.i32(2), a.i32(3), a.i32(4), a.i32(5), a.flag(6), a.number(7)));),
};
// clang-format on

#undef GL_CALL
#undef GL_USE

} // namespace

// The count comes from the array itself, so adding or removing an entry can't leave it stale. It
// stands outside the unnamed namespace because the table is invisible to other source files.
std::size_t webGLScriptFunctionCount()
{
    return sizeof(kFunctions) / sizeof(kFunctions[0]);
}

// The functions are plain function properties of the prototype rather than static functions
// of the class: the engine then finds them as ordinary properties, where a static function
// costs a lookup in the class's own table and a getter call on every script call.
JSClassRef WebGLRenderingContext::scriptClass()
{
    // Made on the first call and shared from then on. Class tests compare against this very
    // reference, so a second class of the same name would not match. Nothing here releases it, and
    // boundObjectFinalize is what runs when the collector drops a wrapper.
    static JSClassRef jsClass = makeScriptClass("WebGLRenderingContext", nullptr, nullptr, boundObjectFinalize);
    return jsClass;
}

void defineWebGLContextFunctions(JSContextRef ctx, JSObjectRef prototype)
{
    // The table is passed in its written order, which callers rely on, so a new entry put in the
    // middle shifts all those after it.
    defineFunctionTable(ctx, prototype, kFunctions, webGLScriptFunctionCount());
}

} // namespace ostrel
