#include "runtime/graphics/painter/PainterGLBackend.h"

#include "runtime/core/Log.h"
#include "runtime/graphics/gl/GlStateShadow.h"
#include "runtime/graphics/painter/MemoryFrame.h"
#include "runtime/graphics/painter/PainterPrograms.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace ostrel {

namespace {

using GL = GlStateShadow;

constexpr GLuint vertexAlphaAttribute = PainterPrograms::vertexAlphaAttribute;

constexpr std::array<GLenum, 4> sourceOverFactors {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA};

constexpr GLuint unknownTexture = std::numeric_limits<GLuint>::max();
constexpr GLenum unknownBlend = GL_INVALID_ENUM;

bool isPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

} // namespace

PainterGLBackend::PainterGLBackend(std::int32_t flags, std::int32_t flipFlag, GLuint targetFramebuffer,
                                   GLuint stencilRenderbuffer, std::shared_ptr<PainterPrograms> programs)
    : m_programs(std::move(programs))
    , m_flags(flags)
    , m_flipFlag(flipFlag)
    , m_frontFace(flipFlag ? GL_CCW : GL_CW)
    , m_targetFramebuffer(targetFramebuffer)
    , m_stencilRenderbuffer(stencilRenderbuffer)
    , m_frame(flags, flipFlag, *this)
{
}

PainterGLBackend::~PainterGLBackend()
{
    resetFrame();
    m_programs.reset();
    if (m_vertexBuffer)
        GL::deleteBuffer(m_vertexBuffer);
    if (m_alphaBuffer)
        GL::deleteBuffer(m_alphaBuffer);
    if (m_indexBuffer)
        GL::deleteBuffer(m_indexBuffer);
    for (PainterTexture& texture : m_textures)
        deleteGLTexture(texture);
    if (m_sourceLayer.made) {
        GL::deleteFramebuffer(m_sourceLayer.framebuffer);
        GL::deleteTexture(m_sourceLayer.texture);
    }
}

PainterBackend PainterGLBackend::table()
{
    PainterBackend backend;
    backend.user = this;
    backend.edgeAntialias = (m_flags & PainterAntialias) ? 1 : 0;
    backend.create = [](void* user) { return static_cast<PainterGLBackend*>(user)->create() ? 1 : 0; };
    backend.createTexture = [](void* user, int type, int width, int height, int flags, const std::uint8_t* data) {
        return static_cast<PainterGLBackend*>(user)->createTexture(type, width, height, flags, data);
    };
    backend.deleteTexture = [](void* user, int image) {
        return static_cast<PainterGLBackend*>(user)->deleteTexture(image) ? 1 : 0;
    };
    backend.updateTexture = [](void* user, int image, int x, int y, int w, int h, const std::uint8_t* data) {
        return static_cast<PainterGLBackend*>(user)->updateTexture(image, x, y, w, h, data) ? 1 : 0;
    };
    backend.getTextureSize = [](void* user, int image, int* width, int* height) {
        int w = 0, h = 0;
        bool found = static_cast<PainterGLBackend*>(user)->getTextureSize(image, w, h);
        if (width)
            *width = w;
        if (height)
            *height = h;
        return found ? 1 : 0;
    };
    backend.setViewport = [](void* user, float width, float height, float) {
        static_cast<PainterGLBackend*>(user)->setViewport(width, height);
    };
    backend.cancelFrame = [](void* user) { static_cast<PainterGLBackend*>(user)->cancelFrame(); };
    backend.targetChanged = [](void* user) { static_cast<PainterGLBackend*>(user)->targetChanged(); };
    backend.takeChangedArea = [](void* user, std::int32_t area[4]) {
        return static_cast<PainterGLBackend*>(user)->takeChangedArea(area);
    };
    backend.heldPixels = [](void* user, std::uint32_t texture) {
        return static_cast<PainterGLBackend*>(user)->heldPixels(texture);
    };
    backend.textureBehind = [](void* user) { return static_cast<PainterGLBackend*>(user)->textureBehind(); };
    backend.catchUpTexture = [](void* user) { static_cast<PainterGLBackend*>(user)->catchUpTexture(); };
    backend.flushFrame = [](void* user, int flip) { static_cast<PainterGLBackend*>(user)->flushFrame(flip); };
    backend.drawFill = [](void* user, const PaintStyle& paint, const BlendState& blend, const Scissor& scissor,
                          float fringe, const float* bounds, const PainterPath* paths, int count) {
        static_cast<PainterGLBackend*>(user)->drawFill(paint, blend, scissor, fringe, bounds, paths, count);
    };
    backend.drawStroke = [](void* user, const PaintStyle& paint, const BlendState& blend, const Scissor& scissor,
                            float fringe, float width, const PainterPath* paths, int count) {
        static_cast<PainterGLBackend*>(user)->drawStroke(paint, blend, scissor, fringe, width, paths, count);
    };
    backend.setClip = [](void* user, const BlendState& blend, const PainterPath* paths, int count) {
        static_cast<PainterGLBackend*>(user)->setClip(blend, paths, count);
    };
    backend.resetClip = [](void* user) { static_cast<PainterGLBackend*>(user)->resetClip(); };
    backend.narrowClip = [](void* user, const BlendState&, const PainterPath* paths, int count) {
        static_cast<PainterGLBackend*>(user)->narrowClip(paths, count);
    };
    backend.drawText = [](void* user, std::unique_ptr<PainterTextCommand> command, const BlendState& blend,
                          const PaintStyle& paint, const Scissor& scissor) {
        static_cast<PainterGLBackend*>(user)->drawText(std::move(command), blend, paint, scissor);
    };
    backend.drawImage = [](void* user, ImageDrawCommand& command, const BlendState& blend, const PaintStyle& paint,
                           const Scissor& scissor) {
        static_cast<PainterGLBackend*>(user)->drawImage(command, blend, paint, scissor);
    };
    backend.drawTriangles = [](void* user, const PaintStyle& paint, const BlendState& blend, const Scissor& scissor,
                               const PainterVertex* vertices, int count) {
        static_cast<PainterGLBackend*>(user)->drawTriangles(paint, blend, scissor, vertices, count);
    };
    backend.destroy = [](void* user) { delete static_cast<PainterGLBackend*>(user); };
    return backend;
}

void PainterGLBackend::checkError(const char* where)
{
    if (!(m_flags & PainterDebug))
        return;
    GLenum error = GL::getError();
    if (error != GL_NO_ERROR)
        nativeLog(LogLevel::Error, "Error %08x after %s\n", error, where);
}

bool PainterGLBackend::create()
{
    checkError("init");
    const bool antialias = (m_flags & PainterAntialias) != 0;
    if (m_programs && (m_programs->antialias() != antialias || m_programs->flipFlag() != m_flipFlag))
        m_programs.reset();
    if (!m_programs)
        m_programs = PainterPrograms::create(antialias, m_flipFlag);
    if (!m_programs)
        return false;
    checkError("uniform locations");
    m_vertexBuffer = GL::genBuffer();
    m_alphaBuffer = GL::genBuffer();
    m_indexBuffer = GL::genBuffer();
    checkError("create done");
    if (m_flags & PainterDebug)
        GL::finish();
    return true;
}

// Makes the program for the block's paint current and gives it the block.
void PainterGLBackend::applyUniformBlock(std::int32_t uniformOffset)
{
    const PainterUniforms& block = uniformBlock(uniformOffset);
    const PainterPrograms::Program& program = m_programs->programFor(block);
    if (m_currentProgram != program.program) {
        GL::useProgram(program.program);
        m_currentProgram = program.program;
    }
    if (!m_uniformsSet[program.slot]) {
        GL::uniform1i(program.tex, 0);
        GLfloat viewSize[2] = {m_frame.viewWidth(), m_frame.viewHeight()};
        GL::uniform2fv(program.viewSize, 1, viewSize);
        GL::uniform1i(program.flipY, m_flushFlip);
        m_uniformsSet[program.slot] = true;
    }
    static_assert(sizeof(PainterUniforms) == 11 * 4 * sizeof(GLfloat));
    GL::uniform4fv(program.frag, 11, reinterpret_cast<const GLfloat*>(&block));
}

PainterGLBackend::PainterTexture* PainterGLBackend::findTexture(int image)
{
    if (image == 0)
        return nullptr;
    for (PainterTexture& texture : m_textures) {
        if (texture.id == image)
            return &texture;
    }
    return nullptr;
}

const PainterGLBackend::PainterTexture* PainterGLBackend::findTexture(int image) const
{
    return const_cast<PainterGLBackend*>(this)->findTexture(image);
}

std::optional<PainterTextureInfo> PainterGLBackend::textureInfo(int image) const
{
    const PainterTexture* texture = findTexture(image);
    if (!texture)
        return std::nullopt;
    return PainterTextureInfo {texture->type, texture->flags};
}

void PainterGLBackend::deleteGLTexture(PainterTexture& texture)
{
    if (texture.id != 0 && texture.texture != 0 && !(texture.flags & PainterImageNoDelete))
        GL::deleteTexture(texture.texture);
    texture = PainterTexture();
}

int PainterGLBackend::createTexture(int type, int width, int height, int imageFlags, const std::uint8_t* data)
{
    if (width <= 0 || height <= 0)
        return 0;
    PainterTexture* slot = nullptr;
    for (PainterTexture& texture : m_textures) {
        if (texture.id == 0) {
            slot = &texture;
            break;
        }
    }
    if (!slot) {
        m_textures.emplace_back();
        slot = &m_textures.back();
    }
    if (!isPowerOfTwo(width) || !isPowerOfTwo(height)) {
        if (imageFlags & (PainterImageRepeatX | PainterImageRepeatY)) {
            std::printf("Repeat X/Y is not supported for non power-of-two textures (%d x %d)\n", width, height);
            imageFlags &= ~(PainterImageRepeatX | PainterImageRepeatY);
        }
        if (imageFlags & PainterImageGenerateMipmaps) {
            std::printf("Mip-maps is not support for non power-of-two textures (%d x %d)\n", width, height);
            imageFlags &= ~PainterImageGenerateMipmaps;
        }
    }
    slot->id = ++m_nextTextureId;
    slot->width = width;
    slot->height = height;
    slot->type = type;
    slot->flags = imageFlags;
    slot->texture = GL::genTexture();
    bindTextureOutsideFlush(slot->texture);
    GL::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLenum format = type == PainterTextureRGBA ? GL_RGBA : GL_LUMINANCE;
    GL::texImage2D(GL_TEXTURE_2D, 0, GLint(format), width, height, 0, format, GL_UNSIGNED_BYTE, data);
    bool nearest = imageFlags & PainterImageNearest;
    bool mipmaps = imageFlags & PainterImageGenerateMipmaps;
    GLint minFilter = nearest ? (mipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST)
                              : (mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    GL::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    GL::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
    GL::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S,
                      (imageFlags & PainterImageRepeatX) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    GL::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T,
                      (imageFlags & PainterImageRepeatY) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    GL::pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (mipmaps)
        GL::generateMipmap(GL_TEXTURE_2D);
    checkError("create tex");
    bindTextureOutsideFlush(0);
    return slot->id;
}

bool PainterGLBackend::deleteTexture(int image)
{
    PainterTexture* texture = findTexture(image);
    if (!texture)
        return false;
    if (m_boundTexture == texture->texture)
        m_boundTexture = unknownTexture;
    deleteGLTexture(*texture);
    return true;
}

bool PainterGLBackend::updateTexture(int image, int, int y, int, int height, const std::uint8_t* data)
{
    PainterTexture* texture = findTexture(image);
    if (!texture || !data || y < 0 || height <= 0 || y > texture->height - height)
        return false;
    std::size_t rowBytes = std::size_t(texture->width) * (texture->type == PainterTextureRGBA ? 4 : 1);
    bindTextureOutsideFlush(texture->texture);
    GL::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLenum format = texture->type == PainterTextureRGBA ? GL_RGBA : GL_LUMINANCE;
    // Whole rows of the texture's width, taken from the same rows of the data.
    GL::texSubImage2D(GL_TEXTURE_2D, 0, 0, y, texture->width, height, format, GL_UNSIGNED_BYTE,
                      data + std::size_t(y) * rowBytes);
    GL::pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    bindTextureOutsideFlush(0);
    return true;
}

bool PainterGLBackend::getTextureSize(int image, int& width, int& height) const
{
    const PainterTexture* texture = findTexture(image);
    if (!texture)
        return false;
    width = texture->width;
    height = texture->height;
    return true;
}

void PainterGLBackend::setViewport(float width, float height)
{
    m_frame.setViewport(width, height);
}

void PainterGLBackend::cancelFrame()
{
    resetFrame();
}

PainterGLBackend::PainterBlendFactors PainterGLBackend::blendFactors(const BlendState& blend)
{
    auto factor = [](std::int32_t bit) -> GLenum {
        switch (bit) {
        case BlendZero:
            return GL_ZERO;
        case BlendOne:
            return GL_ONE;
        case BlendSrcColor:
            return GL_SRC_COLOR;
        case BlendOneMinusSrcColor:
            return GL_ONE_MINUS_SRC_COLOR;
        case BlendDstColor:
            return GL_DST_COLOR;
        case BlendOneMinusDstColor:
            return GL_ONE_MINUS_DST_COLOR;
        case BlendSrcAlpha:
            return GL_SRC_ALPHA;
        case BlendOneMinusSrcAlpha:
            return GL_ONE_MINUS_SRC_ALPHA;
        case BlendDstAlpha:
            return GL_DST_ALPHA;
        case BlendOneMinusDstAlpha:
            return GL_ONE_MINUS_DST_ALPHA;
        case BlendSrcAlphaSaturate:
            return GL_SRC_ALPHA_SATURATE;
        default:
            return GL_INVALID_ENUM;
        }
    };
    PainterBlendFactors factors {factor(blend.srcRGB), factor(blend.dstRGB), factor(blend.srcAlpha),
                                 factor(blend.dstAlpha)};
    for (GLenum f : factors) {
        if (f == GL_INVALID_ENUM)
            return sourceOverFactors;
    }
    return factors;
}

void PainterGLBackend::drawFill(const PaintStyle& paint, const BlendState& blend, const Scissor& scissor, float fringe,
                                const float* bounds, const PainterPath* paths, int pathCount)
{
    m_frame.drawFill(paint, blend, scissor, fringe, bounds, paths, pathCount);
}

void PainterGLBackend::drawStroke(const PaintStyle& paint, const BlendState& blend, const Scissor& scissor,
                                  float fringe, float strokeWidth, const PainterPath* paths, int pathCount)
{
    m_frame.drawStroke(paint, blend, scissor, fringe, strokeWidth, paths, pathCount);
}

void PainterGLBackend::drawTriangles(const PaintStyle& paint, const BlendState& blend, const Scissor& scissor,
                                     const PainterVertex* vertices, int count)
{
    m_frame.drawTriangles(paint, blend, scissor, vertices, count);
}

void PainterGLBackend::setClip(const BlendState&, const PainterPath* paths, int pathCount)
{
    m_frame.setClip(paths, pathCount);
}

void PainterGLBackend::narrowClip(const PainterPath* paths, int pathCount)
{
    m_frame.setClip(paths, pathCount, true);
}

void PainterGLBackend::resetClip()
{
    m_frame.resetClip();
}

void PainterGLBackend::drawText(std::unique_ptr<PainterTextCommand> command, const BlendState& blend,
                                const PaintStyle& paint, const Scissor& scissor)
{
    m_frame.drawText(std::move(command), blend, paint, scissor);
}

void PainterGLBackend::drawImage(ImageDrawCommand& command, const BlendState& blend, const PaintStyle& paint,
                                 const Scissor& scissor)
{
    m_frame.drawImage(command, blend, paint, scissor);
}

bool PainterGLBackend::ensureSourceLayer()
{
    std::int32_t width = std::int32_t(m_frame.viewWidth());
    std::int32_t height = std::int32_t(m_frame.viewHeight());
    if (width <= 0 || height <= 0)
        return false;
    if (!m_sourceLayer.made) {
        m_sourceLayer.framebuffer = GL::genFramebuffer();
        m_sourceLayer.texture = GL::genTexture();
        GL::activeTexture(GL_TEXTURE0);
        bindTextureOutsideFlush(m_sourceLayer.texture);
        GL::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        GL::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        GL::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        GL::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        m_sourceLayer.made = true;
        m_sourceLayer.width = -1;
    }
    if (m_sourceLayer.width != width || m_sourceLayer.height != height) {
        bindTextureOutsideFlush(m_sourceLayer.texture);
        GL::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
        GL::texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        GL::pixelStorei(GL_UNPACK_ALIGNMENT, 4);
        GL::bindFramebuffer(GL_FRAMEBUFFER, m_sourceLayer.framebuffer);
        GL::framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_sourceLayer.texture, 0);
        // The target's own stencil: the windings of the draws in the layer count there, as on
        // the target, and leave the clip's bit alone.
        GL::framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_stencilRenderbuffer);
        m_sourceLayer.width = width;
        m_sourceLayer.height = height;
        GL::bindFramebuffer(GL_FRAMEBUFFER, m_targetFramebuffer);
        bindTextureOutsideFlush(0);
    }
    return true;
}

void PainterGLBackend::bindTextureOutsideFlush(GLuint texture)
{
    // Between flushes others bind textures too: the cache cannot be trusted.
    GL::bindTexture(GL_TEXTURE_2D, texture);
    m_boundTexture = unknownTexture;
}

void PainterGLBackend::bindTexture(GLuint texture)
{
    if (m_boundTexture == texture)
        return;
    m_boundTexture = texture;
    GL::bindTexture(GL_TEXTURE_2D, texture);
}

void PainterGLBackend::setBlend(const PainterBlendFactors& blend)
{
    if (!m_blendEnabled) {
        GL::enable(GL_BLEND);
        m_blendEnabled = true;
    }
    if (m_blend == blend)
        return;
    m_blend = blend;
    GL::blendFuncSeparate(blend[0], blend[1], blend[2], blend[3]);
}

void PainterGLBackend::setBlendOff()
{
    if (!m_blendEnabled)
        return;
    GL::disable(GL_BLEND);
    m_blendEnabled = false;
}

void PainterGLBackend::setStencilMask(GLuint mask)
{
    if (m_stencilWriteMask == mask)
        return;
    m_stencilWriteMask = mask;
    GL::stencilMask(mask);
}

void PainterGLBackend::setStencilFunc(GLenum func, GLint ref, GLuint mask)
{
    if (m_stencilFunc == func && m_stencilRef == ref && m_stencilFuncMask == mask)
        return;
    m_stencilFunc = func;
    m_stencilRef = ref;
    m_stencilFuncMask = mask;
    GL::stencilFunc(func, ref, mask);
}

void PainterGLBackend::setUniforms(std::int32_t uniformOffset, int image)
{
    applyUniformBlock(uniformOffset);
    const PainterTexture* texture = findTexture(image);
    bindTexture(texture ? texture->texture : 0);
}

void PainterGLBackend::bindBuffers(const PainterCall& call)
{
    if (!m_buffersBound) {
        GL::bindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
        GL::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
        m_buffersBound = true;
    }
    // The call's indices count from its base.
    pointAttributesAt(call.indexBase);
}

void PainterGLBackend::pointAttributesAt(std::int32_t indexBase)
{
    if (m_attribBase == indexBase)
        return;
    m_attribBase = indexBase;
    std::uintptr_t base = std::uintptr_t(indexBase) * sizeof(PainterVertex);
    GL::vertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(PainterVertex), reinterpret_cast<const void*>(base));
    GL::vertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(PainterVertex),
                            reinterpret_cast<const void*>(base + 2 * sizeof(float)));
}

void PainterGLBackend::unbindBuffers()
{
    if (!m_buffersBound)
        return;
    GL::bindBuffer(GL_ARRAY_BUFFER, 0);
    GL::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    m_buffersBound = false;
    m_attribBase = -1;
}

namespace {

const void* indexOffset(std::int32_t index)
{
    return reinterpret_cast<const void*>(std::uintptr_t(index) * sizeof(GLushort));
}

} // namespace

namespace {

// The stencil's bits: the top one marks the pixels inside every clip in force; the others
// count windings while a fill, a stroke or a clip path is drawn, and are zero between draws.
constexpr GLuint clipBit = 0x80;
constexpr GLuint windingBits = 0x7F;

} // namespace

void PainterGLBackend::setStencilTest(bool on)
{
    if (m_stencilTest == on)
        return;
    m_stencilTest = on;
    if (on)
        GL::enable(GL_STENCIL_TEST);
    else
        GL::disable(GL_STENCIL_TEST);
}

void PainterGLBackend::applyClipTest()
{
    // In a source layer the draw is not cut: the layer's blend onto the target is.
    if (!clipped() || m_sourceLayer.active) {
        setStencilTest(false);
        return;
    }
    setStencilTest(true);
    setStencilFunc(GL_EQUAL, GLint(clipBit), clipBit);
    GL::stencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void PainterGLBackend::drawFillCall(const PainterCall& call)
{
    const bool cut = clipped() && !m_sourceLayer.active;
    setStencilTest(true);
    setStencilMask(windingBits);
    setStencilFunc(GL_ALWAYS, 0, 0xFF);
    GL::colorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    setUniforms(call.uniformOffset, 0);
    checkError("fill simple");
    // Winding counts in the stencil: front faces add, back faces take away.
    GL::stencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
    GL::stencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
    GL::disable(GL_CULL_FACE);
    // Every run of the call's paths winds into the stencil before anything is painted: the
    // fringe and the cover read the windings of the whole shape.
    drawParts(call, PartFans);
    GL::enable(GL_CULL_FACE);
    GL::colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    setUniforms(call.uniformOffset + 1, call.image);
    checkError("fill fill");
    if ((m_flags & PainterAntialias) && call.stripIndexCount > 0) {
        // The fringe outside the shape (no winding), inside the clip.
        if (cut)
            setStencilFunc(GL_EQUAL, GLint(clipBit), 0xFF);
        else
            setStencilFunc(GL_EQUAL, 0, windingBits);
        GL::stencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        drawParts(call, PartStrip);
    }
    // The cover paints where the shape winds (and the clip's bit is set: above the bit alone);
    // every pixel it covers has its winding cleared, the bit kept by the write mask.
    if (cut)
        setStencilFunc(GL_LESS, GLint(clipBit), 0xFF);
    else
        setStencilFunc(GL_NOTEQUAL, 0, windingBits);
    GL::stencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
    pointAttributesAt(call.indexBase);
    GL::drawArrays(GL_TRIANGLES, call.triangleOffset, call.triangleCount);
    setStencilTest(false);
}

void PainterGLBackend::drawParts(const PainterCall& call, PartIndices which)
{
    m_view.forEachPart(call, [&](const PainterCallPart& part) {
        std::int32_t count = which == PartFans ? part.fillIndexCount : part.stripIndexCount;
        if (count <= 0)
            return;
        pointAttributesAt(part.indexBase);
        if (which == PartFans)
            GL::drawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, indexOffset(part.fillIndexOffset));
        else
            GL::drawElements(GL_TRIANGLE_STRIP, count, GL_UNSIGNED_SHORT, indexOffset(part.stripIndexOffset));
    });
}

void PainterGLBackend::drawConvexFillCall(const PainterCall& call)
{
    setUniforms(call.uniformOffset, call.image);
    checkError("convex fill");
    applyClipTest();
    // An opaque plain colour drawn over what is there replaces it: its inside (whose edge
    // fade is 1) gives the same pixels without blending, and a software rasteriser then
    // neither reads the pixels under it nor keeps what was drawn before on tiles it covers.
    const PainterUniforms& block = uniformBlock(call.uniformOffset);
    PainterBlendFactors factors = blendFactors(call.blend);
    if (factors == sourceOverFactors && block.alpha() == 1
        && PainterPrograms::kindOf(block) == PainterPrograms::Kind::PlainColour)
        setBlendOff();
    else
        setBlend(factors);
    drawParts(call, PartFans);
    if ((m_flags & PainterAntialias) && call.stripIndexCount > 0) {
        setBlend(factors);
        drawParts(call, PartStrip);
    }
}

void PainterGLBackend::drawStrokeCall(const PainterCall& call)
{
    if (!(m_flags & PainterStencilStrokes)) {
        setUniforms(call.uniformOffset, call.image);
        checkError("stroke fill");
        applyClipTest();
        drawParts(call, PartStrip);
        return;
    }
    // Each pixel of the stroke is drawn once, even where the strip overlaps itself:
    // first the solid inside, then the antialiased edge where nothing was drawn, then
    // the stencil's windings are cleared. Under a clip only pixels with its bit (and no
    // winding yet) are drawn.
    const bool cut = clipped() && !m_sourceLayer.active;
    const GLint untouched = cut ? GLint(clipBit) : 0;
    const GLuint untouchedMask = cut ? 0xFF : windingBits;
    setStencilTest(true);
    setStencilMask(windingBits);
    setStencilFunc(GL_EQUAL, untouched, untouchedMask);
    GL::stencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    setUniforms(call.uniformOffset + 1, call.image);
    checkError("stroke fill 0");
    drawParts(call, PartStrip);
    setUniforms(call.uniformOffset, call.image);
    setStencilFunc(GL_EQUAL, untouched, untouchedMask);
    GL::stencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    drawParts(call, PartStrip);
    GL::colorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    setStencilFunc(GL_ALWAYS, 0, 0xFF);
    GL::stencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
    checkError("stroke fill 1");
    drawParts(call, PartStrip);
    GL::colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    setStencilTest(false);
}

void PainterGLBackend::drawTrianglesCall(const PainterCall& call)
{
    setUniforms(call.uniformOffset, call.image);
    checkError("triangles fill");
    applyClipTest();
    GL::drawArrays(GL_TRIANGLES, call.triangleOffset, call.triangleCount);
}

void PainterGLBackend::drawTextCall(PainterCall& call)
{
    const PainterQueuedCommand& command = m_view.commands[std::size_t(call.image)];
    if (!command.text)
        return;
    setUniforms(call.uniformOffset, 0);
    checkError("textCmd");
    applyClipTest();
    command.text->execute(std::int32_t(m_frame.viewWidth()), std::int32_t(m_frame.viewHeight()), m_flipFlag != 0);
    // The command binds its own texture.
    m_boundTexture = unknownTexture;
}

void PainterGLBackend::drawImageCall(PainterCall& call)
{
    const PainterQueuedImage& image = m_view.commands[std::size_t(call.image)].image;
    if (image.texture < 0 && !image.source)
        return;
    setUniforms(call.uniformOffset, 0);
    checkError("imageCmd");
    applyClipTest();
    GL::disable(GL_CULL_FACE);
    bool owned = image.texture >= 0;
    GLuint texture = owned ? GLuint(image.texture) : image.source->textureForDrawing();
    // A source may have bound its texture while making it.
    m_boundTexture = unknownTexture;
    bindTexture(texture);
    if (texture != 0 && (owned || image.source->filterable())) {
        GLint filter = call.pixelAligned ? GL_NEAREST : GL_LINEAR;
        GL::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        GL::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    }
    if (texture != 0 && call.fillIndexCount > 0) {
        // Each quad's alpha, counted from the call's base as its corners are.
        GL::bindBuffer(GL_ARRAY_BUFFER, m_alphaBuffer);
        GL::vertexAttribPointer(vertexAlphaAttribute, 1, GL_FLOAT, GL_FALSE, sizeof(float),
                                reinterpret_cast<const void*>(std::uintptr_t(call.indexBase) * sizeof(float)));
        GL::enableVertexAttribArray(vertexAlphaAttribute);
        GL::bindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
        GL::drawElements(GL_TRIANGLES, call.fillIndexCount, GL_UNSIGNED_SHORT, indexOffset(call.firstIndex));
        GL::disableVertexAttribArray(vertexAlphaAttribute);
    }
    GL::enable(GL_CULL_FACE);
}

void PainterGLBackend::drawViewQuad()
{
    // The quad is counted from the first vertex of the frame.
    PainterCall whole;
    bindBuffers(whole);
    GL::disable(GL_CULL_FACE);
    GL::drawArrays(GL_TRIANGLES, m_view.viewQuadOffset, 6);
    GL::enable(GL_CULL_FACE);
}

void PainterGLBackend::setScissorArea(const PainterRect& area)
{
    // Whole pixels around the area, in the framebuffer's rows: they run upside down when the
    // view is flipped (at creation or for this flush), as the vertex shader turns them.
    float height = m_frame.viewHeight();
    float top = area.minY, bottom = area.maxY;
    if ((m_flipFlag != 0) != (m_flushFlip != 0)) {
        top = height - area.maxY;
        bottom = height - area.minY;
    }
    GLint x0 = GLint(std::floor(area.minX)), y0 = GLint(std::floor(top));
    GLint x1 = GLint(std::ceil(area.maxX)), y1 = GLint(std::ceil(bottom));
    GL::enable(GL_SCISSOR_TEST);
    GL::scissor(x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0));
}

void PainterGLBackend::clearStencil(const PainterRect& area)
{
    if (area.empty())
        return;
    setScissorArea(area);
    setStencilMask(0xFF);
    glClearStencil(0);
    GL::clear(GL_STENCIL_BUFFER_BIT);
    GL::disable(GL_SCISSOR_TEST);
}

void PainterGLBackend::stencilClip(const PainterCall& clip, bool inner)
{
    bindBuffers(clip);
    setStencilTest(true);
    GL::colorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    setUniforms(clip.uniformOffset, 0);
    if (!inner && clip.convex) {
        // The outermost clip, one convex outline: no other mark to keep, none outside it to
        // clear, and its fan covers each pixel inside it once. The fan sets the bit itself.
        setStencilMask(0xFF);
        setStencilFunc(GL_ALWAYS, GLint(clipBit), 0xFF);
        GL::stencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        GL::disable(GL_CULL_FACE);
        checkError("clip");
        drawParts(clip, PartFans);
        GL::enable(GL_CULL_FACE);
        GL::colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        setStencilTest(false);
        return;
    }
    // The path's windings, in the low bits.
    setStencilMask(windingBits);
    setStencilFunc(GL_ALWAYS, 0, 0xFF);
    GL::stencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
    GL::stencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
    GL::disable(GL_CULL_FACE);
    drawParts(clip, PartFans);
    // Over the clip's area (the marked pixels of the clips around it and its own windings), the
    // bit alone where the path winds round (and, inside another clip, the bit was set already:
    // the value is above the bit alone); zero everywhere else in the area. Outside it the
    // stencil is zero already.
    setStencilMask(0xFF);
    if (inner)
        setStencilFunc(GL_LESS, GLint(clipBit), 0xFF);
    else
        setStencilFunc(GL_NOTEQUAL, GLint(clipBit), windingBits);
    GL::stencilOp(GL_ZERO, GL_ZERO, GL_REPLACE);
    checkError("clip");
    // The cover counts from the call's base, whichever run the windings ended in.
    pointAttributesAt(clip.indexBase);
    if (clip.triangleCount > 0)
        GL::drawArrays(GL_TRIANGLES, clip.triangleOffset, clip.triangleCount);
    GL::enable(GL_CULL_FACE);
    GL::colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    setStencilTest(false);
}

void PainterGLBackend::pushClip(const PainterCall& clip)
{
    if (clip.narrows && !m_clipStack.empty()) {
        // Inside the innermost clip, in its place: the mark narrows, the depth stays.
        m_clipStack.back() = clip;
        stencilClip(clip, true);
        return;
    }
    try {
        m_clipStack.push_back(clip);
    } catch (const std::bad_alloc&) {
        // Without its entry the clip's reset would drop an outer one: nothing changes.
        return;
    }
    stencilClip(clip, m_clipStack.size() > 1);
}

void PainterGLBackend::popClip(const PainterCall& reset)
{
    if (m_clipStack.empty())
        return;
    m_clipStack.pop_back();
    // The bit cannot be taken back to the outer clips' region: it is made again from them,
    // within the area where it changes (outside it the stencil stays as it is).
    if (reset.area.empty())
        return;
    clearStencil(reset.area);
    if (m_clipStack.empty())
        return;
    setScissorArea(reset.area);
    for (std::size_t i = 0; i < m_clipStack.size(); ++i)
        stencilClip(m_clipStack[i], i > 0);
    GL::disable(GL_SCISSOR_TEST);
}

void PainterGLBackend::beginSourceLayer()
{
    if (!ensureSourceLayer())
        return;
    m_sourceLayer.active = true;
    GL::bindFramebuffer(GL_FRAMEBUFFER, m_sourceLayer.framebuffer);
    GL::clearColor(0, 0, 0, 0);
    GL::clear(GL_COLOR_BUFFER_BIT);
}

void PainterGLBackend::endSourceLayer(const PainterCall& call)
{
    if (!m_sourceLayer.active)
        return;
    m_sourceLayer.active = false;
    GL::bindFramebuffer(GL_FRAMEBUFFER, m_targetFramebuffer);
    // The whole layer, transparent wherever the draw left nothing, over the whole view with the
    // operation, inside the clip: the operation clears the destination there, as a browser's
    // does, and nowhere else.
    setBlend(blendFactors(call.blend));
    applyUniformBlock(call.uniformOffset);
    bindTexture(m_sourceLayer.texture);
    applyClipTest();
    checkError("composite layer");
    drawViewQuad();
}

bool PainterGLBackend::paintFrameInMemory(int flip)
{
    // Only a target whose rows run as the view's, and whose colour is a texture to upload to.
    if (flip || m_flipFlag || m_targetFramebuffer == 0)
        return false;
    // Only a view of whole pixels.
    float viewWidth = m_frame.viewWidth(), viewHeight = m_frame.viewHeight();
    std::int32_t width = std::int32_t(std::lround(viewWidth)), height = std::int32_t(std::lround(viewHeight));
    if (!(std::fabs(viewWidth - float(width)) <= 1e-3f && std::fabs(viewHeight - float(height)) <= 1e-3f))
        return false;
    MemoryFrame frame(m_frame.view(width, height), (m_flags & PainterAntialias) != 0,
                      (m_flags & PainterStencilStrokes) != 0);
    MemoryFramePlan plan = frame.plan();
    if (!plan.paintable || !plan.cheaper)
        return false;

    GL::bindFramebuffer(GL_FRAMEBUFFER, m_targetFramebuffer);
    GLint attachmentType = GL_NONE, colourTexture = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &attachmentType);
    if (attachmentType != GL_TEXTURE)
        return false;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &colourTexture);
    if (m_surface.width() != width || m_surface.height() != height) {
        catchUpTexture();
        m_surfaceHeld = false;
        m_surface.resize(0, 0);
        if (!m_surfaceMemory.resize(std::uint64_t(width) * std::uint64_t(height) * 4)
            || !m_surface.resize(width, height)) {
            m_surfaceMemory.reset();
            return false;
        }
    }
    // The surface holds the target's pixels still when the last frame drawn on it was painted
    // here and nothing has written the target since: a frame that begins under a clip carried
    // over reads nothing back then.
    bool held = m_surfaceHeld && m_surfaceTexture == GLuint(colourTexture);
    // Only a surface that holds the target's pixels may skip what it holds already. Rows owed
    // to another texture go with it: that texture's storage was remade (targetChanged).
    if (!held) {
        m_surfaceKnown = MemorySurfaceKnown();
        m_owedTop = m_owedBottom = 0;
    }
    if (!plan.coversView && !held) {
        GL::pixelStorei(GL_PACK_ALIGNMENT, 4);
        GL::readPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, m_surface.row(0));
    }
    const MemoryArea changed = frame.paint(m_surface, m_surfaceKnown);
    if (held)
        m_changedArea.unite(changed);
    else
        m_changedWhole = true;
    m_surfaceHeld = true;
    m_surfaceTexture = GLuint(colourTexture);
    // The rows drawn reach the texture when something reads it (catchUpTexture): a canvas that
    // is only drawn into other canvases, from these pixels, uploads nothing frame after frame.
    std::int32_t top = 0, bottom = 0;
    m_surface.takeDirtyRows(top, bottom);
    if (bottom > top) {
        if (m_owedBottom > m_owedTop) {
            top = std::min(top, m_owedTop);
            bottom = std::max(bottom, m_owedBottom);
        }
        m_owedTop = top;
        m_owedBottom = bottom;
    }
    checkError("memory frame");
    return true;
}

void PainterGLBackend::catchUpTexture()
{
    if (m_owedBottom <= m_owedTop)
        return;
    const std::int32_t top = m_owedTop, bottom = m_owedBottom;
    m_owedTop = m_owedBottom = 0;
    if (!m_surfaceHeld || m_surfaceTexture == 0 || bottom > m_surface.height())
        return;
    GL::pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    GL::bindTexture(GL_TEXTURE_2D, m_surfaceTexture);
    GL::texSubImage2D(GL_TEXTURE_2D, 0, 0, top, m_surface.width(), bottom - top, GL_RGBA, GL_UNSIGNED_BYTE,
                      m_surface.row(top));
    GL::bindTexture(GL_TEXTURE_2D, 0);
    m_boundTexture = 0;
    checkError("memory frame upload");
}

void PainterGLBackend::flushFrame(int flip)
{
    m_frame.finish();
    if (!m_frame.empty() && !paintFrameInMemory(flip))
        drawFrame(flip);
    resetFrame();
}

void PainterGLBackend::targetChanged()
{
    // The storage was made anew or written around the painter: rows owed to it are stale.
    m_owedTop = m_owedBottom = 0;
    m_surfaceHeld = false;
    m_changedWhole = true;
}

bool PainterGLBackend::takeChangedArea(std::int32_t area[4])
{
    const bool known = !m_changedWhole;
    area[0] = m_changedArea.x0;
    area[1] = m_changedArea.y0;
    area[2] = m_changedArea.x1;
    area[3] = m_changedArea.y1;
    m_changedArea = {};
    m_changedWhole = false;
    return known;
}

MemorySurface::Picture PainterGLBackend::heldPixels(std::uint32_t texture) const
{
    // The surface holds the texture it was last uploaded to, and nothing queued since.
    if (!m_surfaceHeld || texture == 0 || texture != m_surfaceTexture || !m_frame.empty())
        return {};
    return {m_surface.row(0), m_surface.width(), m_surface.height()};
}

void PainterGLBackend::drawFrame(int flip)
{
    // GL draws on the target: over the rows painted in memory, and the surface no longer holds
    // its pixels after.
    catchUpTexture();
    m_surfaceHeld = false;
    m_changedWhole = true;
    float viewWidth = m_frame.viewWidth(), viewHeight = m_frame.viewHeight();
    m_view = m_frame.view(std::int32_t(viewWidth), std::int32_t(viewHeight));
    const PainterPrograms::Program& general = m_programs->general();
    GL::useProgram(general.program);
    m_currentProgram = general.program;
    m_flushFlip = flip;
    // Another painter may have drawn with these programs since: each gets this painter's
    // view before its first draw here.
    m_uniformsSet.fill(false);
    m_uniformsSet[general.slot] = true;
    GL::enable(GL_CULL_FACE);
    GL::cullFace(GL_BACK);
    GL::frontFace(flip ? (m_frontFace ^ 1u) : m_frontFace);
    GL::enable(GL_BLEND);
    GL::disable(GL_DEPTH_TEST);
    GL::disable(GL_SCISSOR_TEST);
    GL::disable(GL_STENCIL_TEST);
    GL::colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    GL::stencilMask(0xFFFFFFFF);
    GL::stencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    GL::stencilFunc(GL_ALWAYS, 0, 0xFFFFFFFF);
    // With no scissor and every stencil bit written, as a clear of new stencil storage needs.
    if (m_beforeGLDrawing)
        m_beforeGLDrawing();
    GL::activeTexture(GL_TEXTURE0);
    GL::bindTexture(GL_TEXTURE_2D, 0);
    m_boundTexture = 0;
    m_stencilTest = false;
    m_stencilWriteMask = 0xFFFFFFFF;
    m_stencilFunc = GL_ALWAYS;
    m_stencilRef = 0;
    m_stencilFuncMask = 0xFFFFFFFF;
    m_blend = {unknownBlend, unknownBlend, unknownBlend, unknownBlend};
    m_blendEnabled = true;

    if (!m_view.vertexAlphas.empty()) {
        GL::bindBuffer(GL_ARRAY_BUFFER, m_alphaBuffer);
        GL::bufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_view.vertexAlphas.size() * sizeof(float)),
                       m_view.vertexAlphas.data(), GL_STREAM_DRAW);
    }
    // Draws other than image quads take the attribute's constant, whatever others on this
    // context left there.
    GL::disableVertexAttribArray(vertexAlphaAttribute);
    GL::vertexAttrib1f(vertexAlphaAttribute, 1.0f);
    GL::bindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    GL::bufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_view.vertices.size() * sizeof(PainterVertex)), m_view.vertices.data(),
                   GL_STREAM_DRAW);
    GL::enableVertexAttribArray(0);
    GL::enableVertexAttribArray(1);
    GL::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    GL::bufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m_view.indices.size() * sizeof(GLushort)), m_view.indices.data(),
                   GL_STREAM_DRAW);
    m_buffersBound = true;
    m_attribBase = -1;
    GL::uniform1i(general.tex, 0);
    GLfloat viewSize[2] = {viewWidth, viewHeight};
    GL::uniform2fv(general.viewSize, 1, viewSize);
    GL::uniform1i(general.flipY, flip);

    for (const PainterCall& queued : m_view.calls) {
        PainterCall call = queued;
        switch (call.type) {
        case PainterCallType::SetClip:
            pushClip(call);
            continue;
        case PainterCallType::ResetClip:
            popClip(call);
            continue;
        case PainterCallType::BeginSourceLayer:
            beginSourceLayer();
            continue;
        case PainterCallType::EndSourceLayer:
            endSourceLayer(call);
            continue;
        default:
            break;
        }
        // A convex fill chooses its own blending.
        if (call.type != PainterCallType::ConvexFill)
            setBlend(blendFactors(call.blend));
        if (call.type == PainterCallType::Text)
            unbindBuffers();
        else
            bindBuffers(call);
        switch (call.type) {
        case PainterCallType::Fill:
            drawFillCall(call);
            break;
        case PainterCallType::ConvexFill: {
            // A fill that replaces every pixel of the view with one colour (how most games
            // wipe their screen canvas) is a clear: the rasteriser writes the colour without
            // running the fragment program over every pixel.
            const float* colour = nullptr;
            if (!clipped() && !m_sourceLayer.active && MemoryFrame(m_view).fillsView(call, colour)) {
                GL::clearColor(colour[0], colour[1], colour[2], colour[3]);
                GL::clear(GL_COLOR_BUFFER_BIT);
                break;
            }
            drawConvexFillCall(call);
            break;
        }
        case PainterCallType::Stroke:
            drawStrokeCall(call);
            break;
        case PainterCallType::Triangles:
            drawTrianglesCall(call);
            break;
        case PainterCallType::Text:
            drawTextCall(call);
            break;
        case PainterCallType::Image:
            drawImageCall(call);
            break;
        default:
            break;
        }
    }
    if (m_sourceLayer.active) {
        m_sourceLayer.active = false;
        GL::bindFramebuffer(GL_FRAMEBUFFER, m_targetFramebuffer);
    }
    // A clip still in force ends with the frame: the next one sets again what it needs, on a
    // stencil left as every frame finds it, without a bit.
    if (clipped()) {
        clearStencil(m_clipStack.back().inForce);
        m_clipStack.clear();
    }
    setStencilTest(false);
    // Every stencil bit writable again: a clear of the stencil outside the painter clears all.
    setStencilMask(0xFFFFFFFF);
    // Blending is left on, as the frame found it.
    if (!m_blendEnabled)
        GL::enable(GL_BLEND);
    m_blendEnabled = true;
    GL::disableVertexAttribArray(0);
    GL::disableVertexAttribArray(1);
    GL::disable(GL_CULL_FACE);
    GL::bindBuffer(GL_ARRAY_BUFFER, 0);
    GL::useProgram(0);
    m_currentProgram = 0;
    if (m_boundTexture != 0)
        GL::bindTexture(GL_TEXTURE_2D, 0);
    m_boundTexture = 0;
    checkError("after draw");
}

void PainterGLBackend::resetFrame()
{
    // The commands are the executor's once drawn (or their frame forgotten): it releases
    // what they hold, the textures they own on GL.
    for (PainterQueuedCommand& command : m_frame.takeCommands()) {
        if (command.image.texture < 0)
            continue;
        if (m_boundTexture == GLuint(command.image.texture))
            m_boundTexture = unknownTexture;
        GL::deleteTexture(GLuint(command.image.texture));
    }
    m_frame.reset();
    m_view = PainterFrameView();
    m_clipStack.clear();
    m_sourceLayer.active = false;
    m_buffersBound = false;
    m_attribBase = -1;
}

} // namespace ostrel
