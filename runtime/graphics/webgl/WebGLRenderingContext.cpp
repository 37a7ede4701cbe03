#include "runtime/graphics/webgl/WebGLRenderingContext.h"

#include "runtime/core/DisplayMetrics.h"
#include "runtime/core/Log.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GlStateShadow.h"
#include "runtime/graphics/gl/GraphicsMemory.h"
#include "runtime/graphics/image/ImageDecoder.h"
#include "runtime/graphics/image/ImageEncoder.h"
#include "runtime/graphics/webgl/ImageCache.h"
#include "runtime/script/ScriptClass.h"
#include "runtime/web/dom/HTMLCanvasElement.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace ostrel {

namespace {

// Values WebGL adds to GLES2's query names.
constexpr GLenum kUnpackFlipY = 0x9240;

// A read of a canvas's pixels takes its drawing buffer whatever framebuffer script has bound,
// as a browser's does; the binding is put back with a straight call, the record untouched.
class DrawingBufferBinding {
public:
    explicit DrawingBufferBinding(GLuint drawingBuffer)
        : m_drawingBuffer(drawingBuffer)
    {
        GlStateShadow* shadow = GlStateShadow::current();
        m_bound = shadow ? shadow->boundFramebuffer() : drawingBuffer;
        if (m_bound != m_drawingBuffer)
            glBindFramebuffer(GL_FRAMEBUFFER, m_drawingBuffer);
    }
    ~DrawingBufferBinding()
    {
        if (m_bound != m_drawingBuffer)
            glBindFramebuffer(GL_FRAMEBUFFER, m_bound);
    }
    DrawingBufferBinding(const DrawingBufferBinding&) = delete;
    DrawingBufferBinding& operator=(const DrawingBufferBinding&) = delete;

private:
    GLuint m_drawingBuffer;
    GLuint m_bound;
};
constexpr GLenum kUnpackPremultiplyAlpha = 0x9241;
constexpr GLenum kUnpackColorspaceConversion = 0x9243;

// What a context reports as MAX_TEXTURE_IMAGE_UNITS: the least WebGL 1 allows, or the driver's
// count when lower. Engines size their batch shaders by it (one texture lookup behind one branch
// per unit in every fragment), and the software rasteriser pays for every branch on every pixel:
// a sprite page of 1,000 sprites costs about 300 ms a frame with the driver's 32 units, 165 ms
// with 16 and 90 ms with 8, and its first draw compiles a shader three times smaller. GL itself
// still takes every unit the driver has.
constexpr GLint kReportedTextureImageUnits = 8;

enum class Answer { Unsigned, Signed, Float, Boolean };

struct QueryRow {
    GLenum pname;
    Answer answer;
};

constexpr std::array<QueryRow, 60> kScalarQueries {{
    {GL_CULL_FACE, Answer::Boolean},
    {GL_DEPTH_TEST, Answer::Boolean},
    {GL_DEPTH_WRITEMASK, Answer::Boolean},
    {GL_STENCIL_TEST, Answer::Boolean},
    {GL_DITHER, Answer::Boolean},
    {GL_BLEND, Answer::Boolean},
    {GL_SCISSOR_TEST, Answer::Boolean},
    {GL_POLYGON_OFFSET_FILL, Answer::Boolean},
    {GL_SAMPLE_COVERAGE_INVERT, Answer::Boolean},
    {GL_LINE_WIDTH, Answer::Float},
    {GL_DEPTH_CLEAR_VALUE, Answer::Float},
    {GL_POLYGON_OFFSET_UNITS, Answer::Float},
    {GL_POLYGON_OFFSET_FACTOR, Answer::Float},
    {GL_SAMPLE_COVERAGE_VALUE, Answer::Float},
    {GL_CULL_FACE_MODE, Answer::Unsigned},
    {GL_FRONT_FACE, Answer::Unsigned},
    {GL_DEPTH_FUNC, Answer::Unsigned},
    {GL_STENCIL_FUNC, Answer::Unsigned},
    {GL_STENCIL_VALUE_MASK, Answer::Unsigned},
    {GL_STENCIL_FAIL, Answer::Unsigned},
    {GL_STENCIL_PASS_DEPTH_FAIL, Answer::Unsigned},
    {GL_STENCIL_PASS_DEPTH_PASS, Answer::Unsigned},
    {GL_STENCIL_WRITEMASK, Answer::Unsigned},
    {GL_BLEND_EQUATION_RGB, Answer::Unsigned},
    {GL_BLEND_EQUATION_ALPHA, Answer::Unsigned},
    {GL_BLEND_DST_RGB, Answer::Unsigned},
    {GL_BLEND_SRC_RGB, Answer::Unsigned},
    {GL_BLEND_DST_ALPHA, Answer::Unsigned},
    {GL_BLEND_SRC_ALPHA, Answer::Unsigned},
    {GL_GENERATE_MIPMAP_HINT, Answer::Unsigned},
    {GL_ACTIVE_TEXTURE, Answer::Unsigned},
    {GL_STENCIL_BACK_FUNC, Answer::Unsigned},
    {GL_STENCIL_BACK_FAIL, Answer::Unsigned},
    {GL_STENCIL_BACK_PASS_DEPTH_FAIL, Answer::Unsigned},
    {GL_STENCIL_BACK_PASS_DEPTH_PASS, Answer::Unsigned},
    {GL_STENCIL_BACK_VALUE_MASK, Answer::Unsigned},
    {GL_STENCIL_BACK_WRITEMASK, Answer::Unsigned},
    {GL_IMPLEMENTATION_COLOR_READ_TYPE, Answer::Unsigned},
    {GL_IMPLEMENTATION_COLOR_READ_FORMAT, Answer::Unsigned},
    {kUnpackColorspaceConversion, Answer::Unsigned},
    {GL_STENCIL_CLEAR_VALUE, Answer::Signed},
    {GL_STENCIL_REF, Answer::Signed},
    {GL_STENCIL_BACK_REF, Answer::Signed},
    {GL_UNPACK_ALIGNMENT, Answer::Signed},
    {GL_PACK_ALIGNMENT, Answer::Signed},
    {GL_SUBPIXEL_BITS, Answer::Signed},
    {GL_RED_BITS, Answer::Signed},
    {GL_GREEN_BITS, Answer::Signed},
    {GL_BLUE_BITS, Answer::Signed},
    {GL_ALPHA_BITS, Answer::Signed},
    {GL_DEPTH_BITS, Answer::Signed},
    {GL_STENCIL_BITS, Answer::Signed},
    {GL_SAMPLE_BUFFERS, Answer::Signed},
    {GL_SAMPLES, Answer::Signed},
    {GL_MAX_RENDERBUFFER_SIZE, Answer::Signed},
    {GL_MAX_CUBE_MAP_TEXTURE_SIZE, Answer::Signed},
    {GL_MAX_VERTEX_ATTRIBS, Answer::Signed},
    {GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, Answer::Signed},
    {GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, Answer::Signed},
    {GL_MAX_VERTEX_UNIFORM_VECTORS, Answer::Signed},
}};

constexpr std::array<GLenum, 2> kMoreSignedQueries {GL_MAX_VARYING_VECTORS, GL_MAX_FRAGMENT_UNIFORM_VECTORS};

const char* glErrorName(GLenum error)
{
    switch (error) {
    case GL_INVALID_ENUM:
        return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
        return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
        return "GL_INVALID_OPERATION";
    default:
        return "GL_NO_ERROR";
    }
}

Variant glString(GLenum name)
{
    const GLubyte* text = GlStateShadow::getString(name);
    return Variant::fromCString(reinterpret_cast<const char*>(text));
}

template<std::size_t N>
Variant intsOf(GLenum pname)
{
    std::array<GLint, N> values {};
    GlStateShadow::getIntegerv(pname, values.data());
    return Variant::fromBuffer(Variant::Int32Buffer, values.data(), N);
}

template<std::size_t N>
Variant floatsOf(GLenum pname)
{
    std::array<GLfloat, N> values {};
    glGetFloatv(pname, values.data());
    return Variant::fromBuffer(Variant::Float32Buffer, values.data(), N);
}

} // namespace

ObjectRef<WebGLRenderingContext> WebGLRenderingContext::create(HTMLCanvasElement* canvas, std::int32_t attributes,
                                                               const WebGLEnvironment& environment,
                                                               NativeContext* engine)
{
    ObjectRef<WebGLRenderingContext> context(new WebGLRenderingContext(canvas, attributes, environment, engine));
    if (!canvas) {
        context->setupDrawingBuffer(environment.offScreenOnly ? nullptr : environment.screen);
        return context;
    }
    if (canvas->isMain())
        context->setupDrawingBuffer(nullptr);
    context->resize(canvas->width(), canvas->height());
    // In mini-game mode every context is shown by drawToDrawingBuffer, the main canvas's too.
    if (canvas->isMain() && !environment.offScreenOnly)
        context->drawToDrawingBuffer();
    return context;
}

WebGLRenderingContext::WebGLRenderingContext(HTMLCanvasElement* canvas, std::int32_t attributes,
                                             const WebGLEnvironment& environment, NativeContext* engine)
    : CanvasContext(canvas, KindWebGL, engine)
    , m_environment(environment)
    , m_attributes(attributes)
{
}

WebGLRenderingContext::~WebGLRenderingContext()
{
    GLContext* screen = m_environment.screen;
    if (screen && screen->renderContext() == this) {
        // Presenting our colour texture after we are gone would show a deleted texture.
        if (m_colorTexture)
            screen->forgetDrawingBufferSource(m_colorTexture->glName());
        screen->setRenderContext(nullptr);
    }
    if (m_glContext && m_glContext != screen && m_glContext->renderContext() == this)
        m_glContext->setRenderContext(nullptr);
    if (m_glContext)
        m_glContext->makeCurrent();
    m_colorTexture.reset();
    m_arrayBuffer.reset();
    m_elementArrayBuffer.reset();
    // The attribute records may hold a buffer's last reference: it must go while our GL
    // context is current, before a child one is destroyed and its names are given out again.
    m_attributeBuffers.clear();
    m_framebuffer.reset();
    m_renderbuffer.reset();
    m_program.reset();
    // The screen GL context only lent itself; a child one goes with us.
    m_ownedGLContext.reset();
    m_glContext = nullptr;
}

void WebGLRenderingContext::createScriptObject(JSContextRef ctx)
{
    wrapNativeObject(ctx, scriptClass(), this);
}

// Every call from script checks its this object here: the bound object's class answers it
// without an engine call (script objects of the class are only ever bound to a context).
WebGLRenderingContext* webGLContextOf(JSContextRef, JSValueRef value)
{
    return boundObjectAs<WebGLRenderingContext>(value);
}

bool WebGLRenderingContext::onScreen() const
{
    return m_glContext && m_glContext == m_environment.screen;
}

GLRect WebGLRenderingContext::viewportRect() const
{
    const CanvasRect& r = CanvasContext::viewport();
    return {r.x, r.y, r.width, r.height};
}

GLRect WebGLRenderingContext::scissorRect() const
{
    const CanvasRect& r = CanvasContext::scissor();
    return {r.x, r.y, r.width, r.height};
}

std::uint32_t WebGLRenderingContext::textureId() const
{
    return m_colorTexture ? m_colorTexture->glName() : 0;
}

void WebGLRenderingContext::setupDrawingBuffer(GLContext* context)
{
    GLContext* screen = m_environment.screen;
    if (!context) {
        if (!screen)
            return;
        // A canvas draws at its own size and in its own pixels; the screen maps it once, when
        // it presents the colour texture.
        if (!canvas() && !m_environment.offScreenOnly && !screen->renderContext()) {
            context = screen;
        } else {
            // The GL context takes the buffer attributes only; keeping the buffer is ours.
            m_ownedGLContext = std::make_unique<GLContext>(screen, m_attributes & ~PreserveDrawingBuffer);
            context = m_ownedGLContext.get();
        }
    }
    // A context that moves onto the screen no longer needs the child it drew on.
    if (context == screen && m_ownedGLContext && m_glContext == m_ownedGLContext.get()) {
        m_colorTexture.reset();
        m_glContext = nullptr;
        m_ownedGLContext.reset();
    }
    context->setRenderContext(this);
    m_glContext = context;

    makeCurrent();
    GlStateShadow::getIntegerv(GL_MAX_VIEWPORT_DIMS, m_maxViewportDims);
    // GL_MAX_TEXTURE_SIZE as the GL context read it when it was made.
    m_maxTextureSize = context->maxTextureSize();
    m_drawingBufferFramebuffer = context->getDefaultFramebuffer();
    m_premultiply = false;
    m_clearDepth = 1.0f;
    m_clearStencil = 0;
    m_depthMask = true;
    // As in a browser: the canvas's own size (the screen's for the canvas-less context),
    // whatever the canvas's size on the screen.
    CanvasRect v = CanvasContext::viewport();
    CanvasRect s = CanvasContext::scissor();
    v.width = s.width = canvas() ? canvas()->width() : DisplayMetrics::getScreenWidth();
    v.height = s.height = canvas() ? canvas()->height() : DisplayMetrics::getScreenHeight();
    setViewport(v);
    setScissor(s);
    context->makeCurrent();

    if (context != screen) {
        m_colorTexture = createTexture();
        bindTexture(GL_TEXTURE_2D, m_colorTexture.get());
        GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        context->setViewportSize(m_width, m_height);
        allocateColorTexture();
        context->resizeDepthStencilBuffer(m_width, m_height);
        context->applyViewportAndScissor(true);
    }
}

void WebGLRenderingContext::allocateColorTexture()
{
    bindTexture(GL_TEXTURE_2D, m_colorTexture.get());
    makeCurrent();
    texImage2DChecked(GL_TEXTURE_2D, 0, GL_RGBA, m_width, m_height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Attach on the drawing buffer's own framebuffer, whatever script left bound.
    GLuint bound = GlStateShadow::current() ? GlStateShadow::current()->framebuffer : 0;
    if (bound != m_drawingBufferFramebuffer)
        GlStateShadow::bindFramebuffer(GL_FRAMEBUFFER, m_drawingBufferFramebuffer);
    framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_colorTexture.get(), 0);
    if (bound != m_drawingBufferFramebuffer)
        GlStateShadow::bindFramebuffer(GL_FRAMEBUFFER, bound);
}

bool WebGLRenderingContext::makeRoomForSize(std::int32_t width, std::int32_t height)
{
    if (onScreen()
        || !GraphicsMemory::canvasSizeAllowed(width, height, m_glContext ? m_glContext->maxTextureSize() : 0))
        return true;
    // Asked by script, which holds the canvas, with nothing half drawn: a scene change drops a
    // level and sizes its canvas for the next one in one frame.
    const std::uint64_t wanted = 2 * GraphicsMemory::canvasBytes(width, height);
    const std::uint64_t held = 2 * GraphicsMemory::canvasBytes(m_width, m_height);
    if (wanted > held)
        GraphicsMemory::makeRoom(wanted - held);
    return true;
}

void WebGLRenderingContext::resize(std::int32_t width, std::int32_t height)
{
    if (width == m_width && height == m_height)
        return;
    if (m_glContext && (m_glContext->maxTextureSize() < width || m_glContext->maxTextureSize() < height)) {
        std::int32_t maximum = m_glContext->maxTextureSize();
        nativeLog(LogLevel::Warning, "CanvasResize(%d, %d) exceeds the limitted size(%d) of this device.", width,
                  height, maximum);
        width = std::min(width, maximum);
        height = std::min(height, maximum);
    }
    // Storage the budget cannot hold keeps the drawing buffer it has, as a browser gives a
    // drawing buffer smaller than the canvas: colour and depth/stencil both grow with it.
    // The storage may be made later, at the first draw: the size is checked either way.
    if (!onScreen()) {
        const std::uint64_t wanted = 2 * GraphicsMemory::canvasBytes(width, height);
        const std::uint64_t held = 2 * GraphicsMemory::canvasBytes(m_width, m_height);
        if (!GraphicsMemory::canvasSizeAllowed(width, height, m_glContext ? m_glContext->maxTextureSize() : 0)
            || (wanted > held && !GraphicsMemory::available(wanted - held))) {
            nativeLog(LogLevel::Warning,
                      "CanvasResize(%d, %d): over the graphics memory budget, the drawing buffer "
                      "stays %d x %d",
                      width, height, m_width, m_height);
            return;
        }
    }
    m_width = width;
    m_height = height;
    if (!m_glContext || onScreen())
        return;
    m_glContext->setViewportSize(width, height);
    allocateColorTexture();
    m_glContext->resizeDepthStencilBuffer(width, height);
    // A new size leaves the viewport where script put it, as a browser does.
    m_glContext->applyViewportAndScissor(true);
}

void WebGLRenderingContext::makeCurrent()
{
    if (!m_glContext)
        setupDrawingBuffer(nullptr);
    if (m_glContext)
        m_glContext->makeCurrent();
}

bool WebGLRenderingContext::drawsOnScreenFramebuffer() const
{
    GlStateShadow* shadow = GlStateShadow::current();
    return onScreen() && shadow && shadow->framebuffer == m_drawingBufferFramebuffer;
}

GLRect WebGLRenderingContext::readRectangle() const
{
    if (!onScreen())
        return {0, 0, m_width, m_height};
    return {static_cast<std::int32_t>(DisplayMetrics::getOffsetX()),
            static_cast<std::int32_t>(DisplayMetrics::getOffsetY()),
            static_cast<std::int32_t>(static_cast<float>(m_width) * DisplayMetrics::getScaleX()),
            static_cast<std::int32_t>(static_cast<float>(m_height) * DisplayMetrics::getScaleY())};
}

std::string WebGLRenderingContext::toDataURL()
{
    makeCurrent();
    GLRect r = readRectangle();
    if (r.width <= 0 || r.height <= 0 || m_width <= 0 || m_height <= 0) {
        // A browser answers an empty canvas so; an image of no pixels would pass for a picture.
        nativeLog(LogLevel::Error, "toDataURL: nothing to read of a %d x %d canvas (%d x %d on the drawing buffer)",
                  m_width, m_height, r.width, r.height);
        return "data:,";
    }
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height) * 4u);
    GlStateShadow::flush();
    {
        DrawingBufferBinding drawingBuffer(m_drawingBufferFramebuffer);
        GlStateShadow::readPixels(r.x, r.y, r.width, r.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    // GL reads bottom-up, from the screen and from an off-screen canvas's own buffer alike;
    // a browser's picture of any canvas starts with its top row.
    return encodePngDataURL(pixels.data(), r.width, r.height, true, m_width, m_height);
}

void WebGLRenderingContext::copyPixels(std::uint32_t texture, std::uint32_t target, bool sub, std::int32_t level,
                                       std::int32_t xOffset, std::int32_t yOffset)
{
    makeCurrent();
    GLenum bindingTarget = cubeMapTargetOf(target);
    GlStateShadow* shadow = GlStateShadow::current();
    GLuint previous = shadow ? GlStateShadow::boundTextureName(shadow->activeUnit, bindingTarget) : 0;
    GlStateShadow::bindTexture(bindingTarget, texture);
    // A canvas source gives its top row first, as an image does: GL's copy would start at the
    // bottom row, so the rows are read and turned over.
    std::vector<std::uint8_t> pixels = readCanvasPixels();
    if (!pixels.empty()) {
        if (sub)
            GlStateShadow::texSubImage2D(target, level, xOffset, yOffset, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE,
                                         pixels.data());
        else
            GlStateShadow::texImage2D(target, level, GL_RGBA, m_width, m_height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                                      pixels.data());
    }
    GlStateShadow::bindTexture(bindingTarget, previous);
}

std::vector<std::uint8_t> WebGLRenderingContext::readCanvasPixels()
{
    // The canvas's rectangle on the screen, scaled back to the canvas size, top row first:
    // the screen holds the canvas letterboxed and scaled.
    GLRect r = readRectangle();
    if (r.width <= 0 || r.height <= 0 || m_width <= 0 || m_height <= 0)
        return {};
    GlStateShadow* shadow = GlStateShadow::current();
    GLint pack = shadow ? shadow->packAlignment : 4;
    GLint unpack = shadow ? shadow->unpackAlignment : 4;
    if (pack > 4)
        GlStateShadow::pixelStorei(GL_PACK_ALIGNMENT, 4);
    if (unpack > 4)
        GlStateShadow::pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    std::size_t readBytes = static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height) * 4u;
    std::vector<std::uint8_t> screen(readBytes);
    {
        DrawingBufferBinding drawingBuffer(m_drawingBufferFramebuffer);
        GlStateShadow::readPixels(r.x, r.y, r.width, r.height, GL_RGBA, GL_UNSIGNED_BYTE, screen.data());
    }
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height) * 4u);
    for (std::int32_t y = 0; y < m_height; ++y) {
        // Row 0 of the result is the canvas's top row, the last row GL read.
        std::int64_t sy = r.height - 1 - (static_cast<std::int64_t>(y) * r.height) / m_height;
        for (std::int32_t x = 0; x < m_width; ++x) {
            std::int64_t sx = (static_cast<std::int64_t>(x) * r.width) / m_width;
            const std::uint8_t* from = &screen[static_cast<std::size_t>((sy * r.width + sx) * 4)];
            std::uint8_t* to = &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + x) * 4u];
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = from[3];
        }
    }
    if (unpack > 4)
        GlStateShadow::pixelStorei(GL_UNPACK_ALIGNMENT, unpack);
    if (pack > 4)
        GlStateShadow::pixelStorei(GL_PACK_ALIGNMENT, pack);
    return pixels;
}

void WebGLRenderingContext::copyToTexture(std::uint32_t texture, std::uint32_t target, std::int32_t level,
                                          std::uint32_t)
{
    // The copy is RGBA whatever was asked, as the 2D canvas's copy is.
    copyPixels(texture, target, false, level, 0, 0);
}

std::vector<std::uint8_t> WebGLRenderingContext::readUploadPixels(bool premultiplied, std::int32_t& width,
                                                                  std::int32_t& height)
{
    makeCurrent();
    std::vector<std::uint8_t> pixels = readCanvasPixels();
    width = pixels.empty() ? 0 : m_width;
    height = pixels.empty() ? 0 : m_height;
    // The drawing buffer holds colour multiplied by alpha, as a browser's does by default.
    if (!premultiplied)
        unpremultiplyAlpha(pixels.data(), pixels.size() / 4);
    return pixels;
}

void WebGLRenderingContext::copyToSubTexture(std::uint32_t texture, std::uint32_t target, std::int32_t level,
                                             std::int32_t xOffset, std::int32_t yOffset)
{
    copyPixels(texture, target, true, level, xOffset, yOffset);
}

ObjectRef<BoundObject> WebGLRenderingContext::getSharedTexture()
{
    makeCurrent();
    GLuint name = GlStateShadow::genTexture();
    ObjectRef<WebGLTexture> texture(new WebGLTexture(engine(), name));
    // A copy of the drawing buffer of its own: counted until the texture goes, not made past
    // the budget, even after freeing what the game dropped where script asked for the draw.
    const std::uint64_t bytes = GraphicsMemory::canvasBytes(m_width, m_height);
    if (!texture->reserveLevel(GL_TEXTURE_2D, 0, bytes)
        && !(GraphicsMemory::makeRoomInCall(bytes) && texture->reserveLevel(GL_TEXTURE_2D, 0, bytes))) {
        nativeLog(LogLevel::Warning,
                  "drawImage: a %d x %d WebGL canvas drawn needs a copy the graphics memory budget has no room for; "
                  "nothing drawn",
                  m_width, m_height);
        return {};
    }
    // The reclaim may have made another context current.
    makeCurrent();
    GlStateShadow::activeTexture(GL_TEXTURE0);
    GlStateShadow::bindTexture(GL_TEXTURE_2D, name);
    GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    GlStateShadow::bindTexture(GL_TEXTURE_2D, 0);
    copyToTexture(name, GL_TEXTURE_2D, 0, GL_RGBA);
    return texture;
}

void WebGLRenderingContext::drawToDrawingBuffer()
{
    GLContext* screen = m_environment.screen;
    if (!screen)
        return;
    if (!canvas() && !screen->renderContext()) {
        setupDrawingBuffer(screen);
        return;
    }
    if (screen->renderContext() == this)
        return;
    // Present our colour texture there, which needs our own drawing buffer first.
    if (!m_glContext)
        setupDrawingBuffer(nullptr);
    if (!m_colorTexture)
        return;
    screen->setRenderContext(this);
    screen->setDrawingBufferSource(m_colorTexture->glName(), false, m_width, m_height);
}

bool WebGLRenderingContext::presentedOnScreen() const
{
    GLContext* screen = m_environment.screen;
    return screen && !onScreen() && screen->renderContext() == this;
}

void WebGLRenderingContext::noteDrawingBufferDrawn()
{
    if (m_framebuffer || !m_glContext)
        return;
    if (onScreen())
        m_glContext->markFrameSubmitted();
    else
        m_drawnSincePresent = true;
}

void WebGLRenderingContext::commit()
{
    if (!m_drawnSincePresent || !presentedOnScreen() || !m_colorTexture)
        return;
    m_drawnSincePresent = false;
    m_environment.screen->setDrawingBufferSource(m_colorTexture->glName(), false, m_width, m_height);
}

void WebGLRenderingContext::presented()
{
    if ((m_attributes & PreserveDrawingBuffer) != 0 || !m_glContext || onScreen())
        return;
    clearDrawingBuffer();
}

void WebGLRenderingContext::clearDrawingBuffer()
{
    makeCurrent();
    GlStateShadow* shadow = GlStateShadow::current();
    if (!shadow)
        return;
    // Straight GL calls, each undone from the record, so script finds its state as it left it.
    GLuint bound = shadow->boundFramebuffer();
    bool scissor = shadow->enabled(GL_SCISSOR_TEST);
    if (bound != m_drawingBufferFramebuffer)
        glBindFramebuffer(GL_FRAMEBUFFER, m_drawingBufferFramebuffer);
    if (scissor)
        glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
    glClearColor(0, 0, 0, 0);
    glClearDepthf(1.0f);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    const auto& c = shadow->clearColorValue;
    glClearColor(c[0], c[1], c[2], c[3]);
    glClearDepthf(m_clearDepth);
    glClearStencil(m_clearStencil);
    const auto& m = shadow->colorWriteMask;
    glColorMask(m[0], m[1], m[2], m[3]);
    glDepthMask(m_depthMask ? GL_TRUE : GL_FALSE);
    glStencilMaskSeparate(GL_FRONT, shadow->stencilWriteMask[0]);
    glStencilMaskSeparate(GL_BACK, shadow->stencilWriteMask[1]);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    if (bound != m_drawingBufferFramebuffer)
        glBindFramebuffer(GL_FRAMEBUFFER, bound);
}

Variant WebGLRenderingContext::getParameter(GLenum pname)
{
    makeCurrent();
    GlStateShadow* shadow = GlStateShadow::current();
    switch (pname) {
    case GL_VERSION: {
        const GLubyte* version = GlStateShadow::getString(GL_VERSION);
        std::string text = "WebGL 1.0 (";
        text += version ? reinterpret_cast<const char*>(version) : "";
        text += ")";
        return Variant::fromStdString(text);
    }
    case GL_VENDOR:
    case GL_RENDERER:
    case GL_SHADING_LANGUAGE_VERSION:
        return glString(pname);
    case GL_MAX_TEXTURE_SIZE:
        return Variant::fromNumber(m_maxTextureSize);
    case GL_VIEWPORT:
    case GL_SCISSOR_BOX: {
        // What script set, in canvas pixels, whatever GL was given on the screen.
        const CanvasRect& r = pname == GL_VIEWPORT ? CanvasContext::viewport() : CanvasContext::scissor();
        std::array<GLint, 4> values {r.x, r.y, r.width, r.height};
        return Variant::fromBuffer(Variant::Int32Buffer, values.data(), 4);
    }
    case GL_MAX_VIEWPORT_DIMS:
        return intsOf<2>(pname);
    case GL_DEPTH_RANGE:
    case GL_ALIASED_POINT_SIZE_RANGE:
    case GL_ALIASED_LINE_WIDTH_RANGE:
        return floatsOf<2>(pname);
    case GL_COLOR_CLEAR_VALUE:
    case GL_BLEND_COLOR:
        return floatsOf<4>(pname);
    case GL_COLOR_WRITEMASK: {
        std::array<GLboolean, 4> values {};
        glGetBooleanv(pname, values.data());
        return Variant::fromBuffer(Variant::Uint8Buffer, values.data(), 4);
    }
    case GL_COMPRESSED_TEXTURE_FORMATS: {
        GLint count = 0;
        GlStateShadow::getIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
        std::vector<GLint> formats(static_cast<std::size_t>(std::max(count, 0)));
        if (!formats.empty())
            GlStateShadow::getIntegerv(pname, formats.data());
        return Variant::fromBuffer(Variant::Uint32Buffer, formats.data(), static_cast<std::uint32_t>(formats.size()));
    }
    case kUnpackFlipY:
        return Variant::fromBool(m_flipY);
    case kUnpackPremultiplyAlpha:
        return Variant::fromBool(m_premultiply);
    case GL_ARRAY_BUFFER_BINDING:
        return Variant::fromObject(m_arrayBuffer.get());
    case GL_ELEMENT_ARRAY_BUFFER_BINDING:
        return Variant::fromObject(m_elementArrayBuffer.get());
    case GL_CURRENT_PROGRAM:
        return Variant::fromObject(m_program.get());
    case GL_RENDERBUFFER_BINDING:
        return Variant::fromObject(m_renderbuffer.get());
    case GL_FRAMEBUFFER_BINDING:
        return Variant::fromObject(m_framebuffer.get());
    case GL_MAX_TEXTURE_IMAGE_UNITS: {
        GLint units = 0;
        GlStateShadow::getIntegerv(pname, &units);
        return Variant::fromNumber(std::min(units, kReportedTextureImageUnits));
    }
    case GL_TEXTURE_BINDING_2D:
    case GL_TEXTURE_BINDING_CUBE_MAP: {
        const TextureUnitBinding* unit = shadow ? shadow->unit(shadow->activeUnit) : nullptr;
        GLTextureObject* object = nullptr;
        if (unit)
            object = pname == GL_TEXTURE_BINDING_2D ? unit->object2D : unit->objectCubeMap;
        return Variant::fromObject(object);
    }
    default:
        break;
    }
    for (const QueryRow& row : kScalarQueries) {
        if (row.pname != pname)
            continue;
        switch (row.answer) {
        case Answer::Boolean: {
            GLboolean value = GL_FALSE;
            glGetBooleanv(pname, &value);
            return Variant::fromBool(value != GL_FALSE);
        }
        case Answer::Float: {
            GLfloat value = 0;
            glGetFloatv(pname, &value);
            return Variant::fromNumber(value);
        }
        case Answer::Unsigned: {
            GLint value = 0;
            GlStateShadow::getIntegerv(pname, &value);
            return Variant::fromNumber(static_cast<std::uint32_t>(value));
        }
        case Answer::Signed: {
            GLint value = 0;
            GlStateShadow::getIntegerv(pname, &value);
            return Variant::fromNumber(value);
        }
        }
    }
    for (GLenum signedName : kMoreSignedQueries) {
        if (signedName == pname) {
            GLint value = 0;
            GlStateShadow::getIntegerv(pname, &value);
            return Variant::fromNumber(value);
        }
    }
    return Variant::undefined();
}

ObjectRef<WebGLExtension> WebGLRenderingContext::getExtension(const std::string& name)
{
    makeCurrent();
    if (!m_extensionInfo)
        m_extensionInfo = ExtensionInfo::build();
    ObjectRef<WebGLExtension> extension = WebGLExtension::create(m_extensionInfo->extensionIdOf(name), this);
    if (!extension)
        nativeLog(LogLevel::Warning, "gl.getExtension(%s) not implemented!", name.c_str());
    return extension;
}

std::vector<std::string> WebGLRenderingContext::getSupportedExtensions()
{
    makeCurrent();
    if (!m_extensionInfo)
        m_extensionInfo = ExtensionInfo::build();
    return m_extensionInfo->supportedList();
}

void WebGLRenderingContext::addCompressedTextureFormat(std::uint32_t format)
{
    makeCurrent();
    if (std::find(m_compressedFormats.begin(), m_compressedFormats.end(), format) == m_compressedFormats.end())
        m_compressedFormats.push_back(format);
}

void WebGLRenderingContext::reportError(const char* call, GLenum error, const char* message)
{
    nativeLog(LogLevel::Error, "WebGL.%s: Error(%s): %s", call, glErrorName(error), message);
}

void WebGLRenderingContext::refuse(const char* call, GLenum error, const char* message)
{
    reportError(call, error, message);
    if (m_pendingError == GL_NO_ERROR)
        m_pendingError = error;
}

// ---- operations ----

ObjectRef<WebGLTexture> WebGLRenderingContext::createTexture()
{
    makeCurrent();
    return ObjectRef<WebGLTexture>(new WebGLTexture(engine(), m_environment.imageCache));
}

ObjectRef<WebGLBuffer> WebGLRenderingContext::createBuffer()
{
    makeCurrent();
    return ObjectRef<WebGLBuffer>(new WebGLBuffer(engine()));
}

ObjectRef<WebGLFramebuffer> WebGLRenderingContext::createFramebuffer()
{
    makeCurrent();
    return ObjectRef<WebGLFramebuffer>(new WebGLFramebuffer(engine()));
}

ObjectRef<WebGLRenderbuffer> WebGLRenderingContext::createRenderbuffer()
{
    makeCurrent();
    return ObjectRef<WebGLRenderbuffer>(new WebGLRenderbuffer(engine()));
}

ObjectRef<WebGLProgram> WebGLRenderingContext::createProgram()
{
    makeCurrent();
    return ObjectRef<WebGLProgram>(new WebGLProgram(engine()));
}

ObjectRef<WebGLShader> WebGLRenderingContext::createShader(GLenum type)
{
    makeCurrent();
    return ObjectRef<WebGLShader>(new WebGLShader(engine(), type));
}

void WebGLRenderingContext::bindTexture(GLenum target, WebGLTexture* texture)
{
    makeCurrent();
    if (texture && static_cast<std::int32_t>(texture->glName()) < 0) {
        refuse("bindTexture", GL_INVALID_VALUE, "texture id inValid");
        return;
    }
    // Binding again what the unit holds changes nothing in GL, but the driver sees a new binding:
    // with objects shared between contexts it revalidates the fragment state, and the software
    // rasteriser then stores a fresh copy of that state (tens of KB) for the next draw.
    if (!GlStateShadow::holdsTexture(target, texture)) {
        GlStateShadow::recordTextureObject(target, texture);
        GlStateShadow::bindTexture(target, texture ? texture->glName() : 0);
    }
    if (m_environment.imageCache)
        m_environment.imageCache->setBoundTexture(texture);
}

void WebGLRenderingContext::bindFramebuffer(GLenum target, WebGLFramebuffer* framebuffer)
{
    if (target != GL_FRAMEBUFFER)
        return;
    makeCurrent();
    GlStateShadow::bindFramebuffer(GL_FRAMEBUFFER, framebuffer ? framebuffer->glName() : m_drawingBufferFramebuffer);
    m_framebuffer = ObjectRef<WebGLFramebuffer>::retained(framebuffer);
    if (m_glContext)
        m_glContext->applyViewportAndScissor(false);
}

void WebGLRenderingContext::framebufferTexture2D(GLenum target, GLenum attachment, GLenum textureTarget,
                                                 WebGLTexture* texture, GLint level)
{
    makeCurrent();
    GlStateShadow* shadow = GlStateShadow::current();
    if (!shadow || shadow->framebuffer == 0 || !texture || texture->glName() == 0)
        return;
    GlStateShadow::framebufferTexture2D(target, attachment, textureTarget, texture->glName(), level);
    if (attachment == GL_COLOR_ATTACHMENT0 && m_framebuffer && m_framebuffer->glName() == shadow->framebuffer)
        m_framebuffer->attachColorTexture(texture, textureTarget, level);
}

void WebGLRenderingContext::texImage2DChecked(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                                              GLsizei height, GLint border, GLenum format, GLenum type,
                                              const void* pixels)
{
    makeCurrent();
    if (width > m_maxTextureSize || height > m_maxTextureSize)
        nativeLog(LogLevel::Warning, "The size of textrue(%d,%d) exceeds the limitted size(%d) of this device.", width,
                  height, m_maxTextureSize);
    if (!reserveTextureLevel("texImage2D", boundWebGLTexture(target), target, level,
                             textureLevelBytes(width, height, format, type)))
        return;
    GlStateShadow::texImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
    recordLevelSize(target, level, width, height);
}

void WebGLRenderingContext::viewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    makeCurrent();
    setViewport({x, y, width, height});
    if (m_glContext)
        m_glContext->applyViewportAndScissor(true);
}

void WebGLRenderingContext::scissor(GLint x, GLint y, GLsizei width, GLsizei height)
{
    makeCurrent();
    setScissor({x, y, width, height});
    if (m_glContext)
        m_glContext->applyViewportAndScissor(true);
}

void WebGLRenderingContext::clearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    makeCurrent();
    GlStateShadow::clearColor(r, g, b, a);
}

void WebGLRenderingContext::clear(GLbitfield mask)
{
    makeCurrent();
    GlStateShadow::clear(mask);
    noteDrawingBufferDrawn();
}

} // namespace ostrel
