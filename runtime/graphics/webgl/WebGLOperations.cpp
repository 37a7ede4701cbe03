// The WebGL calls of the context: each makes the context current, makes its one GL
// call, records what the state record tracks and holds bound objects by reference.
// Checks exist where GL would otherwise read or write past memory script gave.

#include "runtime/core/DisplayMetrics.h"
#include "runtime/core/FileSystem.h"
#include "runtime/core/Log.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GlStateShadow.h"
#include "runtime/graphics/image/Image.h"
#include "runtime/graphics/image/ImageCache.h"
#include "runtime/graphics/image/ImageDecoder.h"
#include "runtime/graphics/image/ImageEncoder.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"
#include "runtime/script/TypedArrayView.h"
#include "runtime/web/dom/HTMLCanvasElement.h"

#include <cstring>
#include <vector>

namespace ostrel {

namespace {

constexpr GLenum kUnpackFlipY = 0x9240;
constexpr GLenum kUnpackPremultiplyAlpha = 0x9241;
constexpr GLenum kHalfFloat = 0x8D61;
constexpr GLenum kDepth24Stencil8 = 0x88F0;
constexpr GLenum kDepthComponent24 = 0x81A6;
constexpr GLenum kDepthStencil = 0x84F9;

// Bytes of one pixel of a byte-view upload; 0 for a type it does not take.
std::int64_t uploadBytesPerPixel(GLenum type, std::int32_t components)
{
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

std::int64_t rowStride(std::int64_t rowBytes, GLint alignment)
{
    std::int64_t a = alignment > 0 ? alignment : 1;
    return (rowBytes + a - 1) / a * a;
}

// What GL reads or writes for a rectangle: every row padded to the alignment but the last.
std::int64_t paddedSize(std::int64_t width, std::int64_t height, std::int64_t bytesPerPixel, GLint alignment)
{
    if (width <= 0 || height <= 0)
        return 0;
    return (height - 1) * rowStride(width * bytesPerPixel, alignment) + width * bytesPerPixel;
}

GLRect mapRect(GLint x, GLint y, GLsizei width, GLsizei height)
{
    float scaleX = DisplayMetrics::getScaleX();
    float scaleY = DisplayMetrics::getScaleY();
    return {static_cast<std::int32_t>(static_cast<float>(x) * scaleX + DisplayMetrics::getOffsetX()),
            static_cast<std::int32_t>(static_cast<float>(y) * scaleY + DisplayMetrics::getOffsetY()),
            static_cast<std::int32_t>(static_cast<float>(width) * scaleX),
            static_cast<std::int32_t>(static_cast<float>(height) * scaleY)};
}

GLint unpackAlignment()
{
    GlStateShadow* shadow = GlStateShadow::current();
    return shadow ? shadow->unpackAlignment : 4;
}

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

void WebGLRenderingContext::bindBuffer(GLenum target, WebGLBuffer* buffer)
{
    makeCurrent();
    GLuint name = buffer ? buffer->glName() : 0;
    if (target == GL_ARRAY_BUFFER)
        m_arrayBuffer = ObjectRef<WebGLBuffer>::retained(buffer);
    else if (target == GL_ELEMENT_ARRAY_BUFFER)
        m_elementArrayBuffer = ObjectRef<WebGLBuffer>::retained(buffer);
    else {
        glBindBuffer(target, name);
        return;
    }
    GlStateShadow::bindBuffer(target, name);
}

void WebGLRenderingContext::bindRenderbuffer(GLenum target, WebGLRenderbuffer* renderbuffer)
{
    if (target != GL_RENDERBUFFER)
        return;
    makeCurrent();
    m_renderbuffer = ObjectRef<WebGLRenderbuffer>::retained(renderbuffer);
    GlStateShadow::bindRenderbuffer(GL_RENDERBUFFER, renderbuffer ? renderbuffer->glName() : 0);
}

void WebGLRenderingContext::useProgram(WebGLProgram* program)
{
    makeCurrent();
    m_program = ObjectRef<WebGLProgram>::retained(program);
    GlStateShadow::useProgram(program ? program->glName() : 0);
}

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
    if (m_framebuffer.get() == framebuffer)
        bindFramebuffer(GL_FRAMEBUFFER, nullptr);
}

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
    texture->deleteObject();
    GlStateShadow::releaseTextureObject(texture);
}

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
    framebufferRenderbufferName(target, attachment, renderbufferTarget, renderbuffer->glName());
}

void WebGLRenderingContext::framebufferRenderbufferName(GLenum target, GLenum attachment, GLenum, GLuint name)
{
    makeCurrent();
    GlStateShadow* shadow = GlStateShadow::current();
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
    glShaderSource(shader->glName(), 1, &text, &length);
}

GLint WebGLRenderingContext::getAttribLocation(WebGLProgram* program, const std::string& name)
{
    makeCurrent();
    return program ? glGetAttribLocation(program->glName(), name.c_str()) : -1;
}

GLint WebGLRenderingContext::getUniformLocation(WebGLProgram* program, const std::string& name)
{
    makeCurrent();
    return program ? GlStateShadow::getUniformLocation(program->glName(), name.c_str()) : -1;
}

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

void WebGLRenderingContext::vertexAttribPointer(GLuint index, GLint size, GLenum type, bool normalized, GLsizei stride,
                                                GLintptr offset)
{
    makeCurrent();
    GlStateShadow::vertexAttribPointer(index, size, type, normalized, stride, reinterpret_cast<const void*>(offset));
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
        if (param == 1 || param == 2 || param == 4 || param == 8)
            GlStateShadow::pixelStorei(pname, param);
        return;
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

bool WebGLRenderingContext::scriptDrawAllowed(const char* call, bool indexed)
{
    makeCurrent();
    GlStateShadow* shadow = GlStateShadow::current();
    if (!shadow)
        return false;
    for (const VertexAttribState& attribute : shadow->vertexAttribs) {
        if (attribute.enabled && attribute.buffer == 0) {
            reportError(call, GL_INVALID_OPERATION, "an enabled vertex attribute has no buffer");
            return false;
        }
    }
    if (indexed && (!m_elementArrayBuffer || m_elementArrayBuffer->glName() == 0)) {
        reportError(call, GL_INVALID_OPERATION, "no element array buffer bound");
        return false;
    }
    return true;
}

void WebGLRenderingContext::drawArrays(GLenum mode, GLint first, GLsizei count)
{
    makeCurrent();
    if (m_environment.imageCache)
        m_environment.imageCache->drawArrays(mode, first, count);
    else
        GlStateShadow::drawArrays(mode, first, count);
    noteDrawingBufferDrawn();
}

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

void WebGLRenderingContext::copyTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y,
                                           GLsizei width, GLsizei height, GLint border)
{
    makeCurrent();
    GLRect r {x, y, width, height};
    if (drawsOnScreenFramebuffer())
        r = mapRect(x, y, width, height);
    glCopyTexImage2D(target, level, internalFormat, r.x, r.y, r.width, r.height, border);
}

void WebGLRenderingContext::copyTexSubImage2D(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLint x,
                                              GLint y, GLsizei width, GLsizei height)
{
    makeCurrent();
    GLRect r {x, y, width, height};
    if (drawsOnScreenFramebuffer())
        r = mapRect(x, y, width, height);
    GlStateShadow::copyTexSubImage2D(target, level, xOffset, yOffset, r.x, r.y, r.width, r.height);
}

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
        reportError("readPixels", GL_INVALID_OPERATION, wrongKind);
        return;
    }
    if (width < 0 || height < 0
        || static_cast<std::int64_t>(byteLength) < paddedSize(width, height, bytesPerPixel, packAlignment())) {
        reportError("readPixels", GL_INVALID_OPERATION, tooSmall);
        return;
    }
    if (!bytes)
        return;
    GlStateShadow::flush();
    GlStateShadow::readPixels(x, y, width, height, format, type, bytes);
}

void WebGLRenderingContext::readPixelsToBuffer(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                                               GLenum type, void* bytes, std::size_t byteLength,
                                               std::int32_t elementSize)
{
    makeCurrent();
    if (!bytes) {
        reportError("readPixels", GL_INVALID_VALUE, "no destination ArrayBufferView");
        return;
    }
    std::int32_t wanted = 1;
    if (type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_5_5_1 || type == GL_UNSIGNED_SHORT_5_6_5
        || type == kHalfFloat)
        wanted = 2;
    else if (type == GL_FLOAT)
        wanted = 4;
    if (elementSize != wanted) {
        reportError("readPixels", GL_INVALID_OPERATION, "ArrayBufferView was the wrong type for the pixel format");
        return;
    }
    std::int32_t components = channelsOfGLFormat(format);
    std::int64_t bytesPerPixel = wanted == 2 && type != kHalfFloat ? 2 : std::int64_t(wanted) * components;
    if (!components || width < 0 || height < 0
        || static_cast<std::int64_t>(byteLength) < paddedSize(width, height, bytesPerPixel, packAlignment())) {
        reportError("readPixels", GL_INVALID_OPERATION, "buffer size not big enough");
        return;
    }
    GlStateShadow::flush();
    GlStateShadow::readPixels(x, y, width, height, format, type, bytes);
}

const void* WebGLRenderingContext::prepareByteUpload(const char* call, GLsizei width, GLsizei height, GLenum format,
                                                     GLenum type, const void* bytes, std::size_t byteLength,
                                                     std::vector<std::uint8_t>& converted)
{
    std::int32_t components = channelsOfGLFormat(format);
    std::int64_t bytesPerPixel = components ? uploadBytesPerPixel(type, components) : 0;
    if (!bytesPerPixel) {
        reportError(call, GL_INVALID_VALUE, "format or type invalid");
        return nullptr;
    }
    GLint alignment = unpackAlignment();
    std::int64_t needed = paddedSize(width, height, bytesPerPixel, alignment);
    if (width < 0 || height < 0 || static_cast<std::int64_t>(byteLength) < needed) {
        reportError(call, GL_INVALID_OPERATION, "buffer size not big enough");
        return nullptr;
    }
    bool premultiply = bytesPerPixel == 4 && components == 4 && m_premultiply;
    if (!premultiply && !m_flipY)
        return bytes;
    std::int64_t stride = rowStride(std::int64_t(width) * bytesPerPixel, alignment);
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
    if (!bytes) {
        texImage2DChecked(target, level, internalFormat, width, height, border, format, type, nullptr);
        return;
    }
    std::vector<std::uint8_t> converted;
    const void* pixels = prepareByteUpload("texImage2D", width, height, format, type, bytes, byteLength, converted);
    if (pixels)
        texImage2DChecked(target, level, internalFormat, width, height, border, format, type, pixels);
}

void WebGLRenderingContext::texSubImage2D(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLsizei width,
                                          GLsizei height, GLenum format, GLenum type, const void* bytes,
                                          std::size_t byteLength)
{
    makeCurrent();
    // GLES2 has no pixel buffers: a sub-image without pixels would make GL read address 0.
    if (!bytes)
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
    if (!image || image->sourceKind() == Image::SourceNone) {
        static const std::uint8_t kZero[4] = {0, 0, 0, 0};
        GlStateShadow::texImage2D(target, level, internalFormat, 1, 1, 0, format, type, kZero);
        return;
    }
    if (format != static_cast<GLenum>(internalFormat)) {
        reportError("texImage2D", GL_INVALID_ENUM, "format must be the same as internalformat");
        return;
    }
    bool typeFits = type == GL_UNSIGNED_BYTE || (type == GL_UNSIGNED_SHORT_5_6_5 && internalFormat == GL_RGB)
        || ((type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_5_5_1) && internalFormat == GL_RGBA);
    if (!typeFits) {
        reportError("texImage2D", GL_INVALID_ENUM, "type must be matched with format");
        return;
    }
    if (m_environment.imageCache)
        m_environment.imageCache->texImage2D(m_glContext, target, level, static_cast<GLenum>(internalFormat), type,
                                             *image, m_premultiply, m_flipY);
}

void WebGLRenderingContext::texSubImage2DImage(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLenum format,
                                               GLenum type, const Image* image)
{
    makeCurrent();
    if (!image) {
        reportError("texSubImage2D", GL_INVALID_VALUE, "no image data");
        return;
    }
    std::int32_t components = channelsOfGLFormat(format);
    if (!components)
        return;
    DecodedImage pixels = image->decode(type, components, m_premultiply, m_flipY);
    if (!pixels)
        return;
    GLint alignment = unpackAlignment();
    if (alignment != 1)
        GlStateShadow::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GlStateShadow::texSubImage2D(target, level, xOffset, yOffset, pixels.width, pixels.height, format, type,
                                 pixels.pixels.data());
    if (alignment != 1)
        GlStateShadow::pixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

void WebGLRenderingContext::texImage2DCanvas(GLenum target, GLint level, GLint internalFormat, GLenum format,
                                             GLenum type, HTMLCanvasElement* canvas)
{
    if (canvas && canvas->context()) {
        // The texture the receiving context has bound, read before the source switches contexts.
        GlStateShadow* shadow = GlStateShadow::current();
        GLuint texture = shadow ? GlStateShadow::boundTextureName(shadow->activeUnit, target) : 0;
        canvas->context()->copyToTexture(texture, target, level, static_cast<std::uint32_t>(internalFormat));
        return;
    }
    makeCurrent();
    GLsizei width = canvas && canvas->width() > 0 ? canvas->width() : 1;
    GLsizei height = canvas && canvas->height() > 0 ? canvas->height() : 1;
    GlStateShadow::texImage2D(target, level, internalFormat, width, height, 0, format, type, nullptr);
}

void WebGLRenderingContext::texSubImage2DCanvas(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLenum,
                                                GLenum, HTMLCanvasElement* canvas)
{
    if (canvas && canvas->context()) {
        GlStateShadow* shadow = GlStateShadow::current();
        GLuint texture = shadow ? GlStateShadow::boundTextureName(shadow->activeUnit, target) : 0;
        canvas->context()->copyToSubTexture(texture, target, level, xOffset, yOffset);
        return;
    }
    makeCurrent();
}

void WebGLRenderingContext::compressedTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLsizei width,
                                                 GLsizei height, GLint border, const void* bytes,
                                                 std::size_t byteLength)
{
    makeCurrent();
    glCompressedTexImage2D(target, level, internalFormat, width, height, border, static_cast<GLsizei>(byteLength),
                           bytes);
}

void WebGLRenderingContext::compressedTexSubImage2D(GLenum target, GLint level, GLint xOffset, GLint yOffset,
                                                    GLsizei width, GLsizei height, GLenum format, const void* bytes,
                                                    std::size_t byteLength)
{
    makeCurrent();
    glCompressedTexSubImage2D(target, level, xOffset, yOffset, width, height, format, static_cast<GLsizei>(byteLength),
                              bytes);
}

void WebGLRenderingContext::bufferData(GLenum target, GLsizeiptr size, const void* bytes, GLenum usage)
{
    makeCurrent();
    if (size < 0)
        return;
    GlStateShadow::bufferData(target, size, bytes, usage);
}

void WebGLRenderingContext::bufferSubData(GLenum target, GLintptr offset, const void* bytes, std::size_t byteLength)
{
    makeCurrent();
    if (!bytes)
        return;
    glBufferSubData(target, offset, static_cast<GLsizeiptr>(byteLength), bytes);
}

void WebGLRenderingContext::renderbufferStorage(GLenum target, GLenum internalFormat, GLsizei width, GLsizei height)
{
    if (target != GL_RENDERBUFFER)
        return;
    renderbufferStorageChecked(target, internalFormat, width, height);
}

void WebGLRenderingContext::renderbufferStorageChecked(GLenum target, GLenum internalFormat, GLsizei width,
                                                       GLsizei height)
{
    makeCurrent();
    switch (internalFormat) {
    case GL_RGBA4:
    case GL_RGB5_A1:
    case GL_DEPTH_COMPONENT16:
    case kDepthComponent24:
    case GL_STENCIL_INDEX8:
    case GL_RGB565:
        GlStateShadow::renderbufferStorage(target, internalFormat, width, height);
        return;
    case kDepthStencil:
        if (m_glContext && m_glContext->packedDepthStencil()) {
            GlStateShadow::renderbufferStorage(target, kDepth24Stencil8, width, height);
            return;
        }
        break;
    default:
        break;
    }
    reportError("renderbufferStorage", GL_INVALID_ENUM, "invalid internalformat");
}

// ---- queries ----

GLenum WebGLRenderingContext::getError()
{
    makeCurrent();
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
    return static_cast<double>(reinterpret_cast<std::uintptr_t>(pointer));
}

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

void WebGLRenderingContext::vertexAttribfv(GLuint index, int components, const GLfloat* values, std::size_t count)
{
    makeCurrent();
    if (!values || count < static_cast<std::size_t>(components))
        return;
    vertexAttribf(index, components, values);
}

std::string WebGLRenderingContext::toTempFilePathSync(GLint x, GLint y, GLsizei width, GLsizei height,
                                                      std::int32_t destWidth, std::int32_t destHeight, bool jpeg,
                                                      double quality)
{
    makeCurrent();
    GLRect r {x, y, width, height};
    bool bottomUp = readsTopRowFirst();
    if (onScreen())
        r = mapRect(x, y, width, height);
    if (r.width <= 0 || r.height <= 0)
        return std::string();
    std::string diskPath;
    std::string scriptPath;
    FileSystem::makeTempFilePath(&diskPath, &scriptPath, jpeg ? ".jpg" : ".png");
    // Sized from the rectangle actually read, which on the screen is the mapped one.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height) * 4u);
    GlStateShadow::flush();
    GlStateShadow::readPixels(r.x, r.y, r.width, r.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    if (!savePixelsToFile(diskPath, pixels.data(), r.width, r.height, bottomUp, destWidth, destHeight, 4, quality,
                          jpeg))
        return std::string();
    return scriptPath;
}

} // namespace ostrel
