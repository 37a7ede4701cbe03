/*
 * Implements the native objects behind WebGL buffers, framebuffers, renderbuffers, shaders,
 * programs and textures, with the memory accounting for their storage. Each object holds a GL
 * name; deleteObject gives the name up and zeroes it, so an early delete and the later destructor
 * can both run. Storage is charged to leases through the reserve functions, which try once to make
 * room after a refusal and otherwise record GL_OUT_OF_MEMORY. Framebuffers and programs hold
 * counted references to what is attached to them. Index contents and texture level sizes are also
 * kept on the CPU, where they can be read without asking GL.
 */
#include "runtime/graphics/webgl/WebGLObjects.h"

#include "runtime/core/Log.h"
#include "runtime/graphics/image/ImageDecoder.h"
#include "runtime/graphics/webgl/ImageCache.h"
#include "runtime/script/ScriptClass.h"

#include <algorithm>
#include <cstring>

namespace ostrel {

// The parent of the six object classes below. It is made on the first call and then kept, so all
// of them inherit from the same JSClassRef.
JSClassRef webGLObjectClass()
{
    static JSClassRef jsClass = makeScriptClass("WebGLObject", nullptr, nullptr, boundObjectFinalize);
    return jsClass;
}

namespace {

// Makes a new class on every call, so each scriptClass keeps the result in a static variable and
// calls this once.
JSClassRef objectClass(const char* name)
{
    return makeScriptClass(name, nullptr, nullptr, boundObjectFinalize, webGLObjectClass());
}

// Script objects of a WebGL class are always bound to an object of the native class, so
// the bound object's class answers the class check without an engine call.
template<typename T>
T* objectOf(JSContextRef, JSValueRef value)
{
    return boundObjectAs<T>(value);
}

} // namespace

// ---- buffer ----

WebGLBuffer::WebGLBuffer(NativeContext* engine)
    : m_engine(engine)
    , m_name(GlStateShadow::genBuffer())
{
}

WebGLBuffer::~WebGLBuffer()
{
    deleteObject();
}

JSClassRef WebGLBuffer::scriptClass()
{
    static JSClassRef jsClass = objectClass("WebGLBuffer");
    return jsClass;
}

void WebGLBuffer::createScriptObject(JSContextRef ctx)
{
    wrapNativeObject(ctx, scriptClass(), this);
}

// Can run more than once: the exchange leaves the name at 0, so the GL buffer is deleted a single
// time even though the destructor calls this again.
void WebGLBuffer::deleteObject()
{
    m_memory.reset();
    if (m_name)
        GlStateShadow::deleteBuffer(std::exchange(m_name, 0));
}

// Replaces the whole contents on the CPU side. A copy of the bytes is kept only when keepIndices
// is set, because maxIndex reads it; size must then not be negative.
void WebGLBuffer::setData(std::int64_t size, const void* bytes, bool keepIndices)
{
    m_size = size;
    m_keepsIndices = keepIndices;
    // Cached maxima describe the old contents and would let later draws be judged by indices that
    // are gone.
    m_maxIndexCache.clear();
    if (!keepIndices) {
        m_indices = {};
        return;
    }
    // The copy is zeroed first, so a null bytes pointer leaves size zero bytes, and every index in
    // it reads as 0.
    m_indices.assign(static_cast<std::size_t>(size), 0);
    if (bytes && size > 0)
        std::memcpy(m_indices.data(), bytes, static_cast<std::size_t>(size));
}

// Answers whether the range fits and updates the CPU copy; it makes no GL call itself. With a size
// of 12, offset 8 and length 4 end exactly at 12 and pass, while length 5 is refused and changes
// nothing.
bool WebGLBuffer::setSubData(std::int64_t offset, const void* bytes, std::int64_t length)
{
    if (offset < 0 || length < 0 || offset + length > m_size)
        return false;
    // A zero length changes no index, so the cached maxima stay valid and bytes is not touched.
    if (m_keepsIndices && length > 0) {
        std::memcpy(m_indices.data() + offset, bytes, static_cast<std::size_t>(length));
        m_maxIndexCache.clear();
    }
    return true;
}

// Finds the largest index in a range, with offset in bytes and count in indices. The range is not
// checked here: the buffer must keep its indices and the caller must make sure the range lies
// inside them. A count of 0 answers 0.
std::uint32_t WebGLBuffer::maxIndex(GLenum type, std::int64_t offset, std::int64_t count)
{
    // The type is part of the key because the same bytes give other indices: on a little-endian
    // machine the bytes 0 and 1 are one unsigned short of 256, but two unsigned bytes with a
    // maximum of 1.
    for (const IndexRange& range : m_maxIndexCache) {
        if (range.type == type && range.offset == offset && range.count == count)
            return range.maxIndex;
    }
    std::uint32_t largest = 0;
    const std::uint8_t* at = m_indices.data() + offset;
    if (type == GL_UNSIGNED_SHORT) {
        for (std::int64_t i = 0; i < count; ++i) {
            std::uint16_t index;
            // The offset may be odd, so the two bytes are copied out instead of being read through
            // a 16-bit pointer.
            std::memcpy(&index, at + i * 2, 2);
            largest = std::max<std::uint32_t>(largest, index);
        }
    } else {
        for (std::int64_t i = 0; i < count; ++i)
            largest = std::max<std::uint32_t>(largest, at[i]);
    }
    // A page drawing ever new ranges must not grow the cache without end.
    if (m_maxIndexCache.size() >= 256)
        m_maxIndexCache.clear();
    // The cache was emptied first if it was full, so it holds at most 256 ranges; the next new
    // range after that starts over with one entry.
    m_maxIndexCache.push_back({type, offset, count, largest});
    return largest;
}

// ---- framebuffer ----

WebGLFramebuffer::WebGLFramebuffer(NativeContext* engine)
    : m_engine(engine)
    , m_name(GlStateShadow::genFramebuffer())
{
}

WebGLFramebuffer::~WebGLFramebuffer()
{
    deleteObject();
}

JSClassRef WebGLFramebuffer::scriptClass()
{
    static JSClassRef jsClass = objectClass("WebGLFramebuffer");
    return jsClass;
}

void WebGLFramebuffer::createScriptObject(JSContextRef ctx)
{
    wrapNativeObject(ctx, scriptClass(), this);
}

// The references to attachments go too, which may be the last ones and destroy the texture or
// renderbuffer.
void WebGLFramebuffer::deleteObject()
{
    if (m_name)
        GlStateShadow::deleteFramebuffer(std::exchange(m_name, 0));
    m_colorTexture.reset();
    m_colorRenderbuffer.reset();
}

// Color comes from a texture or from a renderbuffer, so attaching one drops the other. The counted
// reference keeps the texture alive while it is attached, even when script has let go of it.
void WebGLFramebuffer::attachColorTexture(WebGLTexture* texture, GLenum target, GLint level)
{
    m_colorTexture = ObjectRef<WebGLTexture>::retained(texture);
    m_colorTarget = target;
    m_colorLevel = level;
    m_colorRenderbuffer.reset();
}

void WebGLFramebuffer::attachColorRenderbuffer(WebGLRenderbuffer* renderbuffer)
{
    m_colorRenderbuffer = ObjectRef<WebGLRenderbuffer>::retained(renderbuffer);
    m_colorTexture.reset();
}

// On false, width and height are left as they were. That happens when nothing is attached, when
// the attached texture has no recorded size for that target and level, or when the renderbuffer's
// width is negative.
bool WebGLFramebuffer::colorSize(std::int32_t& width, std::int32_t& height) const
{
    if (m_colorTexture)
        return m_colorTexture->levelSize(m_colorTarget, m_colorLevel, width, height);
    if (!m_colorRenderbuffer || m_colorRenderbuffer->width() < 0)
        return false;
    width = m_colorRenderbuffer->width();
    height = m_colorRenderbuffer->height();
    return true;
}

// ---- renderbuffer ----

WebGLRenderbuffer::WebGLRenderbuffer(NativeContext* engine)
    : m_engine(engine)
    , m_name(GlStateShadow::genRenderbuffer())
{
}

WebGLRenderbuffer::~WebGLRenderbuffer()
{
    deleteObject();
}

JSClassRef WebGLRenderbuffer::scriptClass()
{
    static JSClassRef jsClass = objectClass("WebGLRenderbuffer");
    return jsClass;
}

void WebGLRenderbuffer::createScriptObject(JSContextRef ctx)
{
    wrapNativeObject(ctx, scriptClass(), this);
}

// Resetting the lease gives the charged bytes back together with the GL storage they stood for.
void WebGLRenderbuffer::deleteObject()
{
    m_memory.reset();
    if (m_name)
        GlStateShadow::deleteRenderbuffer(std::exchange(m_name, 0));
}

// ---- shader ----

WebGLShader::WebGLShader(NativeContext* engine, GLenum type)
    : m_engine(engine)
    , m_name(GlStateShadow::createShader(type))
    , m_type(type)
{
}

WebGLShader::~WebGLShader()
{
    deleteObject();
}

JSClassRef WebGLShader::scriptClass()
{
    static JSClassRef jsClass = objectClass("WebGLShader");
    return jsClass;
}

void WebGLShader::createScriptObject(JSContextRef ctx)
{
    wrapNativeObject(ctx, scriptClass(), this);
}

void WebGLShader::deleteObject()
{
    if (m_name)
        GlStateShadow::deleteShader(std::exchange(m_name, 0));
}

// ---- program ----

WebGLProgram::WebGLProgram(NativeContext* engine)
    : m_engine(engine)
    , m_name(GlStateShadow::createProgram())
{
}

WebGLProgram::~WebGLProgram()
{
    deleteObject();
}

JSClassRef WebGLProgram::scriptClass()
{
    static JSClassRef jsClass = objectClass("WebGLProgram");
    return jsClass;
}

void WebGLProgram::createScriptObject(JSContextRef ctx)
{
    wrapNativeObject(ctx, scriptClass(), this);
}

// Attached shaders stay referenced after the GL program is deleted; they are let go by
// clearAttachedShader, by a replacement, or when this object is destroyed.
void WebGLProgram::deleteObject()
{
    if (m_name)
        GlStateShadow::deleteProgram(std::exchange(m_name, 0));
}

// There is one slot for each kind of shader, so a second vertex shader replaces the first.
// Whatever is not GL_VERTEX_SHADER goes into the fragment slot.
void WebGLProgram::setAttachedShader(WebGLShader* shader)
{
    if (!shader)
        return;
    ObjectRef<WebGLShader>& slot = shader->shaderType() == GL_VERTEX_SHADER ? m_vertexShader : m_fragmentShader;
    slot = ObjectRef<WebGLShader>::retained(shader);
}

// A slot is emptied only if it holds this very shader, so detaching one that was already replaced
// leaves its successor in place.
void WebGLProgram::clearAttachedShader(WebGLShader* shader)
{
    if (shader && m_vertexShader.get() == shader)
        m_vertexShader.reset();
    if (shader && m_fragmentShader.get() == shader)
        m_fragmentShader.reset();
}

// ---- texture ----

WebGLTexture::WebGLTexture(NativeContext* engine, ImageCache* cache)
    : m_engine(engine)
    , m_cache(cache)
    , m_name(GlStateShadow::genTexture())
{
    // The cache keeps a plain pointer to this object, so a texture that joins has to leave through
    // removeTexture before it goes.
    if (m_cache)
        m_cache->addTexture(this);
}

WebGLTexture::WebGLTexture(NativeContext* engine, GLuint existingName)
    : m_engine(engine)
    , m_cache(nullptr)
    , m_name(existingName)
{
}

WebGLTexture::~WebGLTexture()
{
    deleteObject();
    if (m_cache)
        m_cache->removeTexture(this);
    // A texture that is in no cache list can still be the bound one, so the cache that has it
    // bound must drop its pointer here.
    if (m_boundIn)
        m_boundIn->removeTexture(this);
}

JSClassRef WebGLTexture::scriptClass()
{
    static JSClassRef jsClass = objectClass("WebGLTexture");
    return jsClass;
}

void WebGLTexture::createScriptObject(JSContextRef ctx)
{
    wrapNativeObject(ctx, scriptClass(), this);
}

// The level table and the lease are cleared together, because reserveLevel relies on the lease
// covering the sum of the levels. The cache pointer is cleared as well, so a second call does not
// leave the cache again.
void WebGLTexture::deleteObject()
{
    m_levels.clear();
    m_memory.reset();
    if (m_name)
        GlStateShadow::deleteTexture(std::exchange(m_name, 0));
    if (m_cache)
        std::exchange(m_cache, nullptr)->removeTexture(this);
}

// Charges one level in place of what it held before. If the texture holds 20480 bytes, 16384 of
// them in this level, and the level shrinks to 4096, the lease is resized to 20480 - 16384 + 4096
// = 8192. On false the level table is unchanged.
bool WebGLTexture::reserveLevel(GLenum target, GLint level, std::uint64_t bytes)
{
    const std::pair<GLenum, GLint> key {target, level};
    auto found = m_levels.find(key);
    const std::uint64_t before = found == m_levels.end() ? 0 : found->second;
    // The resize comes before the table is touched, so a refusal cannot leave a level recorded
    // that was not charged. The old bytes are part of the total, so the subtraction does not wrap.
    if (!m_memory.resize(m_memory.bytes() - before + bytes))
        return false;
    // A level of zero bytes has no entry, which levelBytes reads back as 0.
    if (bytes)
        m_levels[key] = bytes;
    else if (found != m_levels.end())
        m_levels.erase(found);
    return true;
}

std::uint64_t WebGLTexture::levelBytes(GLenum target, GLint level) const
{
    auto found = m_levels.find({target, level});
    return found == m_levels.end() ? 0 : found->second;
}

void WebGLTexture::setSourcePath(std::string path)
{
    // This must be read before the move below, which leaves path in an unspecified state.
    m_hasSource = !path.empty();
    m_sourcePath = std::move(path);
}

void WebGLTexture::setAlphaMask(WebGLTexture* mask)
{
    m_alphaMask = ObjectRef<WebGLTexture>::retained(mask);
}

// Keeps one entry for each target and level; a repeated upload overwrites its entry, so the linear
// searches here and in levelSize find the current size.
void WebGLTexture::setLevelSize(GLenum target, GLint level, std::int32_t width, std::int32_t height)
{
    for (LevelSize& known : m_levelSizes) {
        if (known.target == target && known.level == level) {
            known.width = width;
            known.height = height;
            return;
        }
    }
    m_levelSizes.push_back({target, level, width, height});
}

// Drops the sizes of every level of this target; other targets, such as the other faces of a cube
// map, keep theirs.
void WebGLTexture::forgetLevelSizes(GLenum target)
{
    std::erase_if(m_levelSizes, [target](const LevelSize& known) { return known.target == target; });
}

bool WebGLTexture::levelSize(GLenum target, GLint level, std::int32_t& width, std::int32_t& height) const
{
    for (const LevelSize& known : m_levelSizes) {
        if (known.target == target && known.level == level) {
            width = known.width;
            height = known.height;
            return true;
        }
    }
    return false;
}

// Estimates the bytes of one level without row padding. For 256 x 128 with four channels, GL_FLOAT
// takes 16 bytes per pixel and 524288 in all, while a type without a case takes one byte per
// channel and 131072. An empty or negative side costs nothing.
std::uint64_t textureLevelBytes(std::int64_t width, std::int64_t height, GLenum format, GLenum type)
{
    if (width <= 0 || height <= 0)
        return 0;
    std::uint64_t components = static_cast<std::uint64_t>(channelsOfGLFormat(format));
    // A format with no known channel count is charged as four channels and not as free.
    if (!components)
        components = 4;
    std::uint64_t perPixel = components;
    switch (type) {
    case GL_FLOAT:
        perPixel = 4 * components;
        break;
    case 0x8D61: // HALF_FLOAT_OES
        perPixel = 2 * components;
        break;
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_5_6_5:
        // The packed types hold a whole pixel in 16 bits, so the channel count does not matter.
        perPixel = 2;
        break;
    default:
        break;
    }
    // Sides are 32-bit: the product stays within 64 bits.
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * perPixel;
}

namespace {

// Always answers false, so that callers can return its result directly.
bool refuseOverBudget(const char* call, std::uint64_t bytes)
{
    nativeLog(LogLevel::Error, "WebGL.%s: Error(GL_OUT_OF_MEMORY): %llu bytes are over the graphics memory budget",
              call, static_cast<unsigned long long>(bytes));
    GlStateShadow::recordError(GL_OUT_OF_MEMORY);
    return false;
}

} // namespace

// On true the level is charged and the upload may go ahead; without a texture there is nothing to
// charge. On false the error is already logged and recorded, so the caller has only to stop.
bool reserveTextureLevel(const char* call, WebGLTexture* texture, GLenum target, GLint level, std::uint64_t bytes)
{
    if (!texture || texture->reserveLevel(target, level, bytes))
        return true;
    // A scene change deletes or drops the old level's textures and uploads the next one's:
    // what script let go of may be freed first. The binding holds the texture, and the
    // reclaim puts the caller's GL context back.
    ObjectRef<WebGLTexture> keep = ObjectRef<WebGLTexture>::retained(texture);
    const std::uint64_t held = texture->levelBytes(target, level);
    // Only the growth is asked for: a level going from 4096 to 16384 bytes needs room for 12288.
    // The first test also keeps the unsigned subtraction from wrapping when the level does not
    // grow.
    if (bytes > held && GraphicsMemory::makeRoomInCall(bytes - held) && texture->reserveLevel(target, level, bytes))
        return true;
    return refuseOverBudget(call, bytes);
}

// The same steps for an object with a single lease, where bytes is the new total: going from 1000
// to 1500 asks for 500 more.
bool reserveObjectMemory(const char* call, GraphicsMemoryLease& lease, std::uint64_t bytes)
{
    if (lease.resize(bytes))
        return true;
    // The lease's owner is bound in the calling context, which the binding holds.
    if (bytes > lease.bytes() && GraphicsMemory::makeRoomInCall(bytes - lease.bytes()) && lease.resize(bytes))
        return true;
    return refuseOverBudget(call, bytes);
}

// Looks the texture up in the shadowed state of the active unit, without a GL query. Null means no
// current shadow, no such unit, a target that is neither 2D nor cube map, or nothing usable bound.
WebGLTexture* boundWebGLTexture(GLenum target)
{
    GlStateShadow* shadow = GlStateShadow::current();
    const TextureUnitBinding* unit = shadow ? shadow->unit(shadow->activeUnit) : nullptr;
    if (!unit)
        return nullptr;
    GLenum binding = cubeMapTargetOf(target);
    GLTextureObject* object = binding == GL_TEXTURE_2D ? unit->object2D
        : binding == GL_TEXTURE_CUBE_MAP               ? unit->objectCubeMap
                                                       : nullptr;
    GLuint name = binding == GL_TEXTURE_2D ? unit->texture2D : unit->textureCubeMap;
    // A texture bound by name past the WebGL calls leaves the object slot behind.
    if (!object || object->glName() != name)
        return nullptr;
    // The slot can hold another kind of GLTextureObject, which the dynamic cast turns into null.
    return dynamic_cast<WebGLTexture*>(object);
}

WebGLBuffer* webGLBufferOf(JSContextRef ctx, JSValueRef value)
{
    return objectOf<WebGLBuffer>(ctx, value);
}

WebGLFramebuffer* webGLFramebufferOf(JSContextRef ctx, JSValueRef value)
{
    return objectOf<WebGLFramebuffer>(ctx, value);
}

WebGLRenderbuffer* webGLRenderbufferOf(JSContextRef ctx, JSValueRef value)
{
    return objectOf<WebGLRenderbuffer>(ctx, value);
}

WebGLShader* webGLShaderOf(JSContextRef ctx, JSValueRef value)
{
    return objectOf<WebGLShader>(ctx, value);
}

WebGLProgram* webGLProgramOf(JSContextRef ctx, JSValueRef value)
{
    return objectOf<WebGLProgram>(ctx, value);
}

WebGLTexture* webGLTextureOf(JSContextRef ctx, JSValueRef value)
{
    return objectOf<WebGLTexture>(ctx, value);
}

} // namespace ostrel
