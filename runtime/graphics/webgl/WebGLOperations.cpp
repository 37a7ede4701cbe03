// The WebGL calls of the context: each makes the context current, makes its one GL
// call, records what the state record tracks and holds bound objects by reference.
// Checks exist where GL would otherwise read or write past memory script gave.

#include "platform/foundation/SaturatingCast.h"
#include "runtime/core/DisplayMetrics.h"
#include "runtime/core/FileSystem.h"
#include "runtime/core/Log.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GlStateShadow.h"
#include "runtime/graphics/gl/PixelRectangle.h"
#include "runtime/graphics/image/Image.h"
#include "runtime/graphics/image/ImageDecoder.h"
#include "runtime/graphics/image/ImageEncoder.h"
#include "runtime/graphics/webgl/ImageCache.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"
#include "runtime/script/TypedArrayView.h"
#include "runtime/web/dom/HTMLCanvasElement.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace ostrel {

namespace {

// The first two are WebGL's own settings that GLES2 does not know: pixelStorei turns them into
// flags of the context and does not pass them on to GL.
constexpr GLenum kUnpackFlipY = 0x9240;
constexpr GLenum kUnpackPremultiplyAlpha = 0x9241;
constexpr GLenum kHalfFloat = 0x8D61;
constexpr GLenum kDepth24Stencil8 = 0x88F0;
constexpr GLenum kDepthComponent24 = 0x81A6;
// The format script asks for; renderbufferStorageChecked stores it as kDepth24Stencil8, since GL
// wants a sized format there.
constexpr GLenum kDepthStencil = 0x84F9;

// Bytes of one pixel of a byte-view upload; 0 for a type it does not take.
std::int64_t uploadBytesPerPixel(GLenum type, std::int32_t components)
{
    // The packed 16-bit types hold a whole pixel in two bytes however many components it has,
    // while the others take one unit per component: RGBA as FLOAT is 4 * 4 = 16 bytes, RGB as
    // UNSIGNED_BYTE is 3. The 0 makes prepareByteUpload refuse the call.
    switch (type) {
    case GL_UNSIGNED_BYTE:
        return components;
    case GL_FLOAT:
        return 4 * components;
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_5_6_5:
        return 2;
    default:
        return 0;
    }
}

// Element buffers up to this size keep a copy of their indices for the draw checks; a
// larger one cannot be drawn from script.
constexpr std::int64_t kMaxCheckedIndexBytes = std::int64_t(256) << 20;

// Bytes of one component of a vertex attribute; 0 for a type WebGL does not take.
std::int64_t attributeTypeBytes(GLenum type)
{
    // vertexAttribPointer turns the 0 into INVALID_ENUM before it takes any remainder by this
    // value, so the division there never sees 0.
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
        return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
        return 2;
    case GL_FLOAT:
        return 4;
    default:
        return 0;
    }
}

// A script value scaled onto the screen can leave 32 bits: it saturates instead of wrapping.
std::int32_t toScreenPixels(double value)
{
    return platform::saturatingCast<std::int32_t>(value);
}

// Maps a rectangle from script's coordinates to screen pixels. The corner is scaled and shifted,
// the size only scaled: at scale 2 and offset (10, 20), the rectangle (5, 5, 100, 50) becomes (20,
// 30, 200, 100).
GLRect mapRect(GLint x, GLint y, GLsizei width, GLsizei height)
{
    double scaleX = DisplayMetrics::getScaleX();
    double scaleY = DisplayMetrics::getScaleY();
    return {toScreenPixels(double(x) * scaleX + DisplayMetrics::getOffsetX()),
            toScreenPixels(double(y) * scaleY + DisplayMetrics::getOffsetY()), toScreenPixels(double(width) * scaleX),
            toScreenPixels(double(height) * scaleY)};
}

// The row alignment GL reads uploads with. Without a state record the answer is 4, the value a GL
// context starts with.
GLint unpackAlignment()
{
    GlStateShadow* shadow = GlStateShadow::current();
    return shadow ? shadow->unpackAlignment : 4;
}

// The same for rows GL writes in readPixels. Size checks have to use this value, as it decides how
// much padding GL puts between rows.
GLint packAlignment()
{
    GlStateShadow* shadow = GlStateShadow::current();
    return shadow ? shadow->packAlignment : 4;
}

} // namespace

// ---- objects and bindings ----

void WebGLRenderingContext::activeTexture(GLenum texture)
{
    makeCurrent();
    GlStateShadow::activeTexture(texture);
}

// The program object holds one shader per stage, so a second one for a filled stage is logged and
// the slot keeps the first. The GL call is still made after a refusal here, so that GL raises its
// own error for getError.
void WebGLRenderingContext::attachShader(WebGLProgram* program, WebGLShader* shader)
{
    makeCurrent();
    if (!program)
        return;
    bool fits = shader && shader->glName() != 0
        && (shader->shaderType() == GL_VERTEX_SHADER || shader->shaderType() == GL_FRAGMENT_SHADER);
    WebGLShader* slot = nullptr;
    if (fits)
        slot = shader->shaderType() == GL_VERTEX_SHADER ? program->vertexShader() : program->fragmentShader();
    if (!fits || slot)
        nativeLog(LogLevel::Error, "%s attachShader error", "attachShader");
    else
        program->setAttachedShader(shader);
    if (shader)
        glAttachShader(program->glName(), shader->glName());
}

// A shader that sits in neither slot is logged, and the GL call still follows so that GL reports
// the error to script.
void WebGLRenderingContext::detachShader(WebGLProgram* program, WebGLShader* shader)
{
    makeCurrent();
    if (!program || !shader)
        return;
    if (program->vertexShader() == shader || program->fragmentShader() == shader)
        program->clearAttachedShader(shader);
    else
        nativeLog(LogLevel::Error, "%s detachShader error", "detachShader");
    glDetachShader(program->glName(), shader->glName());
}

void WebGLRenderingContext::bindAttribLocation(WebGLProgram* program, GLuint index, const std::string& name)
{
    makeCurrent();
    if (program)
        GlStateShadow::bindAttribLocation(program->glName(), index, name.c_str());
}

// The two slots must follow what GL has bound: vertexAttribPointer, bufferData, bufferSubData and
// drawElementsAllowed find the buffer through them and not by asking GL. A null buffer binds name
// 0 and empties the slot.
void WebGLRenderingContext::bindBuffer(GLenum target, WebGLBuffer* buffer)
{
    makeCurrent();
    GLuint name = buffer ? buffer->glName() : 0;
    if (target == GL_ARRAY_BUFFER)
        m_arrayBuffer = ObjectRef<WebGLBuffer>::retained(buffer);
    else if (target == GL_ELEMENT_ARRAY_BUFFER)
        m_elementArrayBuffer = ObjectRef<WebGLBuffer>::retained(buffer);
    else {
        // A target GLES2 does not have goes straight to GL, which raises INVALID_ENUM; neither
        // slot nor state record changes.
        glBindBuffer(target, name);
        return;
    }
    GlStateShadow::bindBuffer(target, name);
}

// The slot is what recordRenderbufferSize and reserveRenderbufferStorage later charge and size, so
// it is set together with the GL binding.
void WebGLRenderingContext::bindRenderbuffer(GLenum target, WebGLRenderbuffer* renderbuffer)
{
    if (target != GL_RENDERBUFFER)
        return;
    makeCurrent();
    m_renderbuffer = ObjectRef<WebGLRenderbuffer>::retained(renderbuffer);
    GlStateShadow::bindRenderbuffer(GL_RENDERBUFFER, renderbuffer ? renderbuffer->glName() : 0);
}

// The counted reference keeps the program object alive while it is in use, even when script has
// dropped its own reference.
void WebGLRenderingContext::useProgram(WebGLProgram* program)
{
    makeCurrent();
    m_program = ObjectRef<WebGLProgram>::retained(program);
    GlStateShadow::useProgram(program ? program->glName() : 0);
}

// The slots are compared and emptied last, since they may hold a reference to the object
// deleteObject works on. Entries of m_attributeBuffers are left alone: a deleted buffer has the
// name 0, so attributesHold refuses an enabled attribute that still points at it.
void WebGLRenderingContext::deleteBuffer(WebGLBuffer* buffer)
{
    makeCurrent();
    if (!buffer)
        return;
    buffer->deleteObject();
    if (m_arrayBuffer.get() == buffer)
        m_arrayBuffer.reset();
    if (m_elementArrayBuffer.get() == buffer)
        m_elementArrayBuffer.reset();
}

void WebGLRenderingContext::deleteFramebuffer(WebGLFramebuffer* framebuffer)
{
    makeCurrent();
    if (!framebuffer)
        return;
    framebuffer->deleteObject();
    // Goes through bindFramebuffer and does not just empty the slot, so that the slot and the GL
    // binding change together.
    if (m_framebuffer.get() == framebuffer)
        bindFramebuffer(GL_FRAMEBUFFER, nullptr);
}

// GL itself keeps a deleted program working for as long as it is the current one; only the
// reference in the slot goes here.
void WebGLRenderingContext::deleteProgram(WebGLProgram* program)
{
    makeCurrent();
    if (!program)
        return;
    program->deleteObject();
    if (m_program.get() == program)
        m_program.reset();
}

void WebGLRenderingContext::deleteRenderbuffer(WebGLRenderbuffer* renderbuffer)
{
    makeCurrent();
    if (!renderbuffer)
        return;
    renderbuffer->deleteObject();
    if (m_renderbuffer.get() == renderbuffer)
        m_renderbuffer.reset();
}

// No slot of the context holds shaders. A program the shader is attached to keeps its own counted
// reference, so the object can still be detached later.
void WebGLRenderingContext::deleteShader(WebGLShader* shader)
{
    makeCurrent();
    if (shader)
        shader->deleteObject();
}

void WebGLRenderingContext::deleteTexture(WebGLTexture* texture)
{
    makeCurrent();
    if (!texture)
        return;
    // The record may hold the last reference: keep the texture alive until we are done.
    ObjectRef<WebGLTexture> keep = ObjectRef<WebGLTexture>::retained(texture);
    // The deletion comes first and the record lets go afterwards, which may drop the reference it
    // held; the one in `keep` covers both steps.
    texture->deleteObject();
    GlStateShadow::releaseTextureObject(texture);
}

// A deleted object has the name 0, for which GL answers false. GL also answers false for a name
// that was made but not bound yet. The other object queries below work the same way.
bool WebGLRenderingContext::isBuffer(WebGLBuffer* buffer)
{
    makeCurrent();
    return buffer && glIsBuffer(buffer->glName());
}

bool WebGLRenderingContext::isFramebuffer(WebGLFramebuffer* framebuffer)
{
    makeCurrent();
    return framebuffer && glIsFramebuffer(framebuffer->glName());
}

bool WebGLRenderingContext::isProgram(WebGLProgram* program)
{
    makeCurrent();
    return program && glIsProgram(program->glName());
}

bool WebGLRenderingContext::isRenderbuffer(WebGLRenderbuffer* renderbuffer)
{
    makeCurrent();
    return renderbuffer && glIsRenderbuffer(renderbuffer->glName());
}

bool WebGLRenderingContext::isShader(WebGLShader* shader)
{
    makeCurrent();
    return shader && glIsShader(shader->glName());
}

bool WebGLRenderingContext::isTexture(WebGLTexture* texture)
{
    makeCurrent();
    return texture && glIsTexture(texture->glName());
}

void WebGLRenderingContext::framebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbufferTarget,
                                                    WebGLRenderbuffer* renderbuffer)
{
    if (!renderbuffer) {
        makeCurrent();
        return;
    }
    // The attachment is made first, then noted on the framebuffer object, because readSurfaceSize
    // asks that object for its colour size.
    framebufferRenderbufferName(target, attachment, renderbufferTarget, renderbuffer->glName());
    GlStateShadow* shadow = GlStateShadow::current();
    // Only the colour attachment matters for reads. The name comparison makes sure the framebuffer
    // in the slot is the one GL has bound, so that a renderbuffer is not noted on another
    // framebuffer.
    if (attachment == GL_COLOR_ATTACHMENT0 && shadow && m_framebuffer && m_framebuffer->glName() == shadow->framebuffer)
        m_framebuffer->attachColorRenderbuffer(renderbuffer);
}

// Takes a bare GL name for callers without a WebGL object. The renderbuffer target argument is
// ignored and GL_RENDERBUFFER passed in its place, the one value GLES2 accepts.
void WebGLRenderingContext::framebufferRenderbufferName(GLenum target, GLenum attachment, GLenum, GLuint name)
{
    makeCurrent();
    GlStateShadow* shadow = GlStateShadow::current();
    // Framebuffer 0 is the default one and takes no attachments, so there is nothing to do for it.
    if (!shadow || shadow->framebuffer == 0)
        return;
    GlStateShadow::framebufferRenderbuffer(target, attachment, GL_RENDERBUFFER, name);
}

void WebGLRenderingContext::compileShader(WebGLShader* shader)
{
    makeCurrent();
    if (shader)
        GlStateShadow::compileShader(shader->glName());
}

void WebGLRenderingContext::linkProgram(WebGLProgram* program)
{
    makeCurrent();
    if (program)
        GlStateShadow::linkProgram(program->glName());
}

void WebGLRenderingContext::validateProgram(WebGLProgram* program)
{
    makeCurrent();
    if (program)
        glValidateProgram(program->glName());
}

void WebGLRenderingContext::shaderSource(WebGLShader* shader, const std::string& source)
{
    makeCurrent();
    if (!shader)
        return;
    const char* text = source.c_str();
    GLint length = static_cast<GLint>(source.size());
    // The length is passed along, so GL takes exactly that many bytes and does not stop at a zero
    // byte inside the source.
    glShaderSource(shader->glName(), 1, &text, &length);
}

// The -1 for a missing program is the same value GL gives for a name that is not an active
// attribute.
GLint WebGLRenderingContext::getAttribLocation(WebGLProgram* program, const std::string& name)
{
    makeCurrent();
    return program ? glGetAttribLocation(program->glName(), name.c_str()) : -1;
}

// The -1 is GL's own answer for an unknown uniform. GL ignores uniform calls at location -1, so
// script can pass it on without an error.
GLint WebGLRenderingContext::getUniformLocation(WebGLProgram* program, const std::string& name)
{
    makeCurrent();
    return program ? GlStateShadow::getUniformLocation(program->glName(), name.c_str()) : -1;
}

// Without a program the caller gets a default-made ActiveInfo and no GL error is raised.
ActiveInfo WebGLRenderingContext::getActiveAttrib(WebGLProgram* program, GLuint index)
{
    makeCurrent();
    ActiveInfo info;
    if (program)
        GlStateShadow::getActiveAttrib(program->glName(), index, info);
    return info;
}

ActiveInfo WebGLRenderingContext::getActiveUniform(WebGLProgram* program, GLuint index)
{
    makeCurrent();
    ActiveInfo info;
    if (program)
        GlStateShadow::getActiveUniform(program->glName(), index, info);
    return info;
}

// The value starts at -1, so a missing program, or a query that writes nothing, reads as -1 and
// not as a false or zero status.
GLint WebGLRenderingContext::getProgramParameter(WebGLProgram* program, GLenum pname)
{
    makeCurrent();
    GLint value = -1;
    if (program)
        GlStateShadow::getProgramiv(program->glName(), pname, &value);
    return value;
}

GLint WebGLRenderingContext::getShaderParameter(WebGLShader* shader, GLenum pname)
{
    makeCurrent();
    GLint value = -1;
    if (shader)
        GlStateShadow::getShaderiv(shader->glName(), pname, &value);
    return value;
}

std::string WebGLRenderingContext::getProgramInfoLog(WebGLProgram* program)
{
    makeCurrent();
    return program ? GlStateShadow::getProgramInfoLog(program->glName()) : std::string();
}

std::string WebGLRenderingContext::getShaderInfoLog(WebGLShader* shader)
{
    makeCurrent();
    return shader ? GlStateShadow::getShaderInfoLog(shader->glName()) : std::string();
}

// ---- state ----

void WebGLRenderingContext::blendColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    makeCurrent();
    glBlendColor(r, g, b, a);
}

void WebGLRenderingContext::blendEquation(GLenum mode)
{
    makeCurrent();
    glBlendEquation(mode);
}

void WebGLRenderingContext::blendEquationSeparate(GLenum rgb, GLenum alpha)
{
    makeCurrent();
    glBlendEquationSeparate(rgb, alpha);
}

void WebGLRenderingContext::blendFunc(GLenum source, GLenum destination)
{
    makeCurrent();
    GlStateShadow::blendFunc(source, destination);
}

void WebGLRenderingContext::blendFuncSeparate(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha)
{
    makeCurrent();
    GlStateShadow::blendFuncSeparate(srcRGB, dstRGB, srcAlpha, dstAlpha);
}

// m_clearDepth keeps the value as given, while GL clamps its own copy to 0..1; for 1.5 the two
// differ.
void WebGLRenderingContext::clearDepth(GLfloat depth)
{
    makeCurrent();
    m_clearDepth = depth;
    glClearDepthf(depth);
}

void WebGLRenderingContext::clearStencil(GLint stencil)
{
    makeCurrent();
    m_clearStencil = stencil;
    glClearStencil(stencil);
}

void WebGLRenderingContext::colorMask(bool r, bool g, bool b, bool a)
{
    makeCurrent();
    GlStateShadow::colorMask(r, g, b, a);
}

void WebGLRenderingContext::cullFace(GLenum mode)
{
    makeCurrent();
    GlStateShadow::cullFace(mode);
}

void WebGLRenderingContext::depthFunc(GLenum func)
{
    makeCurrent();
    glDepthFunc(func);
}

void WebGLRenderingContext::depthMask(bool mask)
{
    makeCurrent();
    m_depthMask = mask;
    glDepthMask(mask);
}

void WebGLRenderingContext::depthRange(GLfloat nearValue, GLfloat farValue)
{
    makeCurrent();
    glDepthRangef(nearValue, farValue);
}

void WebGLRenderingContext::enable(GLenum cap)
{
    makeCurrent();
    GlStateShadow::enable(cap);
}

void WebGLRenderingContext::disable(GLenum cap)
{
    makeCurrent();
    GlStateShadow::disable(cap);
}

void WebGLRenderingContext::enableVertexAttribArray(GLuint index)
{
    makeCurrent();
    GlStateShadow::enableVertexAttribArray(index);
}

void WebGLRenderingContext::disableVertexAttribArray(GLuint index)
{
    makeCurrent();
    GlStateShadow::disableVertexAttribArray(index);
}

// Checks what WebGL asks beyond GLES2, then sets the pointer and remembers which buffer object it
// reads from. The data size is not checked here, because the buffer can get new data before the
// draw; attributesHold does that.
void WebGLRenderingContext::vertexAttribPointer(GLuint index, GLint size, GLenum type, bool normalized, GLsizei stride,
                                                GLintptr offset)
{
    makeCurrent();
    std::int64_t typeBytes = attributeTypeBytes(type);
    if (!typeBytes) {
        refuse("vertexAttribPointer", GL_INVALID_ENUM, "invalid type");
        return;
    }
    // A stride of at most 255 is WebGL's own limit, and attributesHold relies on it to keep its
    // sums inside 64 bits.
    if (size < 1 || size > 4 || stride < 0 || stride > 255 || offset < 0) {
        refuse("vertexAttribPointer", GL_INVALID_VALUE, "size, stride or offset out of range");
        return;
    }
    // For FLOAT an offset of 6 is refused and 8 passes. A stride of 0 passes too and means tightly
    // packed.
    if (offset % typeBytes || stride % typeBytes) {
        refuse("vertexAttribPointer", GL_INVALID_OPERATION, "offset or stride is not a multiple of the type size");
        return;
    }
    // With no buffer bound GL would take the offset as an address in the process's memory, so only
    // 0 is let through. Such an attribute can be set, but a draw with it enabled is refused by
    // attributesHold.
    bool hasBuffer = m_arrayBuffer && m_arrayBuffer->glName() != 0;
    if (!hasBuffer && offset != 0) {
        refuse("vertexAttribPointer", GL_INVALID_OPERATION, "no ARRAY_BUFFER bound and offset is not 0");
        return;
    }
    GlStateShadow::vertexAttribPointer(index, size, type, normalized, stride, reinterpret_cast<const void*>(offset));
    GlStateShadow* shadow = GlStateShadow::current();
    // An index past the recorded attributes gets no entry, which also bounds the size of
    // m_attributeBuffers.
    if (!shadow || index >= shadow->vertexAttribs.size())
        return;
    // Grown to the full number of attributes at once, so that entries not set yet are null
    // references.
    if (m_attributeBuffers.size() <= index)
        m_attributeBuffers.resize(shadow->vertexAttribs.size());
    // The attribute keeps the buffer bound at this moment: script may bind another ARRAY_BUFFER,
    // or drop this one, before it draws. Without a buffer the old reference is released.
    m_attributeBuffers[index] = ObjectRef<WebGLBuffer>::retained(hasBuffer ? m_arrayBuffer.get() : nullptr);
}

void WebGLRenderingContext::frontFace(GLenum mode)
{
    makeCurrent();
    GlStateShadow::frontFace(mode);
}

void WebGLRenderingContext::generateMipmap(GLenum target)
{
    makeCurrent();
    GlStateShadow::generateMipmap(target);
    // Sizes are worked out for 2D textures only. The further levels of a cube map stay unknown,
    // and levelSizeOf then falls back to the largest texture size.
    WebGLTexture* texture = target == GL_TEXTURE_2D ? boundWebGLTexture(target) : nullptr;
    std::int32_t width = 0, height = 0;
    if (!texture || !texture->levelSize(target, 0, width, height))
        return;
    // Each side halves, rounded down and held at 1, until both are 1, as GL builds the chain: from
    // 5 x 3 the levels recorded are 2 x 1 and 1 x 1. A 1 x 1 base adds none.
    for (GLint level = 1; width > 1 || height > 1; ++level) {
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
        texture->setLevelSize(target, level, width, height);
    }
}

void WebGLRenderingContext::hint(GLenum, GLenum)
{
    makeCurrent();
}

void WebGLRenderingContext::lineWidth(GLfloat width)
{
    makeCurrent();
    glLineWidth(width);
}

void WebGLRenderingContext::pixelStorei(GLenum pname, GLint param)
{
    makeCurrent();
    switch (pname) {
    case GL_PACK_ALIGNMENT:
    case GL_UNPACK_ALIGNMENT:
        // GL accepts no other alignments. Here another value is dropped without an error and the
        // old alignment stays.
        if (param == 1 || param == 2 || param == 4 || param == 8)
            GlStateShadow::pixelStorei(pname, param);
        return;
    // This flag and the next are applied to the pixels on the processor before upload, in
    // prepareByteUpload for byte views and in the image and canvas paths, because GLES2 has no
    // such setting.
    case kUnpackFlipY:
        m_flipY = param != 0;
        return;
    case kUnpackPremultiplyAlpha:
        m_premultiply = param != 0;
        return;
    default:
        return;
    }
}

void WebGLRenderingContext::polygonOffset(GLfloat factor, GLfloat units)
{
    makeCurrent();
    glPolygonOffset(factor, units);
}

void WebGLRenderingContext::sampleCoverage(GLfloat value, bool invert)
{
    makeCurrent();
    glSampleCoverage(value, invert);
}

void WebGLRenderingContext::stencilFunc(GLenum func, GLint ref, GLuint mask)
{
    makeCurrent();
    GlStateShadow::stencilFunc(func, ref, mask);
}

void WebGLRenderingContext::stencilFuncSeparate(GLenum face, GLenum func, GLint ref, GLuint mask)
{
    makeCurrent();
    glStencilFuncSeparate(face, func, ref, mask);
    // The GL call above went around the state record, so the same values are written into it here;
    // otherwise the record would still hold the old stencil function.
    GlStateShadow::recordStencilFuncSeparate(face, func, ref, mask);
}

void WebGLRenderingContext::stencilMask(GLuint mask)
{
    makeCurrent();
    GlStateShadow::stencilMask(mask);
}

void WebGLRenderingContext::stencilMaskSeparate(GLenum face, GLuint mask)
{
    makeCurrent();
    GlStateShadow::stencilMaskSeparate(face, mask);
}

void WebGLRenderingContext::stencilOp(GLenum fail, GLenum zfail, GLenum zpass)
{
    makeCurrent();
    GlStateShadow::stencilOp(fail, zfail, zpass);
}

void WebGLRenderingContext::stencilOpSeparate(GLenum face, GLenum fail, GLenum zfail, GLenum zpass)
{
    makeCurrent();
    GlStateShadow::stencilOpSeparate(face, fail, zfail, zpass);
}

void WebGLRenderingContext::texParameterf(GLenum target, GLenum pname, GLfloat param)
{
    makeCurrent();
    glTexParameterf(target, pname, param);
}

void WebGLRenderingContext::texParameteri(GLenum target, GLenum pname, GLint param)
{
    makeCurrent();
    GlStateShadow::texParameteri(target, pname, param);
}

// ---- drawing and pixels ----

bool WebGLRenderingContext::attributesHold(const char* call, std::int64_t first, std::int64_t vertices)
{
    // Answers whether each enabled attribute finds all the vertices of a draw inside its buffer.
    // On a failure it has already raised the error under the name `call`, except without a state
    // record, where it just answers false.
    GlStateShadow* shadow = GlStateShadow::current();
    if (!shadow)
        return false;
    for (std::size_t i = 0; i < shadow->vertexAttribs.size(); ++i) {
        const VertexAttribState& attribute = shadow->vertexAttribs[i];
        // A disabled attribute takes the constant value set by vertexAttrib and reads no buffer.
        if (!attribute.enabled)
            continue;
        // For name 0 GL would read from an address in the process's memory.
        if (attribute.buffer == 0) {
            refuse(call, GL_INVALID_OPERATION, "an enabled vertex attribute has no buffer");
            return false;
        }
        // The record knows only the GL name; the size is on the object. The names must agree, as
        // the object may have been deleted since, which leaves it with the name 0 and its data
        // gone.
        WebGLBuffer* buffer = i < m_attributeBuffers.size() ? m_attributeBuffers[i].get() : nullptr;
        if (!buffer || buffer->glName() != attribute.buffer) {
            refuse(call, GL_INVALID_OPERATION, "an enabled vertex attribute has no buffer");
            return false;
        }
        // A draw of nothing still needs its buffers, but the range check is skipped, since the
        // index of the last vertex would come out one below `first`.
        if (vertices == 0)
            continue;
        // first and count are 32-bit and a stride at most 255: no sum below leaves 64 bits.
        std::int64_t elementBytes = attributeTypeBytes(attribute.type) * attribute.size;
        // A stride of 0 means the elements follow each other without gaps.
        std::int64_t stride = attribute.stride ? attribute.stride : elementBytes;
        auto offset = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(attribute.pointer));
        // The last vertex needs only its own element, not a whole stride. With offset 12, stride
        // 20, two floats, first 2 and 3 vertices, the end is 12 + 4 * 20 + 8 = 100, so a buffer of
        // 100 bytes passes and one of 99 does not.
        if (offset + (first + vertices - 1) * stride + elementBytes > buffer->byteSize()) {
            refuse(call, GL_INVALID_OPERATION, "a vertex attribute reads past the end of its buffer");
            return false;
        }
    }
    return true;
}

// The check to make before drawArrays, which itself checks nothing. An error is left for script
// when the answer is false because of the arguments or a buffer.
bool WebGLRenderingContext::drawArraysAllowed(GLint first, GLsizei count)
{
    makeCurrent();
    if (first < 0 || count < 0) {
        refuse("drawArrays", GL_INVALID_VALUE, "first or count is negative");
        return false;
    }
    return attributesHold("drawArrays", first, count);
}

// The check to make before drawElements. It proves first that the indices lie inside the element
// buffer, then that the largest of them is a vertex the attributes have; the order matters, since
// maxIndex relies on its caller for the first part.
bool WebGLRenderingContext::drawElementsAllowed(GLsizei count, GLenum type, GLintptr offset)
{
    makeCurrent();
    std::int64_t indexBytes = type == GL_UNSIGNED_BYTE ? 1 : type == GL_UNSIGNED_SHORT ? 2 : 0;
    if (!indexBytes) {
        // UNSIGNED_INT indices need OES_element_index_uint, which is not offered.
        refuse("drawElements", GL_INVALID_ENUM, "type must be UNSIGNED_BYTE or UNSIGNED_SHORT");
        return false;
    }
    if (count < 0 || offset < 0) {
        refuse("drawElements", GL_INVALID_VALUE, "count or offset is negative");
        return false;
    }
    // For UNSIGNED_SHORT an offset of 3 is refused, as GL needs indices aligned to their size.
    if (offset % indexBytes) {
        refuse("drawElements", GL_INVALID_OPERATION, "offset is not a multiple of the index size");
        return false;
    }
    WebGLBuffer* elements = m_elementArrayBuffer.get();
    if (!elements || elements->glName() == 0) {
        refuse("drawElements", GL_INVALID_OPERATION, "no element array buffer bound");
        return false;
    }
    // In 64 bits, so that a large count times the index size cannot wrap below the buffer size.
    // Six UNSIGNED_SHORT indices from offset 12 end at byte 24.
    std::int64_t start = offset;
    if (start + std::int64_t(count) * indexBytes > elements->byteSize()) {
        refuse("drawElements", GL_INVALID_OPERATION, "indices past the end of the element array buffer");
        return false;
    }
    // Holds for a buffer past kMaxCheckedIndexBytes, of which bufferData keeps no copy: without
    // the indices there is no way to tell which vertices they name.
    if (count > 0 && !elements->hasIndices()) {
        refuse("drawElements", GL_INVALID_OPERATION, "the element array buffer holds no index data");
        return false;
    }
    // Indices count from 0, so a largest index of 9 needs 10 vertices. An empty draw asks for none
    // and skips the search.
    std::int64_t vertices = count > 0 ? std::int64_t(elements->maxIndex(type, start, count)) + 1 : 0;
    return attributesHold("drawElements", 0, vertices);
}

// Expects that drawArraysAllowed has passed. The draw goes through the image cache when the
// environment has one, otherwise straight to the state record, and either way the drawing buffer
// is noted as drawn.
void WebGLRenderingContext::drawArrays(GLenum mode, GLint first, GLsizei count)
{
    makeCurrent();
    if (m_environment.imageCache)
        m_environment.imageCache->drawArrays(mode, first, count);
    else
        GlStateShadow::drawArrays(mode, first, count);
    noteDrawingBufferDrawn();
}

// Expects that drawElementsAllowed has passed. The offset travels as a pointer because that is how
// GL takes an offset into the bound element buffer.
void WebGLRenderingContext::drawElements(GLenum mode, GLsizei count, GLenum type, GLintptr offset)
{
    makeCurrent();
    const void* pointer = reinterpret_cast<const void*>(offset);
    if (m_environment.imageCache)
        m_environment.imageCache->drawElements(mode, count, type, pointer);
    else
        GlStateShadow::drawElements(mode, count, type, pointer);
    noteDrawingBufferDrawn();
}

// An upper bound for the sides of a surface whose size is not known, at least 1. The renderbuffer
// limit is asked for once and kept; 0 stands for not asked yet.
std::int64_t WebGLRenderingContext::largestSurface()
{
    if (!m_maxRenderbufferSize)
        GlStateShadow::getIntegerv(GL_MAX_RENDERBUFFER_SIZE, &m_maxRenderbufferSize);
    return std::max({std::int64_t(1), std::int64_t(m_maxTextureSize), std::int64_t(m_maxViewportDims[0]),
                     std::int64_t(m_maxViewportDims[1]), std::int64_t(m_maxRenderbufferSize)});
}

// Finds the size of what pixel reads and copies read from, so that callers can clip to it. It
// tries the bound framebuffer's colour attachment, then the canvas size off screen, then GL itself
// on screen; when none answers it gives the bound of largestSurface.
void WebGLRenderingContext::readSurfaceSize(std::int64_t& width, std::int64_t& height)
{
    std::int32_t w = 0, h = 0;
    // A bound framebuffer of unknown size goes to the fallback at the end and not to the other
    // branches, which describe the canvas and the screen.
    if (m_framebuffer) {
        if (m_framebuffer->colorSize(w, h)) {
            width = w;
            height = h;
            return;
        }
    } else if (!onScreen()) {
        width = m_width;
        height = m_height;
        return;
    } else if (GlStateShadow* shadow = GlStateShadow::current(); shadow && shadow->framebuffer != 0) {
        // The screen's colour buffer is a renderbuffer GL can tell the size of.
        GLint type = GL_NONE, name = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        if (type == GL_RENDERBUFFER) {
            glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                                  GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
            // Started at -1 so that a query that fails and writes nothing is told apart from a
            // real size.
            GLint rw = -1, rh = -1;
            glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(name));
            glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &rw);
            glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &rh);
            // The binding above went around the state record, so the renderbuffer the record names
            // is bound again; later calls that trust the record would otherwise act on the
            // screen's buffer.
            glBindRenderbuffer(GL_RENDERBUFFER, shadow->renderbuffer);
            if (rw >= 0 && rh >= 0) {
                width = rw;
                height = rh;
                return;
            }
        }
    }
    // Clipping against this bound is looser than the true size, but keeps the numbers within what
    // a GL surface can have.
    width = height = largestSurface();
}

// Gives the recorded size of a level, or the largest texture size when it was never recorded or
// was forgotten, for example after a canvas copy. In that case the check that uses it is only a
// rough one and GL has the last word.
void WebGLRenderingContext::levelSizeOf(GLenum target, GLint level, std::int64_t& width, std::int64_t& height) const
{
    std::int32_t w = 0, h = 0;
    WebGLTexture* texture = boundWebGLTexture(target);
    if (texture && texture->levelSize(target, level, w, h)) {
        width = w;
        height = h;
        return;
    }
    width = height = std::max(m_maxTextureSize, 1);
}

void WebGLRenderingContext::recordLevelSize(GLenum target, GLint level, GLsizei width, GLsizei height)
{
    // GL refuses the others; keeping them would let a page grow the record without end.
    if (level < 0 || level > 31 || width < 0 || height < 0)
        return;
    if (WebGLTexture* texture = boundWebGLTexture(target))
        texture->setLevelSize(target, level, width, height);
}

// Refuses a sub-image that leaves its level: 64 texels from x offset 200 reach 264 and do not fit
// in a level 256 wide. It runs before any pixels are converted or copied.
bool WebGLRenderingContext::subImageFits(const char* call, GLenum target, GLint level, GLint xOffset, GLint yOffset,
                                         std::int64_t width, std::int64_t height)
{
    std::int64_t levelWidth = 0, levelHeight = 0;
    levelSizeOf(target, level, levelWidth, levelHeight);
    if (level < 0 || !pixelRectangleInside(xOffset, yOffset, width, height, levelWidth, levelHeight)) {
        refuse(call, GL_INVALID_VALUE, "the rectangle does not fit in the texture level");
        return false;
    }
    return true;
}

// Defines a level from the framebuffer. When the whole source rectangle exists GL copies it
// directly; otherwise the level is made, filled with zeros and the existing part copied in, so
// that the rest does not hold undefined data.
void WebGLRenderingContext::copyTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y,
                                           GLsizei width, GLsizei height, GLint border)
{
    makeCurrent();
    if (level < 0 || width < 0 || height < 0 || width > m_maxTextureSize || height > m_maxTextureSize) {
        refuse("copyTexImage2D", GL_INVALID_VALUE, "level or size out of range");
        return;
    }
    // On the screen the rectangle is mapped to real pixels, so the level gets the mapped size. The
    // budget and the recorded size use that one, not the size script gave.
    GLRect r {x, y, width, height};
    if (drawsOnScreenFramebuffer())
        r = mapRect(x, y, width, height);
    if (!reserveTextureLevel("copyTexImage2D", boundWebGLTexture(target), target, level,
                             textureLevelBytes(r.width, r.height, internalFormat, GL_UNSIGNED_BYTE)))
        return;
    std::int64_t surfaceWidth = 0, surfaceHeight = 0;
    readSurfaceSize(surfaceWidth, surfaceHeight);
    GLRect inside = clipPixelRectangle(r.x, r.y, r.width, r.height, surfaceWidth, surfaceHeight);
    // Clipping changed nothing, so each texel has a source and one GL call does it all.
    if (inside == r) {
        glCopyTexImage2D(target, level, internalFormat, r.x, r.y, r.width, r.height, border);
        recordLevelSize(target, level, r.width, r.height);
        return;
    }
    // Part of the rectangle lies outside the framebuffer: the level is defined at the full
    // size, zero there, and what exists is copied in.
    std::int64_t components = channelsOfGLFormat(internalFormat);
    // The size is checked again because mapping to the screen can enlarge it past the limit it met
    // above.
    if (!components || r.width > m_maxTextureSize || r.height > m_maxTextureSize) {
        refuse("copyTexImage2D", GL_INVALID_VALUE, "internalformat or size invalid");
        return;
    }
    // The zero rows are tight. At an alignment of 4 GL would expect 16 bytes for each row of five
    // RGB pixels, where there are 15.
    GLint alignment = unpackAlignment();
    if (alignment != 1)
        GlStateShadow::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GlStateShadow::texImage2D(target, level, static_cast<GLint>(internalFormat), r.width, r.height, border,
                              internalFormat, GL_UNSIGNED_BYTE, nullptr);
    std::int64_t rowBytes = std::int64_t(r.width) * components;
    // The zeros go up in strips of about 1 MiB, at least one row each, so that a large level needs
    // no buffer of its full size. For 1000 x 3000 RGBA a row is 4000 bytes, a strip 262 rows, and
    // 12 strips cover the level, the last with 118 rows.
    std::int64_t rowsPerStrip = rowBytes > 0 ? std::max<std::int64_t>(1, (std::int64_t(1) << 20) / rowBytes) : 1;
    std::vector<std::uint8_t> zeros(
        static_cast<std::size_t>(rowBytes * std::min<std::int64_t>(rowsPerStrip, r.height)));
    // A width of 0 gives empty rows, and the loop does not run.
    for (std::int64_t row = 0; row < r.height && rowBytes > 0; row += rowsPerStrip) {
        auto rows = static_cast<GLsizei>(std::min<std::int64_t>(rowsPerStrip, r.height - row));
        GlStateShadow::texSubImage2D(target, level, 0, static_cast<GLint>(row), r.width, rows, internalFormat,
                                     GL_UNSIGNED_BYTE, zeros.data());
    }
    // The alignment script chose comes back before anything else is uploaded.
    if (alignment != 1)
        GlStateShadow::pixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    // The target offset is how far clipping moved the corner: for a rectangle from x -10 whose
    // existing part starts at 0, the copy goes to texel 10. With no overlap the level stays all
    // zero.
    if (inside.width > 0 && inside.height > 0)
        GlStateShadow::copyTexSubImage2D(target, level, inside.x - r.x, inside.y - r.y, inside.x, inside.y,
                                         inside.width, inside.height);
    recordLevelSize(target, level, r.width, r.height);
}

// Only the source rectangle is mapped to the screen; the offsets count texels and stay as given.
// The fit check therefore uses the mapped size, which is the number of texels written.
void WebGLRenderingContext::copyTexSubImage2D(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLint x,
                                              GLint y, GLsizei width, GLsizei height)
{
    makeCurrent();
    GLRect r {x, y, width, height};
    if (drawsOnScreenFramebuffer())
        r = mapRect(x, y, width, height);
    if (!subImageFits("copyTexSubImage2D", target, level, xOffset, yOffset, r.width, r.height))
        return;
    std::int64_t surfaceWidth = 0, surfaceHeight = 0;
    readSurfaceSize(surfaceWidth, surfaceHeight);
    // Texels whose source lies outside the framebuffer are left as they were.
    GLRect inside = clipPixelRectangle(r.x, r.y, r.width, r.height, surfaceWidth, surfaceHeight);
    // The target moves along with the clipped corner: with x offset 4 and a source from -8,
    // clipped to 0, the copy lands at texel 12. A rectangle wholly outside makes no GL call and
    // raises no error.
    if (inside.width > 0 && inside.height > 0)
        GlStateShadow::copyTexSubImage2D(target, level, xOffset + (inside.x - r.x), yOffset + (inside.y - r.y),
                                         inside.x, inside.y, inside.width, inside.height);
}

// Reads pixels into a typed array after checking that the kind of array suits the type and that it
// is long enough. An unknown format or type returns without an error, as does a missing
// destination.
void WebGLRenderingContext::readPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                                       void* bytes, std::size_t byteLength, std::uint8_t elementKind)
{
    makeCurrent();
    std::int32_t components = format == GL_ALPHA ? 1 : format == GL_RGB ? 3 : format == GL_RGBA ? 4 : 0;
    if (!components)
        return;
    std::int64_t bytesPerPixel = 0;
    std::uint8_t wanted = kElementNone;
    const char* wrongKind = nullptr;
    const char* tooSmall = "buffer size not big enough";
    // Each case sets the bytes per pixel, the array kind and the messages together, and the checks
    // below depend on all of them. The packed types hold a pixel in 2 bytes, half floats take 2
    // for each component.
    switch (type) {
    case GL_UNSIGNED_BYTE:
        bytesPerPixel = components;
        wanted = kElementUint8;
        wrongKind = "need Uint8Array for type";
        tooSmall = "buffer size not enough";
        break;
    case GL_FLOAT:
        bytesPerPixel = 4 * components;
        wanted = kElementFloat32;
        wrongKind = "need Float32Array for type";
        break;
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_5_6_5:
        bytesPerPixel = 2;
        wanted = kElementUint16;
        wrongKind = "need Uint16Array for type";
        break;
    case kHalfFloat:
        bytesPerPixel = 2 * components;
        wanted = kElementUint16;
        wrongKind = "need Uint16Array for type";
        break;
    default:
        return;
    }
    if (elementKind != wanted) {
        refuse("readPixels", GL_INVALID_OPERATION, wrongKind);
        return;
    }
    // The length must cover the rows as GL writes them, padding included. Three RGB pixels a row
    // at alignment 4 take 9 bytes padded to 12, so two rows need 12 + 9 = 21 bytes, the last row
    // being unpadded. A negative size gets the same error.
    if (width < 0 || height < 0
        || static_cast<std::int64_t>(byteLength) < pixelRectangleBytes(width, height, bytesPerPixel, packAlignment())) {
        refuse("readPixels", GL_INVALID_OPERATION, tooSmall);
        return;
    }
    if (!bytes)
        return;
    readPixelsInto(x, y, width, height, format, type, bytesPerPixel, bytes);
}

// The shared end of both readPixels paths. The caller has already checked that the destination
// holds the full rectangle; the surface size goes along so that the read can be clipped to what
// exists.
void WebGLRenderingContext::readPixelsInto(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                                           std::int64_t bytesPerPixel, void* bytes)
{
    std::int64_t surfaceWidth = 0, surfaceHeight = 0;
    readSurfaceSize(surfaceWidth, surfaceHeight);
    GlStateShadow::flush();
    readPixelsClipped(x, y, width, height, surfaceWidth, surfaceHeight, format, type, bytesPerPixel, packAlignment(),
                      bytes);
}

// The variant that knows only the size of the view's elements, not their kind, so signed and
// unsigned views of the same width both pass. Unlike readPixels, it raises an error for a missing
// destination.
void WebGLRenderingContext::readPixelsToBuffer(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                                               GLenum type, void* bytes, std::size_t byteLength,
                                               std::int32_t elementSize)
{
    makeCurrent();
    if (!bytes) {
        refuse("readPixels", GL_INVALID_VALUE, "no destination ArrayBufferView");
        return;
    }
    std::int32_t wanted = 1;
    if (type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_5_5_1 || type == GL_UNSIGNED_SHORT_5_6_5
        || type == kHalfFloat)
        wanted = 2;
    else if (type == GL_FLOAT)
        wanted = 4;
    if (elementSize != wanted) {
        refuse("readPixels", GL_INVALID_OPERATION, "ArrayBufferView was the wrong type for the pixel format");
        return;
    }
    std::int32_t components = channelsOfGLFormat(format);
    // A packed 16-bit type has its whole pixel in one element, so the components do not multiply
    // it; half-float RGBA takes 2 * 4 = 8 bytes, float RGB 4 * 3 = 12.
    std::int64_t bytesPerPixel = wanted == 2 && type != kHalfFloat ? 2 : std::int64_t(wanted) * components;
    if (!components || width < 0 || height < 0
        || static_cast<std::int64_t>(byteLength) < pixelRectangleBytes(width, height, bytesPerPixel, packAlignment())) {
        refuse("readPixels", GL_INVALID_OPERATION, "buffer size not big enough");
        return;
    }
    readPixelsInto(x, y, width, height, format, type, bytesPerPixel, bytes);
}

// Checks script's bytes against the size GL will read and applies the flip and premultiply flags.
// The result points either at the bytes themselves or into `converted`, which the caller must keep
// until the upload is done. Null after a refusal means the error is already raised.
const void* WebGLRenderingContext::prepareByteUpload(const char* call, GLsizei width, GLsizei height, GLenum format,
                                                     GLenum type, const void* bytes, std::size_t byteLength,
                                                     std::vector<std::uint8_t>& converted)
{
    std::int32_t components = channelsOfGLFormat(format);
    std::int64_t bytesPerPixel = components ? uploadBytesPerPixel(type, components) : 0;
    if (!bytesPerPixel) {
        refuse(call, GL_INVALID_VALUE, "format or type invalid");
        return nullptr;
    }
    GLint alignment = unpackAlignment();
    std::int64_t needed = pixelRectangleBytes(width, height, bytesPerPixel, alignment);
    if (width < 0 || height < 0 || static_cast<std::int64_t>(byteLength) < needed) {
        refuse(call, GL_INVALID_OPERATION, "buffer size not big enough");
        return nullptr;
    }
    // Only four components in four bytes qualify, that is RGBA as UNSIGNED_BYTE. Other layouts go
    // up with their colour as it is.
    bool premultiply = bytesPerPixel == 4 && components == 4 && m_premultiply;
    // The usual case costs no copy: GL reads straight from script's memory.
    if (!premultiply && !m_flipY)
        return bytes;
    // Script's bytes must not change, so the work is done on a copy. It holds whole strides, also
    // for the last row, whose padding script may leave out: three RGB pixels by two rows at
    // alignment 4 give a copy of 24 bytes from 21 given. The missing bytes are zero, and the rows
    // can then trade places at full stride.
    std::int64_t stride = pixelRowStride(width, bytesPerPixel, alignment);
    converted.assign(static_cast<std::size_t>(stride * height), 0);
    std::memcpy(converted.data(), bytes, static_cast<std::size_t>(needed));
    if (premultiply)
        ostrel::premultiplyAlpha(converted.data(), width, height, alignment);
    if (m_flipY)
        flipRowsVertically(converted.data(), static_cast<std::size_t>(stride), height);
    return converted.data();
}

void WebGLRenderingContext::texImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                                       GLint border, GLenum format, GLenum type, const void* bytes,
                                       std::size_t byteLength)
{
    makeCurrent();
    // Without bytes the level is only given its size, so there is nothing to measure or convert.
    if (!bytes) {
        texImage2DChecked(target, level, internalFormat, width, height, border, format, type, nullptr);
        return;
    }
    std::vector<std::uint8_t> converted;
    const void* pixels = prepareByteUpload("texImage2D", width, height, format, type, bytes, byteLength, converted);
    // Null means prepareByteUpload refused the call; `converted` lives until this upload is over.
    if (pixels)
        texImage2DChecked(target, level, internalFormat, width, height, border, format, type, pixels);
}

// The rectangle is checked before the bytes, so a refused call does not pay for a copy. The
// level's recorded size stays, as a sub-image does not change it.
void WebGLRenderingContext::texSubImage2D(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLsizei width,
                                          GLsizei height, GLenum format, GLenum type, const void* bytes,
                                          std::size_t byteLength)
{
    makeCurrent();
    // GLES2 has no pixel buffers: a sub-image without pixels would make GL read address 0.
    if (!bytes)
        return;
    if (!subImageFits("texSubImage2D", target, level, xOffset, yOffset, width, height))
        return;
    std::vector<std::uint8_t> converted;
    const void* pixels = prepareByteUpload("texSubImage2D", width, height, format, type, bytes, byteLength, converted);
    if (pixels)
        GlStateShadow::texSubImage2D(target, level, xOffset, yOffset, width, height, format, type, pixels);
}

void WebGLRenderingContext::texImage2DImage(GLenum target, GLint level, GLint internalFormat, GLenum format,
                                            GLenum type, const Image* image)
{
    makeCurrent();
    // An image without a source gives a level of one zero texel, so the texture has a defined
    // level, and that size is recorded for later sub-images.
    if (!image || image->sourceKind() == Image::SourceNone) {
        static const std::uint8_t kZero[4] = {0, 0, 0, 0};
        GlStateShadow::texImage2D(target, level, internalFormat, 1, 1, 0, format, type, kZero);
        recordLevelSize(target, level, 1, 1);
        return;
    }
    if (format != static_cast<GLenum>(internalFormat)) {
        refuse("texImage2D", GL_INVALID_ENUM, "format must be the same as internalformat");
        return;
    }
    // A packed type fits only the format with the same components: 5_6_5 has three and goes with
    // RGB, 4_4_4_4 and 5_5_5_1 have four and go with RGBA. UNSIGNED_BYTE goes with each format.
    bool typeFits = type == GL_UNSIGNED_BYTE || (type == GL_UNSIGNED_SHORT_5_6_5 && internalFormat == GL_RGB)
        || ((type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_5_5_1) && internalFormat == GL_RGBA);
    if (!typeFits) {
        refuse("texImage2D", GL_INVALID_ENUM, "type must be matched with format");
        return;
    }
    // The two flags are handed over with the image, as this path does not go through
    // prepareByteUpload.
    if (m_environment.imageCache)
        m_environment.imageCache->texImage2D(m_glContext, target, level, static_cast<GLenum>(internalFormat), type,
                                             *image, m_premultiply, m_flipY);
    recordLevelSize(target, level, image->width(), image->height());
}

void WebGLRenderingContext::texSubImage2DImage(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLenum format,
                                               GLenum type, const Image* image)
{
    makeCurrent();
    if (!image) {
        refuse("texSubImage2D", GL_INVALID_VALUE, "no image data");
        return;
    }
    std::int32_t components = channelsOfGLFormat(format);
    if (!components)
        return;
    // Decoding already applies both flags, so the pixels go up as they are. The size to check is
    // only known afterwards, which is why the fit check follows it.
    DecodedImage pixels = image->decode(type, components, m_premultiply, m_flipY);
    if (!pixels || !subImageFits("texSubImage2D", target, level, xOffset, yOffset, pixels.width, pixels.height))
        return;
    // GL is set to read rows without padding, so three RGB pixels are 9 bytes and not 12, and then
    // set back to script's value.
    GLint alignment = unpackAlignment();
    if (alignment != 1)
        GlStateShadow::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GlStateShadow::texSubImage2D(target, level, xOffset, yOffset, pixels.width, pixels.height, format, type,
                                 pixels.pixels.data());
    if (alignment != 1)
        GlStateShadow::pixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

bool WebGLRenderingContext::uploadTurnedCanvas(HTMLCanvasElement* canvas, GLenum target, GLint level, GLint xOffset,
                                               GLint yOffset, bool sub)
{
    // A canvas holds colour multiplied by alpha, top row first: what the copy gives. Asked to
    // turn it over, or for straight colour, the pixels are read and turned as an image's are.
    if (!m_flipY && m_premultiply)
        return false;
    std::int32_t width = 0, height = 0;
    // Reading goes through the source canvas's context, so another context may be current
    // afterwards. An empty result answers false, and the caller falls back to the copy.
    std::vector<std::uint8_t> pixels = canvas->context()->readUploadPixels(m_premultiply, width, height);
    if (pixels.empty() || width <= 0 || height <= 0)
        return false;
    if (m_flipY)
        flipRowsVertically(pixels.data(), static_cast<std::size_t>(width) * 4u, height);
    // The receiving context has to be current again before the state record is asked and the
    // texture written.
    makeCurrent();
    // Rows are packed at 4 bytes a pixel: any alignment up to 4 reads them so.
    GLint alignment = unpackAlignment();
    // At an alignment of 8 GL would take each row of three pixels, 12 bytes, as 16. At 1, 2 or 4
    // rows that are a multiple of 4 bytes need no change.
    if (alignment > 4)
        GlStateShadow::pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (sub) {
        GlStateShadow::texSubImage2D(target, level, xOffset, yOffset, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                                     pixels.data());
    } else {
        GlStateShadow::texImage2D(target, level, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // Only a full upload defines the level's size; the sub-image above was checked against it
        // by its caller.
        recordLevelSize(target, level, width, height);
    }
    if (alignment > 4)
        GlStateShadow::pixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    return true;
}

// Tries the read-and-turn path first, then lets the source context copy into the texture by name.
// The budget is asked before either, so a refusal leaves the texture as it was.
void WebGLRenderingContext::texImage2DCanvas(GLenum target, GLint level, GLint internalFormat, GLenum format,
                                             GLenum type, HTMLCanvasElement* canvas)
{
    if (canvas && canvas->context()) {
        // The texture the receiving context has bound, read before the source switches contexts.
        GlStateShadow* shadow = GlStateShadow::current();
        GLuint texture = shadow ? GlStateShadow::boundTextureName(shadow->activeUnit, target) : 0;
        if (!reserveTextureLevel("texImage2D", boundWebGLTexture(target), target, level,
                                 GraphicsMemory::canvasBytes(canvas->width(), canvas->height())))
            return;
        // True means the pixels are already uploaded and the size recorded; false means the copy
        // below has to do it.
        if (uploadTurnedCanvas(canvas, target, level, 0, 0, false))
            return;
        // The source copies at its own size, which may be its canvas's clamped: unknown here.
        if (WebGLTexture* receiving = boundWebGLTexture(target))
            receiving->forgetLevelSizes(target);
        canvas->context()->copyToTexture(texture, target, level, static_cast<std::uint32_t>(internalFormat));
        return;
    }
    makeCurrent();
    // A canvas without a context has no pixels yet: the level gets the canvas size, at least 1 x
    // 1, and no data.
    GLsizei width = canvas && canvas->width() > 0 ? canvas->width() : 1;
    GLsizei height = canvas && canvas->height() > 0 ? canvas->height() : 1;
    if (!reserveTextureLevel("texImage2D", boundWebGLTexture(target), target, level,
                             textureLevelBytes(width, height, format, type)))
        return;
    GlStateShadow::texImage2D(target, level, internalFormat, width, height, 0, format, type, nullptr);
    recordLevelSize(target, level, width, height);
}

void WebGLRenderingContext::texSubImage2DCanvas(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLenum,
                                                GLenum, HTMLCanvasElement* canvas)
{
    if (canvas && canvas->context()) {
        GlStateShadow* shadow = GlStateShadow::current();
        GLuint texture = shadow ? GlStateShadow::boundTextureName(shadow->activeUnit, target) : 0;
        // The source copies its whole surface, at most the largest texture on a side.
        std::int64_t largest = std::max(m_maxTextureSize, 1);
        // A side of 0 counts as 1 and one past the limit as the limit, so that the fit check uses
        // the size the source would copy.
        std::int64_t width = std::clamp<std::int64_t>(canvas->width(), 1, largest);
        std::int64_t height = std::clamp<std::int64_t>(canvas->height(), 1, largest);
        if (!subImageFits("texSubImage2D", target, level, xOffset, yOffset, width, height))
            return;
        if (uploadTurnedCanvas(canvas, target, level, xOffset, yOffset, true))
            return;
        canvas->context()->copyToSubTexture(texture, target, level, xOffset, yOffset);
        return;
    }
    // Without a canvas or a context there is nothing to copy, and the texture stays as it was.
    makeCurrent();
}

void WebGLRenderingContext::compressedTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLsizei width,
                                                 GLsizei height, GLint border, const void* bytes,
                                                 std::size_t byteLength)
{
    makeCurrent();
    // Compressed data is counted at its own length, since width times height times pixel size
    // would count far too much for it.
    if (!reserveTextureLevel("compressedTexImage2D", boundWebGLTexture(target), target, level, byteLength))
        return;
    glCompressedTexImage2D(target, level, internalFormat, width, height, border, static_cast<GLsizei>(byteLength),
                           bytes);
    recordLevelSize(target, level, width, height);
}

void WebGLRenderingContext::compressedTexSubImage2D(GLenum target, GLint level, GLint xOffset, GLint yOffset,
                                                    GLsizei width, GLsizei height, GLenum format, const void* bytes,
                                                    std::size_t byteLength)
{
    makeCurrent();
    // Only the rectangle is checked here; whether the length suits the format is for GL to check.
    if (!subImageFits("compressedTexSubImage2D", target, level, xOffset, yOffset, width, height))
        return;
    glCompressedTexSubImage2D(target, level, xOffset, yOffset, width, height, format, static_cast<GLsizei>(byteLength),
                              bytes);
}

// Replaces a buffer's data in a fixed order: budget, GL call, error check, and only then the
// object's record of size and indices. The record must not promise more than GL holds, as the draw
// checks rely on it.
void WebGLRenderingContext::bufferData(GLenum target, GLsizeiptr size, const void* bytes, GLenum usage)
{
    makeCurrent();
    if (size < 0) {
        refuse("bufferData", GL_INVALID_VALUE, "size is negative");
        return;
    }
    WebGLBuffer* buffer = target == GL_ARRAY_BUFFER ? m_arrayBuffer.get()
        : target == GL_ELEMENT_ARRAY_BUFFER         ? m_elementArrayBuffer.get()
                                                    : nullptr;
    // With no buffer bound, or another target, the call goes to GL, which raises the error itself.
    if (!buffer) {
        GlStateShadow::bufferData(target, size, bytes, usage);
        return;
    }
    // The data lives in the driver's memory: it counts against the graphics budget as
    // texture levels do, the data it replaces given back first.
    if (!reserveObjectMemory("bufferData", buffer->memory(), static_cast<std::uint64_t>(size)))
        return;
    // The draw checks must not believe in data GL could not store. GL keeps one error flag:
    // an earlier call's error is kept for getError before this call's is looked at.
    keepGLError();
    GlStateShadow::bufferData(target, size, bytes, usage);
    // GL refused the data, so the object is recorded as empty and its bytes go back to the budget.
    // Later draws from it that need any data are then refused by the checks.
    if (keepGLError()) {
        buffer->setData(0, nullptr, false);
        buffer->memory().reset();
        return;
    }
    // Indices are copied only for the element target and up to 256 MiB. For a larger buffer the
    // size is still recorded, but drawElementsAllowed refuses draws from it.
    buffer->setData(size, bytes, target == GL_ELEMENT_ARRAY_BUFFER && size <= kMaxCheckedIndexBytes);
}

void WebGLRenderingContext::bufferSubData(GLenum target, GLintptr offset, const void* bytes, std::size_t byteLength)
{
    makeCurrent();
    if (offset < 0) {
        refuse("bufferSubData", GL_INVALID_VALUE, "offset is negative");
        return;
    }
    if (!bytes)
        return;
    WebGLBuffer* buffer = target == GL_ARRAY_BUFFER ? m_arrayBuffer.get()
        : target == GL_ELEMENT_ARRAY_BUFFER         ? m_elementArrayBuffer.get()
                                                    : nullptr;
    // The object's copy is updated before GL's data, and a range that does not fit changes
    // neither. Skipping this step would let the largest index be worked out from old indices.
    if (buffer && !buffer->setSubData(offset, bytes, static_cast<std::int64_t>(byteLength))) {
        refuse("bufferSubData", GL_INVALID_VALUE, "the data does not fit in the buffer");
        return;
    }
    glBufferSubData(target, offset, static_cast<GLsizeiptr>(byteLength), bytes);
}

// Any other target is dropped without an error, as bindRenderbuffer does.
void WebGLRenderingContext::renderbufferStorage(GLenum target, GLenum internalFormat, GLsizei width, GLsizei height)
{
    if (target != GL_RENDERBUFFER)
        return;
    renderbufferStorageChecked(target, internalFormat, width, height);
}

// The size goes on the script object only if it is the one GL has bound by the record; the context
// may have bound a renderbuffer of its own meanwhile.
void WebGLRenderingContext::recordRenderbufferSize(GLsizei width, GLsizei height)
{
    GlStateShadow* shadow = GlStateShadow::current();
    if (m_renderbuffer && shadow && m_renderbuffer->glName() == shadow->renderbuffer)
        m_renderbuffer->setStorageSize(width, height);
}

// Answers true when the storage may be made, and also when there is nothing to count: no script
// renderbuffer is bound, or GL will refuse the size anyway. Counting such a size would change the
// budget for storage that never comes to be.
bool WebGLRenderingContext::reserveRenderbufferStorage(GLsizei width, GLsizei height, std::uint64_t bytesPerPixel)
{
    GlStateShadow* shadow = GlStateShadow::current();
    if (!m_renderbuffer || !shadow || m_renderbuffer->glName() != shadow->renderbuffer)
        return true;
    if (!m_maxRenderbufferSize)
        GlStateShadow::getIntegerv(GL_MAX_RENDERBUFFER_SIZE, &m_maxRenderbufferSize);
    // A size GL refuses (INVALID_VALUE) leaves the storage as it was.
    if (width < 0 || height < 0 || width > m_maxRenderbufferSize || height > m_maxRenderbufferSize)
        return true;
    // Multiplied as 64-bit values, so large sides do not wrap: 1024 x 768 at 4 bytes counts
    // 3,145,728.
    return reserveObjectMemory("renderbufferStorage", m_renderbuffer->memory(),
                               static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * bytesPerPixel);
}

void WebGLRenderingContext::renderbufferStorageChecked(GLenum target, GLenum internalFormat, GLsizei width,
                                                       GLsizei height)
{
    makeCurrent();
    // Bytes a pixel takes in the driver, as the budget counts it.
    std::uint64_t bytesPerPixel = 0;
    // What GL is asked for; it differs from script's format only for the combined depth and
    // stencil format.
    GLenum storedFormat = internalFormat;
    switch (internalFormat) {
    case GL_STENCIL_INDEX8:
        bytesPerPixel = 1;
        break;
    case GL_RGBA4:
    case GL_RGB5_A1:
    case GL_DEPTH_COMPONENT16:
    case GL_RGB565:
        bytesPerPixel = 2;
        break;
    case kDepthComponent24:
        // Three bytes of depth are counted as four.
        bytesPerPixel = 4;
        break;
    case kDepthStencil:
        // Without support for packed depth and stencil the size stays 0, and the call is refused
        // below like an unknown format.
        if (m_glContext && m_glContext->packedDepthStencil()) {
            storedFormat = kDepth24Stencil8;
            bytesPerPixel = 4;
        }
        break;
    default:
        break;
    }
    if (!bytesPerPixel) {
        refuse("renderbufferStorage", GL_INVALID_ENUM, "invalid internalformat");
        return;
    }
    // The budget comes before the GL call and the size record after it, so a refusal leaves the
    // old storage and its recorded size in place.
    if (!reserveRenderbufferStorage(width, height, bytesPerPixel))
        return;
    GlStateShadow::renderbufferStorage(target, storedFormat, width, height);
    recordRenderbufferSize(width, height);
}

// ---- queries ----

bool WebGLRenderingContext::keepGLError()
{
    // Takes GL's error flag, which clears it, and keeps the error for script. Only the first is
    // kept: if INVALID_ENUM is waiting and INVALID_VALUE comes, getError gives INVALID_ENUM. The
    // answer tells whether GL had an error now, even when it was not stored.
    GLenum error = GlStateShadow::getError();
    if (error == GL_NO_ERROR)
        return false;
    if (m_pendingError == GL_NO_ERROR)
        m_pendingError = error;
    return true;
}

GLenum WebGLRenderingContext::getError()
{
    makeCurrent();
    // An error kept by the context is handed out first and cleared, without touching GL's flag. If
    // GL has one too, the next call returns it.
    if (m_pendingError != GL_NO_ERROR)
        return std::exchange(m_pendingError, GLenum(GL_NO_ERROR));
    return GlStateShadow::getError();
}

GLenum WebGLRenderingContext::checkFramebufferStatus(GLenum target)
{
    makeCurrent();
    return glCheckFramebufferStatus(target);
}

bool WebGLRenderingContext::isEnabled(GLenum cap)
{
    makeCurrent();
    return glIsEnabled(cap);
}

GLint WebGLRenderingContext::getBufferParameter(GLenum target, GLenum pname)
{
    makeCurrent();
    GLint value = 0;
    glGetBufferParameteriv(target, pname, &value);
    return value;
}

// Only the names WebGL allows are passed on. Others give -1 without a GL error, and a query that
// fails leaves the -1 in place.
GLint WebGLRenderingContext::getRenderbufferParameter(GLenum target, GLenum pname)
{
    makeCurrent();
    switch (pname) {
    case GL_RENDERBUFFER_WIDTH:
    case GL_RENDERBUFFER_HEIGHT:
    case GL_RENDERBUFFER_INTERNAL_FORMAT:
    case GL_RENDERBUFFER_RED_SIZE:
    case GL_RENDERBUFFER_GREEN_SIZE:
    case GL_RENDERBUFFER_BLUE_SIZE:
    case GL_RENDERBUFFER_ALPHA_SIZE:
    case GL_RENDERBUFFER_DEPTH_SIZE:
    case GL_RENDERBUFFER_STENCIL_SIZE: {
        GLint value = -1;
        glGetRenderbufferParameteriv(target, pname, &value);
        return value;
    }
    default:
        return -1;
    }
}

// As above, only the filter and wrap settings are asked for. The value starts at 0, though, so a
// query GL refuses gives 0, and -1 means a name that was not passed on.
GLint WebGLRenderingContext::getTexParameter(GLenum target, GLenum pname)
{
    makeCurrent();
    switch (pname) {
    case GL_TEXTURE_MAG_FILTER:
    case GL_TEXTURE_MIN_FILTER:
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T: {
        GLint value = 0;
        glGetTexParameteriv(target, pname, &value);
        return value;
    }
    default:
        return -1;
    }
}

double WebGLRenderingContext::getVertexAttribOffset(GLuint index, GLenum pname)
{
    makeCurrent();
    void* pointer = nullptr;
    glGetVertexAttribPointerv(index, pname, &pointer);
    // GL hands the offset back in the shape of a pointer. It is returned as a number script can
    // hold, exact up to 2 to the power of 53.
    return static_cast<double>(reinterpret_cast<std::uintptr_t>(pointer));
}

// Gives the lower and upper range and then the precision, each as a base-2 logarithm. A type GL
// refuses gives three zeros.
std::array<GLint, 3> WebGLRenderingContext::getShaderPrecisionFormat(GLenum shaderType, GLenum precisionType)
{
    makeCurrent();
    GLint range[2] = {0, 0};
    GLint precision = 0;
    glGetShaderPrecisionFormat(shaderType, precisionType, range, &precision);
    return {range[0], range[1], precision};
}

void WebGLRenderingContext::finish()
{
    makeCurrent();
    GlStateShadow::flush();
}

void WebGLRenderingContext::flush()
{
    makeCurrent();
    GlStateShadow::flush();
}

// ---- uniforms and constant attributes ----

void WebGLRenderingContext::uniformf(GLint location, int components, const GLfloat* v)
{
    makeCurrent();
    switch (components) {
    case 1:
        glUniform1f(location, v[0]);
        break;
    case 2:
        glUniform2f(location, v[0], v[1]);
        break;
    case 3:
        glUniform3f(location, v[0], v[1], v[2]);
        break;
    default:
        glUniform4f(location, v[0], v[1], v[2], v[3]);
        break;
    }
}

// As uniformf, with integers; this is also the form samplers are set with. Anything but 1 to 3
// components takes the four-value call and reads four values.
void WebGLRenderingContext::uniformi(GLint location, int components, const GLint* v)
{
    makeCurrent();
    switch (components) {
    case 1:
        glUniform1i(location, v[0]);
        break;
    case 2:
        glUniform2i(location, v[0], v[1]);
        break;
    case 3:
        glUniform3i(location, v[0], v[1], v[2]);
        break;
    default:
        glUniform4i(location, v[0], v[1], v[2], v[3]);
        break;
    }
}

void WebGLRenderingContext::uniformfv(GLint location, int components, const GLfloat* values, std::size_t count)
{
    makeCurrent();
    // `count` counts single values, and an incomplete vector at the end is left out: 10 values
    // with 4 components are 2 vectors. The cap keeps the number within GLsizei. `components` must
    // not be 0.
    auto vectors = static_cast<GLsizei>(std::min<std::size_t>(count / components, 0x7fffffff));
    switch (components) {
    case 1:
        glUniform1fv(location, vectors, values);
        break;
    case 2:
        glUniform2fv(location, vectors, values);
        break;
    case 3:
        glUniform3fv(location, vectors, values);
        break;
    default:
        glUniform4fv(location, vectors, values);
        break;
    }
}

void WebGLRenderingContext::uniformiv(GLint location, int components, const GLint* values, std::size_t count)
{
    makeCurrent();
    // The same rule as in uniformfv: whole vectors only, capped at what GLsizei holds.
    auto vectors = static_cast<GLsizei>(std::min<std::size_t>(count / components, 0x7fffffff));
    switch (components) {
    case 1:
        glUniform1iv(location, vectors, values);
        break;
    case 2:
        glUniform2iv(location, vectors, values);
        break;
    case 3:
        glUniform3iv(location, vectors, values);
        break;
    default:
        glUniform4iv(location, vectors, values);
        break;
    }
}

void WebGLRenderingContext::uniformMatrixfv(GLint location, int side, bool transpose, const GLfloat* values,
                                            std::size_t count)
{
    makeCurrent();
    // As a browser: no location is no call and no error; an array that is not whole matrices
    // is refused, not cut to the matrices it holds.
    if (location < 0)
        return;
    // For side 3 a matrix has 9 values: 18 values are two matrices, 16 are refused. The check for
    // a short array is needed apart from the remainder, since an empty array leaves none.
    const auto size = static_cast<std::size_t>(side * side);
    if (!values || count < size || count % size) {
        refuse(side == 2       ? "uniformMatrix2fv"
                   : side == 3 ? "uniformMatrix3fv"
                               : "uniformMatrix4fv",
               GL_INVALID_VALUE, "the array does not hold whole matrices");
        return;
    }
    auto matrices = static_cast<GLsizei>(std::min<std::size_t>(count / (side * side), 0x7fffffff));
    switch (side) {
    case 2:
        glUniformMatrix2fv(location, matrices, transpose, values);
        break;
    case 3:
        glUniformMatrix3fv(location, matrices, transpose, values);
        break;
    default:
        glUniformMatrix4fv(location, matrices, transpose, values);
        break;
    }
}

// Sets the constant value used while the attribute's array is disabled. GL fills components that
// are not given with 0, and the fourth with 1.
void WebGLRenderingContext::vertexAttribf(GLuint index, int components, const GLfloat* v)
{
    makeCurrent();
    switch (components) {
    case 1:
        glVertexAttrib1f(index, v[0]);
        break;
    case 2:
        glVertexAttrib2f(index, v[0], v[1]);
        break;
    case 3:
        glVertexAttrib3f(index, v[0], v[1], v[2]);
        break;
    default:
        glVertexAttrib4f(index, v[0], v[1], v[2], v[3]);
        break;
    }
}

// Needs at least one value per component: vertexAttrib3fv with two values is refused, while extra
// values are ignored. The length is checked here because vertexAttribf reads without knowing it.
void WebGLRenderingContext::vertexAttribfv(GLuint index, int components, const GLfloat* values, std::size_t count)
{
    makeCurrent();
    if (!values || count < static_cast<std::size_t>(components)) {
        static constexpr const char* kCalls[] = {"vertexAttrib1fv", "vertexAttrib2fv", "vertexAttrib3fv",
                                                 "vertexAttrib4fv"};
        // The clamp keeps the index inside the table of four names for any number of components.
        refuse(kCalls[std::clamp(components, 1, 4) - 1], GL_INVALID_VALUE, "the array is too short");
        return;
    }
    vertexAttribf(index, components, values);
}

// Writes part of the drawing to a temporary image file and returns the path script knows it by. An
// empty string means that nothing of the rectangle exists or that saving failed; no GL error is
// raised by this method itself.
std::string WebGLRenderingContext::toTempFilePathSync(GLint x, GLint y, GLsizei width, GLsizei height,
                                                      std::int32_t destWidth, std::int32_t destHeight, bool jpeg,
                                                      double quality)
{
    makeCurrent();
    GLRect r {x, y, width, height};
    // GL reads the bottom row first, on the screen as off it; the picture starts at the top.
    bool bottomUp = true;
    if (onScreen())
        r = mapRect(x, y, width, height);
    // The picture holds the part of the rectangle that exists.
    std::int64_t surfaceWidth = 0, surfaceHeight = 0;
    readSurfaceSize(surfaceWidth, surfaceHeight);
    r = clipPixelRectangle(r.x, r.y, r.width, r.height, surfaceWidth, surfaceHeight);
    // Decided before a temporary path is made, so an empty rectangle leaves nothing behind.
    if (r.width <= 0 || r.height <= 0)
        return std::string();
    std::string diskPath;
    std::string scriptPath;
    // Two names for one file: the disk path is for writing, the script path is what script gets
    // back.
    FileSystem::makeTempFilePath(&diskPath, &scriptPath, jpeg ? ".jpg" : ".png");
    // Sized from the rectangle actually read, which on the screen is the mapped one.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height) * 4u);
    GlStateShadow::flush();
    // Rows of four-byte pixels are tight at an alignment up to 4; 8 would pad odd widths.
    GLint pack = packAlignment();
    // With 8 in force, two rows of three pixels would take 16 + 12 = 28 bytes, where `pixels` has
    // 24. The old value is set back right after the read.
    if (pack > 4)
        GlStateShadow::pixelStorei(GL_PACK_ALIGNMENT, 4);
    GlStateShadow::readPixels(r.x, r.y, r.width, r.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    if (pack > 4)
        GlStateShadow::pixelStorei(GL_PACK_ALIGNMENT, pack);
    // The size passed first is that of the pixels read, the second the size script wants for the
    // picture. `bottomUp` tells the writer that the first row in memory is the lowest.
    if (!savePixelsToFile(diskPath, pixels.data(), r.width, r.height, bottomUp, destWidth, destHeight, 4, quality,
                          jpeg))
        return std::string();
    return scriptPath;
}

} // namespace ostrel
