// The script classes "GLBatch" and "BatchObject". GLBatch is made with new; its
// functions take the flush, hand out placeholders, register contexts, and answer
// the calls that cannot wait for a flush, on the context the stream selected
// last. A function whose this is no GLBatch answers undefined; a placeholder
// argument of another class, or bound to an object of another kind, counts as
// none. BatchObject cannot be made from script and has no functions.

#include "runtime/core/Log.h"
#include "runtime/core/NativeContext.h"
#include "runtime/graphics/batch/BatchContextEntry.h"
#include "runtime/graphics/batch/GLBatch.h"
#include "runtime/graphics/canvas/CanvasRenderingContext2D.h"
#include "runtime/graphics/gl/GraphicsMemory.h"
#include "runtime/graphics/image/Image.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"
#include "runtime/script/NativeArgs.h"
#include "runtime/script/ScriptClass.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/script/TypedArrayArg.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace ostrel {

namespace {

// Script asks for 50 at a time; a larger count is capped so a number cannot ask for
// unbounded memory.
constexpr std::int32_t kMaxPlaceholdersPerCall = 1000;

using Body = JSValueRef (*)(GLBatch&, const NativeArgs&);

template<Body F>
JSValueRef call(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t count, const JSValueRef arguments[],
                JSValueRef*)
{
    GLBatch* batch = glBatchOf(ctx, self);
    if (!batch)
        return JSValueMakeUndefined(ctx);
    ObjectRef<GLBatch> keep = ObjectRef<GLBatch>::retained(batch);
    return F(*batch, NativeArgs(ctx, count, arguments));
}

// The object a placeholder argument stands for when it is of `kind`, else null.
template<typename T>
T* placeholderObject(const NativeArgs& a, std::size_t i, BatchObject::Kind kind)
{
    BatchObject* placeholder = batchObjectOf(a.ctx(), a.at(i));
    return placeholder ? static_cast<T*>(placeholder->objectOfKind(kind)) : nullptr;
}

WebGLProgram* program(const NativeArgs& a, std::size_t i)
{
    return placeholderObject<WebGLProgram>(a, i, BatchObject::Program);
}

WebGLShader* shader(const NativeArgs& a, std::size_t i)
{
    return placeholderObject<WebGLShader>(a, i, BatchObject::Shader);
}

JSValueRef makeActiveInfo(const NativeArgs& a, const ActiveInfo& info)
{
    JSObjectRef object = JSObjectMake(a.ctx(), nullptr, nullptr);
    setPropertyByName(a.ctx(), object, "name", a.makeString(info.name));
    setPropertyByName(a.ctx(), object, "size", a.makeNumber(info.size));
    setPropertyByName(a.ctx(), object, "type", a.makeNumber(info.type));
    return object;
}

JSValueRef flushCmd(GLBatch& batch, const NativeArgs& a)
{
    TypedArrayArg buffer(a.ctx(), a.at(0));
    if (!buffer.empty())
        batch.execute(buffer.bytes(), buffer.byteLength(), a.i32(1));
    return a.makeUndefined();
}

JSValueRef createBatchObjects(GLBatch& batch, const NativeArgs& a)
{
    std::int32_t count = std::clamp(a.i32(0), 0, kMaxPlaceholdersPerCall);
    std::vector<ObjectRef<BatchObject>> made = batch.createBatchObjects(static_cast<std::size_t>(count));
    std::vector<BoundObject*> objects;
    std::vector<std::int32_t> ids;
    for (ObjectRef<BatchObject>& object : made) {
        ids.push_back(object->batchId());
        // The array takes over the references.
        objects.push_back(object.take());
    }
    return makeJSObjectIdArray(a.ctx(), objects.size(), objects.data(), ids.data());
}

JSValueRef bindBuffer(GLBatch& batch, const NativeArgs& a)
{
    BatchContextEntry* entry = batch.findContext(a.i32(0));
    if (!entry) {
        nativeLog(LogLevel::Error, "get context failed: context lost");
        return a.makeUndefined();
    }
    WebGLRenderingContext* gl = entry->context2d() ? nullptr : entry->webglContext();
    if (gl)
        gl->bindBuffer(a.u32(1), placeholderObject<WebGLBuffer>(a, 2, BatchObject::Buffer));
    return a.makeUndefined();
}

JSValueRef contextBatchId(GLBatch& batch, const NativeArgs& a)
{
    if (WebGLRenderingContext* gl = webGLContextOf(a.ctx(), a.at(0)))
        return a.makeNumber(batch.registerContext(*gl));
    if (CanvasRenderingContext2D* c = canvas2DContextOf(a.ctx(), a.at(0)))
        return a.makeNumber(batch.registerContext(*c));
    nativeLog(LogLevel::Error, "glbatch: getContextBatchId takes a 2D or WebGL context");
    return a.makeUndefined();
}

// The placeholder script holds for the WebGL object given (what getParameter answers for a
// binding), or null when none stands for it.
JSValueRef placeholderOf(GLBatch& batch, const NativeArgs& a)
{
    JSContextRef ctx = a.ctx();
    JSValueRef value = a.at(0);
    BoundObject* object = webGLTextureOf(ctx, value);
    if (!object)
        object = webGLBufferOf(ctx, value);
    if (!object)
        object = webGLFramebufferOf(ctx, value);
    if (!object)
        object = webGLRenderbufferOf(ctx, value);
    if (!object)
        object = webGLProgramOf(ctx, value);
    BatchObject* placeholder = batch.placeholderOf(object);
    return placeholder ? static_cast<JSValueRef>(toScriptValue(ctx, placeholder)) : a.makeNull();
}

// True when `bytes` more fit in the graphics memory budget now: a queued upload that would not
// is made at once instead, where the call can free what the game dropped first.
JSValueRef fits(GLBatch&, const NativeArgs& a)
{
    const double bytes = a.number(0);
    return a.makeBoolean(!(bytes > 0)
                         || (bytes < 9.0e18 && GraphicsMemory::available(static_cast<std::uint64_t>(bytes))));
}

// A picture queued for a draw into a 2D context decodes when the queue runs, after this call:
// room for it is asked here, where script made the call (Image::makeRoomToDraw). True once the
// picture holds its decoded pixels, when the draws need ask no more.
JSValueRef makeRoomToDraw(GLBatch&, const NativeArgs& a)
{
    JSValueRef value = a.at(0);
    JSObjectRef object = value && JSValueIsObjectOfClass(a.ctx(), value, Image::scriptClass())
        ? JSValueToObject(a.ctx(), value, nullptr)
        : nullptr;
    Image* image = object ? dynamic_cast<Image*>(static_cast<BoundObject*>(JSObjectGetPrivate(object))) : nullptr;
    CanvasRenderingContext2D* canvas = canvas2DContextOf(a.ctx(), a.at(1));
    if (!image || !canvas)
        return a.makeBoolean(false);
    ObjectRef<Image> keepImage = ObjectRef<Image>::retained(image);
    ObjectRef<CanvasRenderingContext2D> keepCanvas = ObjectRef<CanvasRenderingContext2D>::retained(canvas);
    return a.makeBoolean(
        image->makeRoomToDraw(GraphicsMemory::canvasBytes(canvas->textureWidth(), canvas->textureHeight())));
}

// The calls that answer at once run on the current context; none, or a 2D one, answers
// undefined.
template<JSValueRef (*F)(WebGLRenderingContext&, const NativeArgs&)>
JSValueRef onCurrent(GLBatch& batch, const NativeArgs& a)
{
    WebGLRenderingContext* gl = batch.currentWebGL();
    if (!gl)
        return a.makeUndefined();
    ObjectRef<WebGLRenderingContext> keep = ObjectRef<WebGLRenderingContext>::retained(gl);
    return F(*gl, a);
}

template<typename T, BatchObject::Kind K, bool (WebGLRenderingContext::*Is)(T*)>
JSValueRef isKind(WebGLRenderingContext& gl, const NativeArgs& a)
{
    T* object = placeholderObject<T>(a, 0, K);
    return a.makeBoolean(object && (gl.*Is)(object));
}

JSValueRef nothing(GLBatch&, const NativeArgs& a)
{
    return a.makeUndefined();
}

#define SYNC(name, ...)                                                                                                \
    {                                                                                                                  \
        name, call<onCurrent<[](WebGLRenderingContext& gl, const NativeArgs& a) -> JSValueRef {                        \
            (void)gl;                                                                                                  \
            __VA_ARGS__                                                                                                \
        }>>,                                                                                                           \
            kJSPropertyAttributeNone                                                                                   \
    }
#define BATCH(name, function)                                                                                          \
    {                                                                                                                  \
        name, call<function>, kJSPropertyAttributeNone                                                                 \
    }

// clang-format off
const JSStaticFunction kFunctions[] = {
    BATCH("nativeFlushCmd", flushCmd),
    BATCH("nativeCreateBatchObj", createBatchObjects),
    BATCH("bindBuffer", bindBuffer),
    SYNC("getActiveAttrib", {
        WebGLProgram* p = program(a, 0);
        return p ? makeActiveInfo(a, gl.getActiveAttrib(p, a.u32(1))) : a.makeUndefined();
    }),
    SYNC("getActiveUniform", {
        WebGLProgram* p = program(a, 0);
        return p ? makeActiveInfo(a, gl.getActiveUniform(p, a.u32(1))) : a.makeUndefined();
    }),
    BATCH("getAttachedShaders", nothing),
    SYNC("getAttribLocation", {
        WebGLProgram* p = program(a, 0);
        return a.makeNumber(p ? gl.getAttribLocation(p, a.text(1)) : -1);
    }),
    SYNC("getProgramInfoLog", return a.makeString(gl.getProgramInfoLog(program(a, 0)));),
    SYNC("getProgramParameter", return a.makeNumber(gl.getProgramParameter(program(a, 0), a.u32(1)));),
    SYNC("getShaderInfoLog", return a.makeString(gl.getShaderInfoLog(shader(a, 0)));),
    SYNC("getShaderParameter", return a.makeNumber(gl.getShaderParameter(shader(a, 0), a.u32(1)));),
    BATCH("getShaderSource", [](GLBatch&, const NativeArgs& a) { return a.makeString(std::string()); }),
    BATCH("getUniform", nothing),
    SYNC("getUniformLocation", {
        WebGLProgram* p = program(a, 0);
        return a.makeNumber(p ? gl.getUniformLocation(p, a.text(1)) : -1);
    }),
    SYNC("isBuffer", return (isKind<WebGLBuffer, BatchObject::Buffer, &WebGLRenderingContext::isBuffer>(gl, a));),
    SYNC("isFramebuffer", return (isKind<WebGLFramebuffer, BatchObject::Framebuffer, &WebGLRenderingContext::isFramebuffer>(gl, a));),
    SYNC("isProgram", return (isKind<WebGLProgram, BatchObject::Program, &WebGLRenderingContext::isProgram>(gl, a));),
    SYNC("isRenderbuffer", return (isKind<WebGLRenderbuffer, BatchObject::Renderbuffer, &WebGLRenderingContext::isRenderbuffer>(gl, a));),
    SYNC("isShader", return (isKind<WebGLShader, BatchObject::Shader, &WebGLRenderingContext::isShader>(gl, a));),
    SYNC("isTexture", return (isKind<WebGLTexture, BatchObject::Texture, &WebGLRenderingContext::isTexture>(gl, a));),
    SYNC("shaderSource", {
        if (WebGLShader* s = shader(a, 0))
            gl.shaderSource(s, a.text(1));
        return a.makeUndefined();
    }),
    BATCH("getContextBatchId", contextBatchId),
    BATCH("placeholderOf", placeholderOf),
    BATCH("fits", fits),
    BATCH("makeRoomToDraw", makeRoomToDraw),
    {nullptr, nullptr, 0},
};
// clang-format on

#undef SYNC
#undef BATCH

JSObjectRef constructGLBatch(JSContextRef ctx, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    ScriptEngine* engine = ScriptEngine::fromContext(ctx);
    NativeContext* context = engine ? engine->nativeContext() : nullptr;
    ObjectRef<GLBatch> batch = GLBatch::create(context ? context->imageSystem() : nullptr);
    JSObjectRef object = JSObjectMake(ctx, GLBatch::scriptClass(), static_cast<BoundObject*>(batch.get()));
    // The script object owns it now: only the binding's reference stays.
    bindNativeObject(ctx, batch.get(), object);
    return object;
}

} // namespace

JSClassRef GLBatch::scriptClass()
{
    static JSClassRef jsClass = makeScriptClass("GLBatch", nullptr, kFunctions, boundObjectFinalize);
    return jsClass;
}

void GLBatch::createScriptObject(JSContextRef ctx)
{
    wrapNativeObject(ctx, scriptClass(), this);
}

JSClassRef BatchObject::scriptClass()
{
    static JSClassRef jsClass = makeScriptClass("BatchObject", nullptr, nullptr, boundObjectFinalize);
    return jsClass;
}

void BatchObject::createScriptObject(JSContextRef ctx)
{
    wrapNativeObject(ctx, scriptClass(), this);
}

GLBatch* glBatchOf(JSContextRef ctx, JSValueRef value)
{
    if (!value || !JSValueIsObjectOfClass(ctx, value, GLBatch::scriptClass()))
        return nullptr;
    JSObjectRef object = JSValueToObject(ctx, value, nullptr);
    return object ? static_cast<GLBatch*>(static_cast<BoundObject*>(JSObjectGetPrivate(object))) : nullptr;
}

BatchObject* batchObjectOf(JSContextRef ctx, JSValueRef value)
{
    if (!value || !JSValueIsObjectOfClass(ctx, value, BatchObject::scriptClass()))
        return nullptr;
    JSObjectRef object = JSValueToObject(ctx, value, nullptr);
    return object ? static_cast<BatchObject*>(static_cast<BoundObject*>(JSObjectGetPrivate(object))) : nullptr;
}

void installGLBatchClasses(JSContextRef ctx, JSObjectRef target)
{
    JSClassRef batchObjectClass = BatchObject::scriptClass();
    JSClassRef batchClass = GLBatch::scriptClass();
    if (!target)
        return;
    makeClassConstructor(ctx, target, batchObjectClass, "BatchObject", illegalConstructor);
    makeClassConstructor(ctx, target, batchClass, "GLBatch", constructGLBatch);
}

} // namespace ostrel
