#include "runtime/graphics/painter/PainterGLBackend.h"

#include "runtime/core/Log.h"
#include "runtime/graphics/gl/GlStateShadow.h"
#include "runtime/graphics/painter/MemoryFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace ostrel {

namespace {

using GL = GlStateShadow;

// The attribute of an image quad's alpha.
constexpr GLuint vertexAlphaAttribute = 2;

constexpr std::array<GLenum, 4> sourceOverFactors {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA};

constexpr GLuint unknownTexture = std::numeric_limits<GLuint>::max();
constexpr GLenum unknownBlend = GL_INVALID_ENUM;

const char* shaderHeader = "#version 100\n"
                           "#define UNIFORMARRAY_SIZE 11\n";

const char* vertexShaderBody = R"(
uniform vec2 viewSize;
uniform int flipY;
attribute vec2 vertex;
attribute vec2 tcoord;
attribute float vertexAlpha;
varying vec2 ftcoord;
varying vec2 fpos;
varying float falpha;
void main(void) {
    ftcoord = tcoord;
    fpos = vertex;
    falpha = vertexAlpha;
#ifdef FLIP_VIEW
    float y = 1.0 - 2.0 * vertex.y / viewSize.y;
#else
    float y = 2.0 * vertex.y / viewSize.y - 1.0;
#endif
    if (flipY > 0)
        y = -y;
    gl_Position = vec4(2.0 * vertex.x / viewSize.x - 1.0, y, 0.0, 1.0);
}
)";

// What every fragment program begins with: the precision and the uniform block.
const char* fragmentShaderPreamble = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform vec4 frag[UNIFORMARRAY_SIZE];
uniform sampler2D tex;
varying vec2 ftcoord;
// An image quad's own alpha; 1 for every other draw.
varying float falpha;
#define scissorMat mat3(frag[0].xyz, frag[1].xyz, frag[2].xyz)
#define paintMat mat3(frag[3].xyz, frag[4].xyz, frag[5].xyz)
#define innerCol frag[6]
#define outerCol frag[7]
#define scissorExt frag[8].xy
#define scissorScale frag[8].zw
#define extent frag[9].xy
#define radius frag[9].z
#define feather frag[9].w
#define strokeMult frag[10].x
#define strokeThr frag[10].y
#define texType int(frag[10].z)
#define endCentre frag[9].xy
#define startR frag[9].z
#define endR frag[9].w
)";

const char* fragmentShaderBody = R"(
varying vec2 fpos;
#ifdef DRAW_TYPE
#define type DRAW_TYPE
#else
#define type int(frag[10].w)
#endif

float sdroundrect(vec2 pt, vec2 ext, float rad) {
    vec2 d = abs(pt) - (ext - vec2(rad, rad));
    return min(max(d.x, d.y), 0.0) + length(max(d, 0.0)) - rad;
}

float scissorMask(vec2 p) {
    vec2 sc = abs((scissorMat * vec3(p, 1.0)).xy) - scissorExt;
    sc = vec2(0.5, 0.5) - sc * scissorScale;
    return clamp(sc.x, 0.0, 1.0) * clamp(sc.y, 0.0, 1.0);
}

vec4 texel(vec2 uv) {
    vec4 color = texture2D(tex, uv);
    if (texType == 1)
        color = vec4(color.xyz * color.w, color.w);
    if (texType == 2)
        color = vec4(color.x);
    return color;
}

void main(void) {
    vec4 result;
    float scissor = scissorMask(fpos);
#ifdef EDGE_AA
    float strokeAlpha = min(1.0, (1.0 - abs(ftcoord.x * 2.0 - 1.0)) * strokeMult) * min(1.0, ftcoord.y);
    if (strokeAlpha < strokeThr)
        discard;
#else
    float strokeAlpha = 1.0;
#endif
    if (type == 0) {
        vec2 pt = (paintMat * vec3(fpos, 1.0)).xy;
        float d = clamp((sdroundrect(pt, extent, radius) + feather * 0.5) / feather, 0.0, 1.0);
        result = mix(innerCol, outerCol, d) * strokeAlpha * scissor;
    } else if (type == 1) {
        vec2 pt = (paintMat * vec3(fpos, 1.0)).xy / extent;
        result = texel(pt) * innerCol * strokeAlpha * scissor;
    } else if (type == 2) {
        result = vec4(1, 1, 1, 1);
    } else if (type == 3) {
        result = texel(ftcoord) * scissor * innerCol;
    } else if (type == 4) {
        // Two circles: the start one at the origin with radius startR, the end one at
        // endCentre with radius endR. The point lies on the circle of parameter t when
        // a t^2 - 2 b t + c = 0; the larger root whose radius is not negative wins, and a
        // point no circle reaches stays transparent.
        vec2 pt = (paintMat * vec3(fpos, 1.0)).xy;
        float dr = endR - startR;
        float a = dot(endCentre, endCentre) - dr * dr;
        float b = dot(pt, endCentre) + startR * dr;
        float c = dot(pt, pt) - startR * startR;
        float t = 0.0;
        bool reached = false;
        if (abs(a) < 1e-6) {
            if (abs(b) > 1e-9) {
                t = c / (2.0 * b);
                reached = startR + t * dr >= 0.0;
            }
        } else {
            float disc = b * b - a * c;
            if (disc >= 0.0) {
                float root = sqrt(disc);
                float high = max((b + root) / a, (b - root) / a);
                float low = min((b + root) / a, (b - root) / a);
                t = startR + high * dr >= 0.0 ? high : low;
                reached = startR + t * dr >= 0.0;
            }
        }
        result = reached ? texel(vec2(clamp(t, 0.0, 1.0), 0.5)) * innerCol * strokeAlpha * scissor : vec4(0.0);
    } else if (type == 5) {
        result = texture2D(tex, ftcoord) * innerCol.a * scissor;
    } else {
        result = texture2D(tex, ftcoord) * innerCol.a * falpha;
    }
    gl_FragColor = result;
}
)";

// The common paints get programs of their own, so small that a software rasteriser spends
// next to nothing per pixel: a plain colour (no gradient, scissor or discard), an image
// quad (texel times alpha) and the stencil shapes, whose colour is never written. They
// read the same uniform block as the general program and give the same pixels for it.
const char* plainColourShaderBody = R"(
void main(void) {
#ifdef EDGE_AA
    float strokeAlpha = min(1.0, (1.0 - abs(ftcoord.x * 2.0 - 1.0)) * strokeMult) * min(1.0, ftcoord.y);
    gl_FragColor = innerCol * strokeAlpha;
#else
    gl_FragColor = innerCol;
#endif
}
)";

const char* imageShaderBody = R"(
void main(void) {
    gl_FragColor = texture2D(tex, ftcoord) * innerCol.a * falpha;
}
)";

const char* stencilShaderBody = R"(
void main(void) {
    gl_FragColor = vec4(1.0);
}
)";

bool isPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// The transform as the three columns of a 3 x 3 matrix, each padded to a vec4.
std::array<float, 12> transformToMatrix(const PainterTransform& t)
{
    return {t[0], t[1], 0, 0, t[2], t[3], 0, 0, t[4], t[5], 1, 0};
}

std::array<float, 4> premultiplied(const std::array<float, 4>& color)
{
    return {color[0] * color[3], color[1] * color[3], color[2] * color[3], color[3]};
}

GLuint compileShader(GLenum kind, const std::string& source, const char* name)
{
    GLuint shader = GL::createShader(kind);
    GL::shaderSource(shader, source.c_str());
    GL::compileShader(shader);
    GLint status = 0;
    GL::getShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        nativeLog(LogLevel::Error, "Shader %s/%s error:\n%s\n", "shader", name, GL::getShaderInfoLog(shader).c_str());
        GL::deleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

PainterGLBackend::PainterGLBackend(std::int32_t flags, std::int32_t flipFlag, GLuint targetFramebuffer,
                                   GLuint stencilRenderbuffer)
    : m_flags(flags)
    , m_flipFlag(flipFlag)
    , m_frontFace(flipFlag ? GL_CCW : GL_CW)
    , m_targetFramebuffer(targetFramebuffer)
    , m_stencilRenderbuffer(stencilRenderbuffer)
{
}

PainterGLBackend::~PainterGLBackend()
{
    resetFrame();
    for (ShaderProgram& variant : m_typePrograms) {
        if (variant.program)
            GL::deleteProgram(variant.program);
        if (variant.fragmentShader)
            GL::deleteShader(variant.fragmentShader);
    }
    if (m_program)
        GL::deleteProgram(m_program);
    if (m_vertexShader)
        GL::deleteShader(m_vertexShader);
    if (m_fragmentShader)
        GL::deleteShader(m_fragmentShader);
    if (m_vertexBuffer)
        GL::deleteBuffer(m_vertexBuffer);
    if (m_alphaBuffer)
        GL::deleteBuffer(m_alphaBuffer);
    if (m_indexBuffer)
        GL::deleteBuffer(m_indexBuffer);
    for (PainterTexture& texture : m_textures)
        deleteGLTexture(texture);
    if (m_hasClipLayer) {
        GL::deleteFramebuffer(m_clipLayer.framebuffer);
        GL::deleteTexture(m_clipLayer.texture);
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
    std::string header = shaderHeader;
    std::string antialias = (m_flags & PainterAntialias) ? "#define EDGE_AA 1\n" : "";
    std::string flip = m_flipFlag ? "#define FLIP_VIEW 1\n" : "";
    m_vertexShader = compileShader(GL_VERTEX_SHADER, header + antialias + flip + vertexShaderBody, "vert");
    if (!m_vertexShader)
        return false;
    m_fragmentShader = compileShader(GL_FRAGMENT_SHADER,
                                     header + antialias + fragmentShaderPreamble + fragmentShaderBody, "frag");
    if (!m_fragmentShader)
        return false;
    bool linked = linkProgram(m_general, m_fragmentShader);
    m_program = m_general.program;
    if (!linked)
        return false;
    m_viewSizeLocation = m_general.viewSize;
    m_texLocation = m_general.tex;
    m_fragLocation = m_general.frag;
    m_flipYLocation = m_general.flipY;
    checkError("uniform locations");
    m_vertexBuffer = GL::genBuffer();
    m_alphaBuffer = GL::genBuffer();
    m_indexBuffer = GL::genBuffer();
    checkError("create done");
    if (m_flags & PainterDebug)
        GL::finish();
    return true;
}

bool PainterGLBackend::linkProgram(ShaderProgram& program, GLuint fragmentShader)
{
    program.program = GL::createProgram();
    GL::attachShader(program.program, m_vertexShader);
    GL::attachShader(program.program, fragmentShader);
    GL::bindAttribLocation(program.program, 0, "vertex");
    GL::bindAttribLocation(program.program, 1, "tcoord");
    GL::bindAttribLocation(program.program, vertexAlphaAttribute, "vertexAlpha");
    GL::linkProgram(program.program);
    GLint status = 0;
    GL::getProgramiv(program.program, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        nativeLog(LogLevel::Error, "Program %s error:\n%s\n", "shader", GL::getProgramInfoLog(program.program).c_str());
        return false;
    }
    program.viewSize = GL::getUniformLocation(program.program, "viewSize");
    program.tex = GL::getUniformLocation(program.program, "tex");
    program.frag = GL::getUniformLocation(program.program, "frag");
    program.flipY = GL::getUniformLocation(program.program, "flipY");
    return true;
}

PainterGLBackend::ProgramKind PainterGLBackend::programKind(const PainterUniforms& block)
{
    PainterShaderType type = block.shaderType();
    if (type == PainterShaderType::StencilShape)
        return ProgramKind::Stencil;
    if (type == PainterShaderType::ImageCommand)
        return ProgramKind::ImageQuad;
    if (block.plainColour())
        return ProgramKind::PlainColour;
    return ProgramKind(int(type));
}

PainterGLBackend::ShaderProgram& PainterGLBackend::programFor(const PainterUniforms& block)
{
    ProgramKind kind = programKind(block);
    if (int(kind) < 0 || kind >= ProgramKind::Count)
        return m_general;
    ShaderProgram& variant = m_typePrograms[std::size_t(kind)];
    if (variant.failed)
        return m_general;
    if (!variant.program) {
        std::string source = std::string(shaderHeader) + ((m_flags & PainterAntialias) ? "#define EDGE_AA 1\n" : "")
            + fragmentShaderPreamble;
        if (kind == ProgramKind::PlainColour)
            source += plainColourShaderBody;
        else if (kind == ProgramKind::ImageQuad)
            source += imageShaderBody;
        else if (kind == ProgramKind::Stencil)
            source += stencilShaderBody;
        else
            source += "#define DRAW_TYPE " + std::to_string(int(kind)) + "\n" + fragmentShaderBody;
        variant.fragmentShader = compileShader(GL_FRAGMENT_SHADER, source, "frag");
        if (!variant.fragmentShader || !linkProgram(variant, variant.fragmentShader)) {
            variant.failed = true;
            return m_general;
        }
    }
    return variant;
}

// Makes the program for the block's paint current and gives it the block.
void PainterGLBackend::applyUniformBlock(std::int32_t uniformOffset)
{
    const PainterUniforms& block = uniformBlock(uniformOffset);
    ShaderProgram& program = programFor(block);
    if (m_currentProgram != program.program) {
        GL::useProgram(program.program);
        m_currentProgram = program.program;
    }
    if (program.flushUniforms) {
        GL::uniform1i(program.tex, 0);
        GLfloat viewSize[2] = {m_viewWidth, m_viewHeight};
        GL::uniform2fv(program.viewSize, 1, viewSize);
        GL::uniform1i(program.flipY, m_flushFlip);
        program.flushUniforms = false;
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
    m_viewWidth = width;
    m_viewHeight = height;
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

void PainterGLBackend::paintToUniforms(PainterUniforms& frag, const PaintStyle& paint, const Scissor& scissor,
                                       float width, float fringe, float strokeThr) const
{
    frag = PainterUniforms();
    frag.innerCol = premultiplied(paint.innerColor);
    frag.outerCol = premultiplied(paint.outerColor);
    if (scissor.extent[0] < -0.5f || scissor.extent[1] < -0.5f) {
        frag.scissorExt = {1, 1};
        frag.scissorScale = {1, 1};
    } else {
        PainterTransform inverse;
        painter_transform::inverse(inverse, scissor.transform);
        frag.scissorMat = transformToMatrix(inverse);
        const PainterTransform& t = scissor.transform;
        frag.scissorExt = scissor.extent;
        frag.scissorScale = {std::sqrt(t[0] * t[0] + t[2] * t[2]) / fringe,
                             std::sqrt(t[1] * t[1] + t[3] * t[3]) / fringe};
    }
    frag.extent = paint.extent;
    frag.strokeMult = (width * 0.5f + fringe * 0.5f) / fringe;
    frag.strokeThr = strokeThr;

    PainterTransform inverse;
    const PainterTexture* texture = findTexture(paint.image);
    if (texture) {
        if ((texture->flags & PainterImageFlipY) && paint.gradientType == 0) {
            float h = paint.extent[1] * 0.5f;
            PainterTransform flipped = painter_transform::translation(0, -h);
            painter_transform::multiply(flipped, painter_transform::scale(1, -1));
            painter_transform::multiply(flipped, painter_transform::translation(0, h));
            painter_transform::multiply(flipped, paint.transform);
            painter_transform::inverse(inverse, flipped);
        } else {
            painter_transform::inverse(inverse, paint.transform);
        }
        if (paint.gradientType != 0) {
            // The radial shader reads the circles where the box gradient keeps its extent.
            frag.setShaderType(PainterShaderType::RadialGradient);
            frag.extent = paint.endCentre;
            frag.radius = paint.startRadius;
            frag.feather = paint.endRadius;
        } else {
            frag.setShaderType(PainterShaderType::Image);
        }
        if (texture->type != PainterTextureRGBA)
            frag.setTexelType(PainterTexelType::Alpha);
        else if (texture->flags & PainterImagePremultiplied)
            frag.setTexelType(PainterTexelType::Premultiplied);
        else
            frag.setTexelType(PainterTexelType::Straight);
    } else {
        // No image, or one this back end does not know (deleted or never made): the
        // paint's own colours, as a box gradient.
        frag.setShaderType(PainterShaderType::BoxGradient);
        frag.radius = paint.radius;
        frag.feather = paint.feather;
        painter_transform::inverse(inverse, paint.transform);
    }
    frag.paintMat = transformToMatrix(inverse);
}

PainterGLBackend::Rollback PainterGLBackend::mark() const
{
    return {m_calls.size(), m_paths.size(), m_vertices.size(), m_uniforms.size()};
}

void PainterGLBackend::rollback(const Rollback& mark)
{
    // The layers' quad goes with the vertices it was made among.
    if (m_clipLayer.blitVertexOffset >= std::int32_t(mark.vertices))
        m_clipLayer.blitVertexOffset = -1;
    m_calls.resize(mark.calls);
    m_paths.resize(mark.paths);
    m_vertices.resize(mark.vertices);
    if (m_vertexAlphas.size() > mark.vertices)
        m_vertexAlphas.resize(mark.vertices);
    m_uniforms.resize(mark.uniforms);
}

bool PainterGLBackend::appendQuadAlpha(float alpha)
{
    std::size_t first = m_vertices.size();
    std::size_t needed = first + 4;
    if (!m_vertexAlphas.ensure(needed, std::max<std::size_t>(needed, 4096) + m_vertexAlphas.capacity() / 2))
        return false;
    // The vertices of other calls since the last image have no alpha of their own.
    while (m_vertexAlphas.size() < first)
        m_vertexAlphas.append(1.0f);
    m_vertexAlphas.resize(first);
    for (int corner = 0; corner < 4; ++corner)
        m_vertexAlphas.append(alpha);
    return true;
}

bool PainterGLBackend::reserveVertices(std::size_t count)
{
    std::size_t needed = 0;
    if (!checkedAdd(m_vertices.size(), count, needed))
        return false;
    return m_vertices.ensure(needed, std::max<std::size_t>(needed, 4096) + m_vertices.capacity() / 2);
}

bool PainterGLBackend::reserveIndices(std::size_t count)
{
    std::size_t needed = 0;
    if (!checkedAdd(m_indices.size(), count, needed))
        return false;
    return m_indices.ensure(needed, std::max<std::size_t>(needed, 4096) + m_indices.capacity() / 2);
}

bool PainterGLBackend::reservePaths(std::size_t count)
{
    std::size_t needed = 0;
    if (!checkedAdd(m_paths.size(), count, needed))
        return false;
    return m_paths.ensure(needed, std::max<std::size_t>(needed, 128) + m_paths.capacity() / 2);
}

bool PainterGLBackend::reserveUniforms(std::size_t blocks)
{
    std::size_t needed = 0;
    if (!checkedAdd(m_uniforms.size(), blocks, needed))
        return false;
    return m_uniforms.ensure(needed, std::max<std::size_t>(needed, 128) + m_uniforms.capacity() / 2);
}

PainterCall* PainterGLBackend::lastOpenCall()
{
    if (m_calls.empty() || m_calls.back().finished)
        return nullptr;
    return &m_calls.back();
}

bool PainterGLBackend::appendCall(PainterCallType type, const BlendState& blend, std::int32_t uniformBlocks)
{
    std::size_t count = m_calls.size();
    if (!m_calls.ensure(count + 1, std::max<std::size_t>(count + 1, 128) + m_calls.capacity() / 2)
        || !reserveUniforms(std::size_t(uniformBlocks)))
        return false;
    PainterCall call;
    call.type = type;
    call.blend = blend;
    call.firstPath = std::int32_t(m_paths.size());
    call.vertexOffset = std::int32_t(m_vertices.size());
    call.uniformOffset = std::int32_t(m_uniforms.size());
    m_uniforms.resize(m_uniforms.size() + std::size_t(uniformBlocks));
    m_calls.append(call);
    return true;
}

bool PainterGLBackend::copyPathVertices(PainterCall& call, const PainterPath* paths, int pathCount, bool fill,
                                        bool stroke)
{
    if (!reservePaths(std::size_t(pathCount)))
        return false;
    for (int i = 0; i < pathCount; ++i) {
        const PainterPath& path = paths[i];
        PainterCallPath record;
        std::int32_t base = std::int32_t(m_vertices.size());
        if (fill && path.fillCount > 0) {
            record.fillVertexOffset = base - call.vertexOffset;
            record.fillVertexCount = path.fillCount;
            std::memcpy(m_vertices.data() + m_vertices.size(), path.fill, std::size_t(path.fillCount) * 16);
            m_vertices.resize(m_vertices.size() + std::size_t(path.fillCount));
        }
        if (stroke && path.strokeCount > 0) {
            record.strokeVertexOffset = std::int32_t(m_vertices.size()) - call.vertexOffset;
            record.strokeVertexCount = path.strokeCount;
            std::memcpy(m_vertices.data() + m_vertices.size(), path.stroke, std::size_t(path.strokeCount) * 16);
            m_vertices.resize(m_vertices.size() + std::size_t(path.strokeCount));
        }
        m_paths.append(record);
    }
    call.pathCount += pathCount;
    call.vertexCount = std::int32_t(m_vertices.size()) - call.vertexOffset;
    return true;
}

namespace {

// What one call's paths need: vertices, and indices for the fans and the joined strip.
struct CallNeed {
    std::size_t vertices = 0;
    std::size_t indices = 0;
};

CallNeed callNeed(const PainterPath* paths, int pathCount, bool fill, bool stroke)
{
    CallNeed need;
    for (int i = 0; i < pathCount; ++i) {
        const PainterPath& path = paths[i];
        if (fill && path.fillCount > 0) {
            need.vertices += std::size_t(path.fillCount);
            if (path.fillCount > 2)
                need.indices += std::size_t(path.fillCount - 2) * 3;
        }
        if (stroke && path.strokeCount > 0) {
            need.vertices += std::size_t(path.strokeCount);
            need.indices += std::size_t(path.strokeCount) + 2;
        }
    }
    return need;
}

bool sameScissor(const Scissor& a, const Scissor& b)
{
    return std::memcmp(&a, &b, sizeof(Scissor)) == 0;
}

bool samePaint(const PaintStyle& a, const PaintStyle& b)
{
    return std::memcmp(&a, &b, sizeof(PaintStyle)) == 0;
}

} // namespace

void PainterGLBackend::drawFill(const PaintStyle& paint, const BlendState& blend, const Scissor& scissor, float fringe,
                                const float* bounds, const PainterPath* paths, int pathCount)
{
    if (drawnInSourceLayer(blend, [&] {
            drawFill(paint, BlendState::sourceOver(), scissor, fringe, bounds, paths, pathCount);
        }))
        return;
    if (pathCount <= 0)
        return;
    PainterCallType type = (pathCount == 1 && paths[0].convex) ? PainterCallType::ConvexFill : PainterCallType::Fill;
    CallNeed need = callNeed(paths, pathCount, true, true);
    if (need.vertices == 0)
        return;
    // Indices are 16 bits, relative to the call's first vertex: one call holds at most
    // 65,535 vertices, its cover quad included.
    if (need.vertices + 6 > maxCallVertices) {
        nativeLog(LogLevel::Error, "VectorPainter: a fill of %zu vertices is too large to draw", need.vertices);
        return;
    }
    Rollback before = mark();
    PainterCall* last = lastOpenCall();
    if (last && last->type == type && samePaint(m_lastPaint, paint) && m_lastBlend == blend
        && sameScissor(m_lastScissor, scissor) && m_lastFringe == fringe
        && std::size_t(last->vertexCount) + need.vertices + 6 <= maxCallVertices) {
        if (!reserveVertices(need.vertices + 6) || !reserveIndices(std::size_t(last->indexNeed) + need.indices)
            || !copyPathVertices(*last, paths, pathCount, true, true)) {
            rollback(before);
            last->vertexCount = std::int32_t(m_vertices.size()) - last->vertexOffset;
            return;
        }
        last->indexNeed += std::int32_t(need.indices);
        m_boundsMinX = std::min(m_boundsMinX, bounds[0]);
        m_boundsMinY = std::min(m_boundsMinY, bounds[1]);
        m_boundsMaxX = std::max(m_boundsMaxX, bounds[2]);
        m_boundsMaxY = std::max(m_boundsMaxY, bounds[3]);
        return;
    }

    finishLastCall();
    before = mark();
    std::int32_t blocks = type == PainterCallType::Fill ? 2 : 1;
    if (!reserveVertices(need.vertices + 6) || !reserveIndices(need.indices) || !appendCall(type, blend, blocks)) {
        rollback(before);
        return;
    }
    PainterCall& call = m_calls.back();
    if (!copyPathVertices(call, paths, pathCount, true, true)) {
        rollback(before);
        return;
    }
    call.indexNeed = std::int32_t(need.indices);
    if (type == PainterCallType::Fill) {
        uniformBlock(call.uniformOffset) = PainterUniforms::stencilShape();
        paintToUniforms(uniformBlock(call.uniformOffset + 1), paint, scissor, fringe, fringe, -1);
    } else {
        paintToUniforms(uniformBlock(call.uniformOffset), paint, scissor, fringe, fringe, -1);
    }
    call.image = paint.image;
    m_lastPaint = paint;
    m_lastBlend = blend;
    m_lastScissor = scissor;
    m_lastFringe = fringe;
    m_boundsMinX = bounds[0];
    m_boundsMinY = bounds[1];
    m_boundsMaxX = bounds[2];
    m_boundsMaxY = bounds[3];
}

void PainterGLBackend::drawStroke(const PaintStyle& paint, const BlendState& blend, const Scissor& scissor,
                                  float fringe, float strokeWidth, const PainterPath* paths, int pathCount)
{
    if (drawnInSourceLayer(blend, [&] {
            drawStroke(paint, BlendState::sourceOver(), scissor, fringe, strokeWidth, paths, pathCount);
        }))
        return;
    if (pathCount <= 0)
        return;
    CallNeed need = callNeed(paths, pathCount, false, true);
    if (need.vertices == 0)
        return;
    if (need.vertices > maxCallVertices) {
        nativeLog(LogLevel::Error, "VectorPainter: a stroke of %zu vertices is too large to draw", need.vertices);
        return;
    }
    Rollback before = mark();
    PainterCall* last = lastOpenCall();
    // The width is part of the uniforms (the edge's fade), so only strokes of one width merge.
    if (last && last->type == PainterCallType::Stroke && samePaint(m_lastPaint, paint) && m_lastBlend == blend
        && sameScissor(m_lastScissor, scissor) && m_lastFringe == fringe && m_lastStrokeWidth == strokeWidth
        && std::size_t(last->vertexCount) + need.vertices <= maxCallVertices) {
        if (!reserveVertices(need.vertices) || !reserveIndices(std::size_t(last->indexNeed) + need.indices)
            || !copyPathVertices(*last, paths, pathCount, false, true)) {
            rollback(before);
            last->vertexCount = std::int32_t(m_vertices.size()) - last->vertexOffset;
            return;
        }
        last->indexNeed += std::int32_t(need.indices);
        return;
    }

    finishLastCall();
    before = mark();
    bool stencilStrokes = m_flags & PainterStencilStrokes;
    if (!reserveVertices(need.vertices) || !reserveIndices(need.indices)
        || !appendCall(PainterCallType::Stroke, blend, stencilStrokes ? 2 : 1)) {
        rollback(before);
        return;
    }
    PainterCall& call = m_calls.back();
    if (!copyPathVertices(call, paths, pathCount, false, true)) {
        rollback(before);
        return;
    }
    call.indexNeed = std::int32_t(need.indices);
    paintToUniforms(uniformBlock(call.uniformOffset), paint, scissor, strokeWidth, fringe, -1);
    if (stencilStrokes)
        paintToUniforms(uniformBlock(call.uniformOffset + 1), paint, scissor, strokeWidth, fringe,
                        1.0f - 0.5f / 255.0f);
    call.image = paint.image;
    m_lastPaint = paint;
    m_lastBlend = blend;
    m_lastScissor = scissor;
    m_lastFringe = fringe;
    m_lastStrokeWidth = strokeWidth;
}

void PainterGLBackend::drawTriangles(const PaintStyle& paint, const BlendState& blend, const Scissor& scissor,
                                     const PainterVertex* vertices, int count)
{
    if (drawnInSourceLayer(blend, [&] { drawTriangles(paint, BlendState::sourceOver(), scissor, vertices, count); }))
        return;
    if (count <= 0 || std::size_t(count) > maxCallVertices)
        return;
    finishLastCall();
    Rollback before = mark();
    if (!reserveVertices(std::size_t(count)) || !appendCall(PainterCallType::Triangles, blend, 1)) {
        rollback(before);
        return;
    }
    PainterCall& call = m_calls.back();
    std::memcpy(m_vertices.data() + m_vertices.size(), vertices, std::size_t(count) * 16);
    m_vertices.resize(m_vertices.size() + std::size_t(count));
    call.triangleOffset = 0;
    call.triangleCount = count;
    call.vertexCount = count;
    call.image = paint.image;
    paintToUniforms(uniformBlock(call.uniformOffset), paint, scissor, 1, 1, -1);
    uniformBlock(call.uniformOffset).setShaderType(PainterShaderType::Triangles);
}

void PainterGLBackend::setClip(const BlendState& blend, const PainterPath* paths, int pathCount)
{
    std::size_t vertices = 0, indices = 0;
    for (int i = 0; i < pathCount; ++i) {
        if (paths[i].clipCount >= 3) {
            vertices += std::size_t(paths[i].clipCount);
            indices += std::size_t(paths[i].clipCount - 2) * 3;
        }
    }
    if (vertices > maxCallVertices) {
        // Still a clip, so that the resetClip of its restore pairs with it: an empty
        // region, which lets nothing through rather than everything.
        nativeLog(LogLevel::Error, "VectorPainter: a clip of %zu vertices is too large to draw", vertices);
        pathCount = 0;
        vertices = indices = 0;
    }
    finishLastCall();
    if (!ensureClipLayer())
        return;
    // The frame's one blit quad for the layer, made with the first clip.
    std::size_t blit = m_clipLayer.blitVertexOffset < 0 ? 6 : 0;
    Rollback before = mark();
    if (!reserveVertices(vertices + blit) || !reserveIndices(indices) || !reservePaths(std::size_t(pathCount))
        || !appendCall(PainterCallType::SetClip, blend, 2)) {
        rollback(before);
        return;
    }
    PainterCall& call = m_calls.back();
    call.indexNeed = std::int32_t(indices);
    for (int i = 0; i < pathCount; ++i) {
        const PainterPath& path = paths[i];
        PainterCallPath record;
        if (path.clipCount >= 3) {
            record.fillVertexOffset = std::int32_t(m_vertices.size()) - call.vertexOffset;
            record.fillVertexCount = path.clipCount;
            std::memcpy(m_vertices.data() + m_vertices.size(), path.clip, std::size_t(path.clipCount) * 16);
            m_vertices.resize(m_vertices.size() + std::size_t(path.clipCount));
        }
        m_paths.append(record);
    }
    call.pathCount = pathCount;
    call.vertexCount = std::int32_t(m_vertices.size()) - call.vertexOffset;
    uniformBlock(call.uniformOffset) = PainterUniforms::stencilShape();
    PainterUniforms& layerBlit = uniformBlock(call.uniformOffset + 1);
    layerBlit = PainterUniforms();
    layerBlit.innerCol[3] = 1;
    layerBlit.strokeThr = -1;
    layerBlit.setShaderType(PainterShaderType::ImageCommand);
    finishCall(call);

    ensureLayerQuad();
}

void PainterGLBackend::ensureLayerQuad()
{
    // Room for it was reserved by the caller.
    if (m_clipLayer.blitVertexOffset >= 0)
        return;
    float w = float(m_clipLayer.width), h = float(m_clipLayer.height);
    float top = m_flipFlag ? 1.0f : 0.0f, bottom = m_flipFlag ? 0.0f : 1.0f;
    PainterVertex quad[6] = {{0, h, 0, bottom}, {w, h, 1, bottom}, {w, 0, 1, top},
                             {0, h, 0, bottom}, {w, 0, 1, top},    {0, 0, 0, top}};
    m_clipLayer.blitVertexOffset = std::int32_t(m_vertices.size());
    std::memcpy(m_vertices.data() + m_vertices.size(), quad, sizeof(quad));
    m_vertices.resize(m_vertices.size() + 6);
}

bool PainterGLBackend::needsSourceLayer(const BlendState& blend)
{
    return !blend.keepsDestinationOutside() && blend != BlendState::copy();
}

bool PainterGLBackend::beginSourceLayer()
{
    finishLastCall();
    if (!ensureClipLayer())
        return false;
    Rollback before = mark();
    if (!reserveVertices(m_clipLayer.blitVertexOffset < 0 ? 6 : 0)
        || !appendCall(PainterCallType::BeginSourceLayer, BlendState::sourceOver(), 0)) {
        rollback(before);
        return false;
    }
    m_calls.back().finished = true;
    ensureLayerQuad();
    return true;
}

void PainterGLBackend::endSourceLayer(const BlendState& blend, const Rollback& before)
{
    finishLastCall();
    if (!appendCall(PainterCallType::EndSourceLayer, blend, 1)) {
        // Without its end the layer would swallow what follows: the draw goes too.
        rollback(before);
        return;
    }
    PainterCall& call = m_calls.back();
    call.finished = true;
    PainterUniforms& layerBlit = uniformBlock(call.uniformOffset);
    layerBlit = PainterUniforms();
    layerBlit.innerCol[3] = 1;
    layerBlit.strokeThr = -1;
    layerBlit.setShaderType(PainterShaderType::ImageCommand);
}

void PainterGLBackend::resetClip()
{
    finishLastCall();
    Rollback before = mark();
    if (!appendCall(PainterCallType::ResetClip, BlendState(), 0))
        rollback(before);
    else
        m_calls.back().finished = true;
}

void PainterGLBackend::drawText(std::unique_ptr<PainterTextCommand> command, const BlendState& blend,
                                const PaintStyle& paint, const Scissor& scissor)
{
    if (drawnInSourceLayer(blend, [&] { drawText(std::move(command), BlendState::sourceOver(), paint, scissor); }))
        return;
    finishLastCall();
    Rollback before = mark();
    if (!appendCall(PainterCallType::Text, blend, 1)) {
        rollback(before);
        return;
    }
    try {
        m_drawCommands.push_back({std::move(command), PainterQueuedImage()});
    } catch (const std::bad_alloc&) {
        rollback(before);
        return;
    }
    PainterCall& call = m_calls.back();
    call.image = std::int32_t(m_drawCommands.size() - 1);
    call.finished = true;
    paintToUniforms(uniformBlock(call.uniformOffset), paint, scissor, 1, 1, -1);
    uniformBlock(call.uniformOffset).setShaderType(PainterShaderType::Text);
}

void PainterGLBackend::drawImage(ImageDrawCommand& command, const BlendState& blend, const PaintStyle& paint,
                                 const Scissor& scissor)
{
    if (drawnInSourceLayer(blend, [&] { drawImage(command, BlendState::sourceOver(), paint, scissor); }))
        return;
    bool owned = command.texture >= 0;
    if (!owned && !command.source)
        return;
    // Images of one texture drawn one after the other, with the same blend and filtering, are
    // one draw of all their quads, each quad with its own alpha (a vertex attribute): the
    // first keeps the texture alive for them all. A texture the command owns is its own alone.
    const void* identity = owned ? nullptr : command.source->identity();
    const float alpha = paint.innerColor[3];
    if (!m_calls.empty() && identity) {
        PainterCall& last = m_calls.back();
        if (last.type == PainterCallType::Image && !last.finished && last.imageIdentity == identity
            && last.blend == blend && last.pixelAligned == command.pixelAligned
            && std::size_t(last.vertexCount) + 4 <= maxCallVertices) {
            if (!reserveVertices(4) || !reserveIndices(std::size_t(last.indexNeed) + 6) || !appendQuadAlpha(alpha))
                return;
            std::memcpy(m_vertices.data() + m_vertices.size(), command.vertices.data(), sizeof(command.vertices));
            m_vertices.resize(m_vertices.size() + 4);
            last.vertexCount += 4;
            last.indexNeed += 6;
            return;
        }
    }
    finishLastCall();
    Rollback before = mark();
    if (!reserveVertices(4) || !reserveIndices(6) || !appendCall(PainterCallType::Image, blend, 1)
        || !appendQuadAlpha(alpha)) {
        rollback(before);
        return;
    }
    try {
        PainterQueuedImage queued;
        if (owned) {
            queued.texture = command.texture;
            queued.memory = std::move(command.memory);
        } else {
            queued.source = command.source->keep();
        }
        m_drawCommands.push_back({nullptr, std::move(queued)});
    } catch (const std::bad_alloc&) {
        rollback(before);
        return;
    }
    // The texture is the queue's now.
    command.texture = -1;
    PainterCall& call = m_calls.back();
    call.image = std::int32_t(m_drawCommands.size() - 1);
    call.imageIdentity = identity;
    call.pixelAligned = command.pixelAligned;
    std::memcpy(m_vertices.data() + m_vertices.size(), command.vertices.data(), sizeof(command.vertices));
    m_vertices.resize(m_vertices.size() + 4);
    call.vertexCount = 4;
    call.indexNeed = 6;
    // The alpha is the quads'.
    PaintStyle unscaled = paint;
    unscaled.innerColor[3] = 1;
    paintToUniforms(uniformBlock(call.uniformOffset), unscaled, scissor, 1, 1, -1);
    uniformBlock(call.uniformOffset).setShaderType(PainterShaderType::ImageCommand);
}

void PainterGLBackend::finishLastCall()
{
    if (PainterCall* call = lastOpenCall())
        finishCall(*call);
}

void PainterGLBackend::appendStrip(PainterCall& call)
{
    std::int32_t delta = call.vertexOffset - call.indexBase;
    bool first = true;
    std::int32_t count = 0;
    for (std::int32_t p = 0; p < call.pathCount; ++p) {
        PainterCallPath& path = m_paths[std::size_t(call.firstPath + p)];
        path.stripIndexOffset = std::int32_t(m_indices.size());
        if (path.strokeVertexCount <= 0)
            continue;
        // Strips of several paths are joined by repeating the last index of one and the
        // first of the next: the triangles between them have no area.
        std::int32_t offset = path.strokeVertexOffset + delta;
        if (!first) {
            m_indices.append(m_indices.back());
            m_indices.append(GLushort(offset));
            count += 2;
        }
        for (std::int32_t i = 0; i < path.strokeVertexCount; ++i)
            m_indices.append(GLushort(offset + i));
        count += path.strokeVertexCount;
        first = false;
    }
    call.stripIndexCount = count;
}

void PainterGLBackend::finishCall(PainterCall& call)
{
    call.finished = true;
    // The call keeps the base of the calls before it while its last vertex is still within
    // 16 bits of it; otherwise its own first vertex becomes the base. A call never holds
    // more than maxCallVertices, so its indices always fit.
    if (call.vertexOffset < m_indexBase
        || std::size_t(call.vertexOffset - m_indexBase) + std::size_t(call.vertexCount) > maxCallVertices + 1)
        m_indexBase = call.vertexOffset;
    call.indexBase = m_indexBase;
    std::int32_t delta = call.vertexOffset - call.indexBase;
    call.triangleOffset += delta;
    if (call.type == PainterCallType::Fill || call.type == PainterCallType::ConvexFill
        || call.type == PainterCallType::SetClip) {
        std::int32_t fillIndices = 0;
        for (std::int32_t p = 0; p < call.pathCount; ++p) {
            PainterCallPath& path = m_paths[std::size_t(call.firstPath + p)];
            path.fillIndexOffset = std::int32_t(m_indices.size());
            std::int32_t offset = path.fillVertexOffset + delta;
            for (std::int32_t i = 1; i + 1 < path.fillVertexCount; ++i) {
                m_indices.append(GLushort(offset));
                m_indices.append(GLushort(offset + i));
                m_indices.append(GLushort(offset + i + 1));
                fillIndices += 3;
            }
        }
        call.fillIndexCount = fillIndices;
    }
    if (call.type == PainterCallType::Fill || call.type == PainterCallType::ConvexFill) {
        appendStrip(call);
        // The cover quad over the bounds (room for it was reserved with the call).
        float x0 = m_boundsMinX, y0 = m_boundsMinY, x1 = m_boundsMaxX, y1 = m_boundsMaxY;
        PainterVertex quad[6] = {{x0, y1, 0.5f, 1}, {x1, y1, 0.5f, 1}, {x1, y0, 0.5f, 1},
                                 {x0, y1, 0.5f, 1}, {x1, y0, 0.5f, 1}, {x0, y0, 0.5f, 1}};
        call.triangleOffset = std::int32_t(m_vertices.size()) - call.indexBase;
        call.triangleCount = 6;
        std::memcpy(m_vertices.data() + m_vertices.size(), quad, sizeof(quad));
        m_vertices.resize(m_vertices.size() + 6);
        call.vertexCount += 6;
    } else if (call.type == PainterCallType::Stroke) {
        appendStrip(call);
    } else if (call.type == PainterCallType::Image) {
        // Each quad's corners in strip order, as two triangles.
        call.firstIndex = std::int32_t(m_indices.size());
        for (std::int32_t quad = 0; quad + 4 <= call.vertexCount; quad += 4) {
            std::int32_t first = delta + quad;
            for (std::int32_t corner : {2, 1, 0, 1, 2, 3})
                m_indices.append(GLushort(first + corner));
        }
        call.fillIndexCount = std::int32_t(m_indices.size()) - call.firstIndex;
    }
}

bool PainterGLBackend::ensureClipLayer()
{
    std::int32_t width = std::int32_t(m_viewWidth);
    std::int32_t height = std::int32_t(m_viewHeight);
    if (width <= 0 || height <= 0)
        return false;
    if (!m_hasClipLayer) {
        m_clipLayer.framebuffer = GL::genFramebuffer();
        m_clipLayer.texture = GL::genTexture();
        GL::activeTexture(GL_TEXTURE0);
        bindTextureOutsideFlush(m_clipLayer.texture);
        GL::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        GL::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        GL::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        GL::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        GL::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
        m_hasClipLayer = true;
        m_clipLayer.width = -1;
    }
    if (m_clipLayer.width != width || m_clipLayer.height != height) {
        bindTextureOutsideFlush(m_clipLayer.texture);
        GL::texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        GL::bindFramebuffer(GL_FRAMEBUFFER, m_clipLayer.framebuffer);
        GL::framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_clipLayer.texture, 0);
        GL::framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_stencilRenderbuffer);
        m_clipLayer.width = width;
        m_clipLayer.height = height;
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
    if (m_attribBase == call.indexBase)
        return;
    m_attribBase = call.indexBase;
    std::uintptr_t base = std::uintptr_t(call.indexBase) * sizeof(PainterVertex);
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

void PainterGLBackend::drawFillCall(const PainterCall& call)
{
    const PainterCallPath& first = m_paths[std::size_t(call.firstPath)];
    GL::enable(GL_STENCIL_TEST);
    setStencilMask(0xFF);
    setStencilFunc(GL_ALWAYS, 0, 0xFF);
    GL::colorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    setUniforms(call.uniformOffset, 0);
    checkError("fill simple");
    // Winding counts in the stencil: front faces add, back faces take away.
    GL::stencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
    GL::stencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
    GL::disable(GL_CULL_FACE);
    if (call.fillIndexCount > 0)
        GL::drawElements(GL_TRIANGLES, call.fillIndexCount, GL_UNSIGNED_SHORT, indexOffset(first.fillIndexOffset));
    GL::enable(GL_CULL_FACE);
    GL::colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    setUniforms(call.uniformOffset + 1, call.image);
    checkError("fill fill");
    if ((m_flags & PainterAntialias) && call.stripIndexCount > 0) {
        setStencilFunc(GL_EQUAL, 0, 0xFF);
        GL::stencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        GL::drawElements(GL_TRIANGLE_STRIP, call.stripIndexCount, GL_UNSIGNED_SHORT,
                         indexOffset(first.stripIndexOffset));
    }
    setStencilFunc(GL_NOTEQUAL, 0, 0xFF);
    GL::stencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
    GL::drawArrays(GL_TRIANGLES, call.triangleOffset, call.triangleCount);
    GL::disable(GL_STENCIL_TEST);
}

void PainterGLBackend::drawConvexFillCall(const PainterCall& call)
{
    const PainterCallPath& first = m_paths[std::size_t(call.firstPath)];
    setUniforms(call.uniformOffset, call.image);
    checkError("convex fill");
    // An opaque plain colour drawn over what is there replaces it: its inside (whose edge
    // fade is 1) gives the same pixels without blending, and a software rasteriser then
    // neither reads the pixels under it nor keeps what was drawn before on tiles it covers.
    const PainterUniforms& block = uniformBlock(call.uniformOffset);
    PainterBlendFactors factors = blendFactors(call.blend);
    if (factors == sourceOverFactors && block.alpha() == 1 && programKind(block) == ProgramKind::PlainColour)
        setBlendOff();
    else
        setBlend(factors);
    if (call.fillIndexCount > 0)
        GL::drawElements(GL_TRIANGLES, call.fillIndexCount, GL_UNSIGNED_SHORT, indexOffset(first.fillIndexOffset));
    if ((m_flags & PainterAntialias) && call.stripIndexCount > 0) {
        setBlend(factors);
        GL::drawElements(GL_TRIANGLE_STRIP, call.stripIndexCount, GL_UNSIGNED_SHORT,
                         indexOffset(first.stripIndexOffset));
    }
}

void PainterGLBackend::drawStrokeCall(const PainterCall& call)
{
    const PainterCallPath& first = m_paths[std::size_t(call.firstPath)];
    const void* strip = indexOffset(first.stripIndexOffset);
    if (!(m_flags & PainterStencilStrokes)) {
        setUniforms(call.uniformOffset, call.image);
        checkError("stroke fill");
        GL::drawElements(GL_TRIANGLE_STRIP, call.stripIndexCount, GL_UNSIGNED_SHORT, strip);
        return;
    }
    // Each pixel of the stroke is drawn once, even where the strip overlaps itself:
    // first the solid inside, then the antialiased edge where nothing was drawn, then
    // the stencil is cleared.
    GL::enable(GL_STENCIL_TEST);
    setStencilMask(0xFF);
    setStencilFunc(GL_EQUAL, 0, 0xFF);
    GL::stencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    setUniforms(call.uniformOffset + 1, call.image);
    checkError("stroke fill 0");
    GL::drawElements(GL_TRIANGLE_STRIP, call.stripIndexCount, GL_UNSIGNED_SHORT, strip);
    setUniforms(call.uniformOffset, call.image);
    setStencilFunc(GL_EQUAL, 0, 0xFF);
    GL::stencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    GL::drawElements(GL_TRIANGLE_STRIP, call.stripIndexCount, GL_UNSIGNED_SHORT, strip);
    GL::colorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    setStencilFunc(GL_ALWAYS, 0, 0xFF);
    GL::stencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
    checkError("stroke fill 1");
    GL::drawElements(GL_TRIANGLE_STRIP, call.stripIndexCount, GL_UNSIGNED_SHORT, strip);
    GL::colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    GL::disable(GL_STENCIL_TEST);
}

void PainterGLBackend::drawTrianglesCall(const PainterCall& call)
{
    setUniforms(call.uniformOffset, call.image);
    checkError("triangles fill");
    GL::drawArrays(GL_TRIANGLES, call.triangleOffset, call.triangleCount);
}

void PainterGLBackend::drawTextCall(PainterCall& call)
{
    PainterQueuedCommand& command = m_drawCommands[std::size_t(call.image)];
    if (!command.text)
        return;
    setUniforms(call.uniformOffset, 0);
    checkError("textCmd");
    command.text->execute(std::int32_t(m_viewWidth), std::int32_t(m_viewHeight), m_flipFlag != 0);
    command.text.reset();
    // The command binds its own texture.
    m_boundTexture = unknownTexture;
}

void PainterGLBackend::drawImageCall(PainterCall& call)
{
    PainterQueuedImage& image = m_drawCommands[std::size_t(call.image)].image;
    if (image.texture < 0 && !image.source)
        return;
    setUniforms(call.uniformOffset, 0);
    checkError("imageCmd");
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
    if (owned) {
        if (m_boundTexture == texture)
            bindTexture(0);
        GL::deleteTexture(texture);
    }
    image = PainterQueuedImage();
    GL::enable(GL_CULL_FACE);
}

void PainterGLBackend::openLayer(const PainterCall& call)
{
    // What an enclosing layer holds so far goes onto the target first.
    compositeClipLayer();
    try {
        m_clipStack.push_back(call);
    } catch (const std::bad_alloc&) {
        return;
    }
    m_clipLayer.active = true;
    bindClipLayer();
}

void PainterGLBackend::bindClipLayer()
{
    GL::bindFramebuffer(GL_FRAMEBUFFER, m_clipLayer.framebuffer);
    GL::clearColor(0, 0, 0, 0);
    setStencilMask(0xFF);
    GL::clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void PainterGLBackend::stencilClipPath(const PainterCall& clip)
{
    bindBuffers(clip);
    GL::enable(GL_STENCIL_TEST);
    setStencilMask(0xFF);
    GL::clear(GL_STENCIL_BUFFER_BIT);
    setStencilFunc(GL_ALWAYS, 0, 0xFF);
    GL::colorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    setUniforms(clip.uniformOffset, 0);
    GL::stencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
    GL::stencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
    GL::disable(GL_CULL_FACE);
    if (clip.fillIndexCount > 0) {
        const PainterCallPath& first = m_paths[std::size_t(clip.firstPath)];
        GL::drawElements(GL_TRIANGLES, clip.fillIndexCount, GL_UNSIGNED_SHORT, indexOffset(first.fillIndexOffset));
    }
    GL::enable(GL_CULL_FACE);
    GL::colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    setStencilFunc(GL_NOTEQUAL, 0, 0xFF);
    GL::stencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
}

void PainterGLBackend::compositeClipLayer()
{
    if (!m_clipLayer.active || !m_clipLayer.hasContent || m_clipStack.empty()
        || m_clipStack.back().type != PainterCallType::SetClip)
        return;
    const PainterCall& top = m_clipStack.back();
    GL::bindFramebuffer(GL_FRAMEBUFFER, m_targetFramebuffer);
    stencilClipPath(top);
    // The layer's quad is counted from the first vertex of the frame.
    PainterCall whole;
    bindBuffers(whole);
    // The layer holds what was drawn since the clip, each draw already blended with its
    // own operation; it goes onto the canvas over what is there.
    setBlend(sourceOverFactors);
    applyUniformBlock(top.uniformOffset + 1);
    GL::disable(GL_CULL_FACE);
    bindTexture(m_clipLayer.texture);
    checkError("clip");
    GL::drawArrays(GL_TRIANGLES, m_clipLayer.blitVertexOffset, 6);
    GL::disable(GL_STENCIL_TEST);
    m_clipLayer.hasContent = false;
}

void PainterGLBackend::compositeSourceLayer(const PainterCall& call)
{
    // The stack holds the layer's own entry on top; a clip under it bounds the operation.
    const PainterCall* clip = nullptr;
    if (m_clipStack.size() >= 2 && m_clipStack[m_clipStack.size() - 2].type == PainterCallType::SetClip)
        clip = &m_clipStack[m_clipStack.size() - 2];
    GL::bindFramebuffer(GL_FRAMEBUFFER, m_targetFramebuffer);
    if (clip)
        stencilClipPath(*clip);
    // The whole layer, transparent wherever the draw left nothing, over the whole view: the
    // operation clears the destination there, as the browser's does.
    PainterCall whole;
    bindBuffers(whole);
    setBlend(blendFactors(call.blend));
    applyUniformBlock(call.uniformOffset);
    GL::disable(GL_CULL_FACE);
    bindTexture(m_clipLayer.texture);
    checkError("composite layer");
    GL::drawArrays(GL_TRIANGLES, m_clipLayer.blitVertexOffset, 6);
    GL::enable(GL_CULL_FACE);
    if (clip)
        GL::disable(GL_STENCIL_TEST);
    m_clipLayer.hasContent = false;
}

PainterFrameView PainterGLBackend::frameView(std::int32_t viewWidth, std::int32_t viewHeight) const
{
    PainterFrameView frame;
    frame.calls = {m_calls.data(), m_calls.size()};
    frame.paths = {m_paths.data(), m_paths.size()};
    frame.vertices = {m_vertices.data(), m_vertices.size()};
    frame.vertexAlphas = {m_vertexAlphas.data(), m_vertexAlphas.size()};
    frame.uniforms = {m_uniforms.data(), m_uniforms.size()};
    frame.commands = m_drawCommands;
    frame.viewWidth = viewWidth;
    frame.viewHeight = viewHeight;
    return frame;
}

bool PainterGLBackend::paintFrameInMemory(int flip)
{
    // Only a target whose rows run as the view's, and whose colour is a texture to upload to.
    if (flip || m_flipFlag || m_targetFramebuffer == 0)
        return false;
    // Only a view of whole pixels.
    std::int32_t width = std::int32_t(std::lround(m_viewWidth)), height = std::int32_t(std::lround(m_viewHeight));
    if (!(std::fabs(m_viewWidth - float(width)) <= 1e-3f && std::fabs(m_viewHeight - float(height)) <= 1e-3f))
        return false;
    MemoryFrame frame(frameView(width, height));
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
        m_surface.resize(0, 0);
        if (!m_surfaceMemory.resize(std::uint64_t(width) * std::uint64_t(height) * 4)
            || !m_surface.resize(width, height)) {
            m_surfaceMemory.reset();
            return false;
        }
    }
    if (!plan.coversView) {
        GL::pixelStorei(GL_PACK_ALIGNMENT, 4);
        GL::readPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, m_surface.row(0));
    }
    frame.paint(m_surface);
    std::int32_t top = 0, bottom = 0;
    m_surface.takeDirtyRows(top, bottom);
    if (bottom > top) {
        GL::pixelStorei(GL_UNPACK_ALIGNMENT, 4);
        GL::bindTexture(GL_TEXTURE_2D, GLuint(colourTexture));
        GL::texSubImage2D(GL_TEXTURE_2D, 0, 0, top, width, bottom - top, GL_RGBA, GL_UNSIGNED_BYTE, m_surface.row(top));
        GL::bindTexture(GL_TEXTURE_2D, 0);
        m_boundTexture = 0;
    }
    checkError("memory frame");
    return true;
}

void PainterGLBackend::flushFrame(int flip)
{
    finishLastCall();
    if (!m_calls.empty() && !paintFrameInMemory(flip))
        drawFrame(flip);
    resetFrame();
}

void PainterGLBackend::drawFrame(int flip)
{
    GL::useProgram(m_program);
    m_currentProgram = m_program;
    m_flushFlip = flip;
    m_general.flushUniforms = false;
    for (ShaderProgram& variant : m_typePrograms)
        variant.flushUniforms = true;
    GL::enable(GL_CULL_FACE);
    GL::cullFace(GL_BACK);
    GL::frontFace(flip ? (m_frontFace ^ 1u) : m_frontFace);
    GL::enable(GL_BLEND);
    GL::disable(GL_DEPTH_TEST);
    GL::disable(GL_SCISSOR_TEST);
    GL::colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    GL::stencilMask(0xFFFFFFFF);
    GL::stencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    GL::stencilFunc(GL_ALWAYS, 0, 0xFFFFFFFF);
    GL::activeTexture(GL_TEXTURE0);
    GL::bindTexture(GL_TEXTURE_2D, 0);
    m_boundTexture = 0;
    m_stencilWriteMask = 0xFFFFFFFF;
    m_stencilFunc = GL_ALWAYS;
    m_stencilRef = 0;
    m_stencilFuncMask = 0xFFFFFFFF;
    m_blend = {unknownBlend, unknownBlend, unknownBlend, unknownBlend};
    m_blendEnabled = true;

    if (!m_vertexAlphas.empty()) {
        GL::bindBuffer(GL_ARRAY_BUFFER, m_alphaBuffer);
        GL::bufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_vertexAlphas.size() * sizeof(float)), m_vertexAlphas.data(),
                       GL_STREAM_DRAW);
    }
    // Draws other than image quads take the attribute's constant, whatever others on this
    // context left there.
    GL::disableVertexAttribArray(vertexAlphaAttribute);
    GL::vertexAttrib1f(vertexAlphaAttribute, 1.0f);
    GL::bindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    GL::bufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_vertices.size() * sizeof(PainterVertex)), m_vertices.data(),
                   GL_STREAM_DRAW);
    GL::enableVertexAttribArray(0);
    GL::enableVertexAttribArray(1);
    GL::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    GL::bufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m_indices.size() * sizeof(GLushort)), m_indices.data(),
                   GL_STREAM_DRAW);
    m_buffersBound = true;
    m_attribBase = -1;
    GL::uniform1i(m_texLocation, 0);
    GLfloat viewSize[2] = {m_viewWidth, m_viewHeight};
    GL::uniform2fv(m_viewSizeLocation, 1, viewSize);
    GL::uniform1i(m_flipYLocation, flip);

    for (std::size_t i = 0; i < m_calls.size(); ++i) {
        PainterCall& call = m_calls[i];
        // A convex fill chooses its own blending.
        const bool layerCall = call.type == PainterCallType::BeginSourceLayer
            || call.type == PainterCallType::EndSourceLayer;
        if (call.type != PainterCallType::ResetClip && call.type != PainterCallType::ConvexFill && !layerCall)
            setBlend(blendFactors(call.blend));
        if (call.type == PainterCallType::Text)
            unbindBuffers();
        else if (call.type != PainterCallType::ResetClip && !layerCall)
            bindBuffers(call);
        bool draws = true;
        switch (call.type) {
        case PainterCallType::Fill:
            drawFillCall(call);
            break;
        case PainterCallType::ConvexFill:
            drawConvexFillCall(call);
            break;
        case PainterCallType::Stroke:
            drawStrokeCall(call);
            break;
        case PainterCallType::Triangles:
            drawTrianglesCall(call);
            break;
        case PainterCallType::SetClip:
            draws = false;
            openLayer(call);
            break;
        case PainterCallType::ResetClip:
            draws = false;
            compositeClipLayer();
            if (!m_clipStack.empty())
                m_clipStack.pop_back();
            if (m_clipStack.empty()) {
                m_clipLayer.active = false;
                GL::bindFramebuffer(GL_FRAMEBUFFER, m_targetFramebuffer);
            } else {
                bindClipLayer();
            }
            break;
        case PainterCallType::BeginSourceLayer:
            draws = false;
            openLayer(call);
            break;
        case PainterCallType::EndSourceLayer:
            draws = false;
            if (m_clipStack.empty() || m_clipStack.back().type != PainterCallType::BeginSourceLayer)
                break;
            compositeSourceLayer(call);
            m_clipStack.pop_back();
            if (m_clipStack.empty()) {
                m_clipLayer.active = false;
                GL::bindFramebuffer(GL_FRAMEBUFFER, m_targetFramebuffer);
            } else {
                bindClipLayer();
            }
            break;
        case PainterCallType::Text:
            drawTextCall(call);
            break;
        case PainterCallType::Image:
            drawImageCall(call);
            break;
        default:
            draws = false;
            break;
        }
        if (draws && m_clipLayer.active)
            m_clipLayer.hasContent = true;
    }
    compositeClipLayer();
    if (m_clipLayer.active)
        GL::bindFramebuffer(GL_FRAMEBUFFER, m_targetFramebuffer);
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
    m_calls.clear();
    m_paths.clear();
    m_vertices.clear();
    m_vertexAlphas.clear();
    m_indices.clear();
    m_uniforms.clear();
    m_clipStack.clear();
    // Commands never drawn (a cancelled frame) still release what they hold.
    for (PainterQueuedCommand& command : m_drawCommands) {
        if (command.image.texture >= 0)
            GL::deleteTexture(GLuint(command.image.texture));
    }
    m_drawCommands.clear();
    m_clipLayer.active = false;
    m_clipLayer.hasContent = false;
    m_clipLayer.blitVertexOffset = -1;
    m_buffersBound = false;
    m_indexBase = 0;
    m_attribBase = -1;
}

} // namespace ostrel
