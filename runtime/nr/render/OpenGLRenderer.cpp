/*
 * Carries out the GL side of DisplayListRenderer: it owns the WebGL context, the vertex and index
 * buffers and the shader programs, and turns bitmap records, filters and mask rectangles into
 * textures, uniforms and draw calls. The context is made late, by init(), which beginFrame() and
 * getCanvasContext() call while it is missing, so most entry points check m_webgl first. The draw
 * methods share one order: bind the texture if there is one, make the program current, set its
 * uniforms, then draw indices from the bound buffers. The current program, viewport size and bound
 * render buffer id are remembered here and must stay in step with GL.
 */
#include "runtime/nr/render/OpenGLRenderer.h"

#include "platform/foundation/SaturatingCast.h"
#include "runtime/core/ImageSystem.h"
#include "runtime/core/Log.h"
#include "runtime/graphics/canvas/CanvasRenderingContext2D.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GlStateShadow.h"
#include "runtime/graphics/image/Image.h"
#include "runtime/nr/display/DisplayList.h"
#include "runtime/nr/display/FilterData.h"
#include "runtime/nr/display/RenderBuffer.h"
#include "runtime/nr/display/SceneTables.h"
#include "runtime/script/TypedArrayView.h"

#include <array>
#include <cmath>
#include <limits>

namespace ostrel::nr {

namespace {

// WebGL's own pixelStorei flag rather than a GL ES one: the context multiplies colour by alpha
// while it uploads an image.
constexpr GLenum kUnpackPremultiplyAlpha = 0x9241;
constexpr GLenum kEtc1Rgb8 = 0x8D64;
constexpr GLenum kPvrtcFirst = 0x8C00;
constexpr GLenum kPvrtcLast = 0x8C03;

// Quad k of the static index buffer: triangles 0-1-2 and 0-2-3 of its four vertices.
const std::array<std::uint16_t, DisplayListRenderer::kQuadsPerSegment * 6>& staticQuadIndices()
{
    // Built once, on the first call. Indices are 16-bit, so 4 * kQuadsPerSegment must not exceed
    // 65536 or the casts below would wrap to the wrong vertices. Quad 2, for example, starts at
    // vertex 8 and gives 8, 9, 10, 8, 10, 11.
    static const auto indices = [] {
        std::array<std::uint16_t, DisplayListRenderer::kQuadsPerSegment * 6> out {};
        for (std::size_t k = 0; k < DisplayListRenderer::kQuadsPerSegment; ++k) {
            auto first = static_cast<std::uint16_t>(4 * k);
            const std::uint16_t quad[6] = {
                first, static_cast<std::uint16_t>(first + 1), static_cast<std::uint16_t>(first + 2),
                first, static_cast<std::uint16_t>(first + 2), static_cast<std::uint16_t>(first + 3)};
            std::copy(quad, quad + 6, out.begin() + static_cast<std::ptrdiff_t>(6 * k));
        }
        return out;
    }();
    return indices;
}

// Picks the upload call in setUniforms: uniformiv, uniformfv or uniformMatrixfv. None makes it
// pass the uniform over.
enum class UploadKind { None, Ints, Floats, Matrix };

// For vectors, components is the number of values in one element; for matrices it is the side, so
// setUniforms squares it: a 4 there means 16 floats.
struct UploadShape {
    UploadKind kind;
    int components;
};

// Booleans and samplers go up as integers, as GL accepts for both. A type without a case here
// yields None and keeps whatever value the program already has.
UploadShape uploadShapeOf(GLenum type)
{
    switch (type) {
    case GL_INT:
    case GL_BOOL:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_CUBE:
        return {UploadKind::Ints, 1};
    case GL_INT_VEC2:
    case GL_BOOL_VEC2:
        return {UploadKind::Ints, 2};
    case GL_INT_VEC3:
    case GL_BOOL_VEC3:
        return {UploadKind::Ints, 3};
    case GL_INT_VEC4:
    case GL_BOOL_VEC4:
        return {UploadKind::Ints, 4};
    case GL_FLOAT:
        return {UploadKind::Floats, 1};
    case GL_FLOAT_VEC2:
        return {UploadKind::Floats, 2};
    case GL_FLOAT_VEC3:
        return {UploadKind::Floats, 3};
    case GL_FLOAT_VEC4:
        return {UploadKind::Floats, 4};
    case GL_FLOAT_MAT3:
        return {UploadKind::Matrix, 3};
    case GL_FLOAT_MAT4:
        return {UploadKind::Matrix, 4};
    default:
        return {UploadKind::None, 0};
    }
}

// GL names an array uniform "name[0]"; the filter names it without the brackets.
std::string uniformBaseName(const std::string& name)
{
    // The length must exceed 3 so that a bare "[0]" is not cut down to an empty name. "weights[0]"
    // becomes "weights", while "weights" passes through unchanged.
    if (name.size() > 3 && name.compare(name.size() - 3, 3, "[0]") == 0)
        return name.substr(0, name.size() - 3);
    return name;
}

} // namespace

OpenGLRenderer::OpenGLRenderer(DisplayList& displayList, SceneTables& tables, RendererEnvironment environment)
    : DisplayListRenderer(displayList)
    , m_tables(tables)
    , m_environment(std::move(environment))
{
}

OpenGLRenderer::~OpenGLRenderer()
{
    // GL objects go before the context they were made on: the program table was built on a
    // reference to *m_webgl and the render buffers on its pointer, so m_webgl is reset last.
    if (m_webgl) {
        m_webgl->deleteBuffer(m_arrayBuffer.get());
        m_webgl->deleteBuffer(m_elementBuffer.get());
        m_arrayBuffer.reset();
        m_elementBuffer.reset();
        m_scriptRenderBufferId = 0;
        destroyAllRenderBuffers();
        m_programs.reset();
        m_currentProgram = nullptr;
        m_currentProgramName = 0;
        m_boundRenderBufferId = 0;
        m_webgl.reset();
    }
    m_canvasContext.reset();
}

void OpenGLRenderer::init()
{
    // Leaves m_webgl null, which is how callers see the failure. beginFrame() tries again on every
    // frame, hence the flag that keeps this to one log line.
    if (!m_environment.webgl.screen) {
        if (!m_missingScreenLogged)
            nativeLog(LogLevel::Error, "%s", "OpenGLRenderer::init: no screen GL context to draw on");
        m_missingScreenLogged = true;
        return;
    }
    // The old program table refers to the old context, so it has to go before m_webgl is replaced.
    // The remembered program is cleared with it, or useProgram() could compare against a dangling
    // pointer.
    m_programs.reset();
    m_currentProgram = nullptr;
    m_currentProgramName = 0;
    // Without a canvas the context sets its drawing buffer up at once, on the screen's GL context.
    m_webgl = WebGLRenderingContext::create(nullptr, kWebGLAttributes, m_environment.webgl, m_environment.engine);

    m_programs = std::make_unique<ProgramTable>(*m_webgl);
    DisplayListRenderer::init();

    WebGLRenderingContext& gl = *m_webgl;
    gl.disable(GL_DEPTH_TEST);
    gl.disable(GL_CULL_FACE);
    gl.enable(GL_BLEND);
    // Blending for premultiplied colours: the source is added as it stands and the destination is
    // scaled by 1 - alpha. Texture uploads therefore premultiply, see getTexture().
    gl.blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl.colorMask(true, true, true, true);
    gl.activeTexture(GL_TEXTURE0);

    // Both buffers stay bound from here on. uploadStaticIndices() writes into the bound element
    // buffer, and useProgram() ties its attribute pointers to the bound array buffer, so neither
    // call may come earlier.
    m_arrayBuffer = gl.createBuffer();
    gl.bindBuffer(GL_ARRAY_BUFFER, m_arrayBuffer.get());
    m_elementBuffer = gl.createBuffer();
    gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_elementBuffer.get());
    uploadStaticIndices();

    useProgram(m_programs->get(ProgramTable::Texture));
    setUniforms(m_currentProgram, nullptr, -1, -1);

    // A waiting size can be applied only now, since resize() gives up without m_webgl. A program
    // is already current, so setViewport() can also upload its projection.
    if (m_resizePending) {
        m_resizePending = false;
        resize(m_pendingWidth, m_pendingHeight);
    }

    // The 2D context is optional: with no factory, or one that returns null, m_canvasContext stays
    // empty and getCanvasContext() returns null.
    m_canvasContext.reset();
    if (m_environment.makeCanvasContext)
        m_canvasContext = m_environment.makeCanvasContext();
    if (m_canvasContext) {
        m_canvasContext->nativeSetFontPath("Arial");
        m_canvasContext->nativeSetTextAlign("left");
        m_canvasContext->nativeSetTextBaseline("middle");
    }
}

// May create the whole GL side as a side effect, and may still return null afterwards, so callers
// have to check.
CanvasRenderingContext2D* OpenGLRenderer::getCanvasContext()
{
    if (!m_webgl)
        init();
    return m_canvasContext.get();
}

// Needs m_elementBuffer bound to GL_ELEMENT_ARRAY_BUFFER, because bufferData fills whichever
// buffer is bound there.
void OpenGLRenderer::uploadStaticIndices()
{
    const auto& indices = staticQuadIndices();
    m_webgl->bufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint16_t)),
                        indices.data(), GL_STATIC_DRAW);
    m_staticIndicesCurrent = true;
}

void OpenGLRenderer::resize(float width, float height)
{
    if (!m_webgl) {
        nativeLog(LogLevel::Error, "%s", "OpenGLRenderer::resize: gl context is null");
        return;
    }
    // Puts GL back on the screen before the size changes, since the viewport set below is the
    // screen's. m_scriptRenderBufferId is left alone, so it can differ from the bound id after
    // this.
    m_boundRenderBufferId = 0;
    bindTarget(nullptr);
    DisplayListRenderer::resize(width, height);
    // currentTarget holds its own copy of the screen's state and would otherwise keep the old
    // size. A target that belongs to a render buffer is left as it is.
    if (currentTarget.renderBufferId == 0)
        currentTarget = m_screenTarget;
    setViewport(width, height);
    nativeLog(LogLevel::Info, "resize: %f, %f", static_cast<double>(width), static_cast<double>(height));
}

void OpenGLRenderer::setViewport(float width, float height)
{
    if (!m_webgl) {
        nativeLog(LogLevel::Error, "%s", "OpenGLRenderer::setViewport: gl context is null");
        return;
    }
    // Kept because setUniforms() derives projectionVector from these two for programs that become
    // current later; the upload below reaches just the current one.
    m_viewportWidth = width;
    m_viewportHeight = height;
    if (m_currentProgram) {
        GLint location = m_webgl->getUniformLocation(m_currentProgram->program(), "projectionVector");
        // Half the size, with the height negated: 640 x 480 gives (320, -240). The location is
        // negative when the program has no such uniform.
        const GLfloat projection[2] = {width * 0.5f, height * -0.5f};
        if (location >= 0)
            m_webgl->uniformf(location, 2, projection);
    }
    m_webgl->viewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
}

// The buffer last chosen through activeBuffer(), looked up by id on each call. Id 0 stands for
// none, and the result can differ from boundRenderBuffer(), which follows what GL was actually
// given.
RenderBuffer* OpenGLRenderer::scriptRenderBuffer() const
{
    return m_scriptRenderBufferId > 0 ? m_tables.renderBuffer(m_scriptRenderBufferId) : nullptr;
}

RenderBuffer* OpenGLRenderer::boundRenderBuffer() const
{
    return m_boundRenderBufferId > 0 ? m_tables.renderBuffer(m_boundRenderBufferId) : nullptr;
}

// Null selects the context's own drawing buffer. The remembered id and the viewport are not
// touched, so the caller has to update both alongside.
void OpenGLRenderer::bindTarget(RenderBuffer* buffer)
{
    m_webgl->bindFramebuffer(GL_FRAMEBUFFER, buffer ? buffer->framebuffer() : nullptr);
}

void OpenGLRenderer::activeBuffer(std::int32_t id, std::int32_t width, std::int32_t height)
{
    RenderBuffer* buffer = id > 0 ? m_tables.renderBuffer(id) : nullptr;
    if (buffer)
        buffer->resize(width, height);
    // Recorded before the GL check, so the choice is kept even when there is no context to bind it
    // on. An id that finds no buffer counts as 0, the screen.
    m_scriptRenderBufferId = buffer ? id : 0;
    if (!m_webgl) {
        nativeLog(LogLevel::Error, "%s", "OpenGLRenderer::activeBuffer: gl context is null");
        return;
    }
    // A buffer can exist without a framebuffer. Drawing then goes to the screen, while
    // m_scriptRenderBufferId still names the buffer.
    if (buffer && buffer->framebuffer()) {
        m_boundRenderBufferId = id;
        bindTarget(buffer);
        setViewport(static_cast<float>(buffer->width()), static_cast<float>(buffer->height()));
        return;
    }
    m_boundRenderBufferId = 0;
    bindTarget(nullptr);
    setViewport(m_screenTarget.width, m_screenTarget.height);
}

// Reads from whichever framebuffer is bound at the moment, with y counted from the bottom as GL
// does. Without a context the caller's memory is left unwritten.
void OpenGLRenderer::getPixels(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, void* buffer,
                               std::size_t length)
{
    if (!m_webgl) {
        nativeLog(LogLevel::Error, "%s", "OpenGLRenderer::getPixels: gl context is null");
        return;
    }
    m_webgl->readPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, buffer, length, kElementUint8);
}

bool OpenGLRenderer::hasExtension(const char* name) const
{
    // glGetString answers for the current context, so ours has to be made current first. m_webgl
    // must not be null here; getTexture() has checked it before compressedTexture() gets this far.
    m_webgl->makeCurrent();
    return GLContext::hasExtension(reinterpret_cast<const char*>(GlStateShadow::getString(GL_EXTENSIONS)), name);
}

WebGLTexture* OpenGLRenderer::compressedTexture(BitmapDataEntry& entry)
{
    const CompressedTextureData* data = entry.compressedData();
    if (!data)
        return nullptr;
    auto format = static_cast<GLenum>(data->glInternalFormat);
    // Stays null for formats outside the two families below, which go to GL without an extension
    // check.
    const char* needed = nullptr;
    if (format >= kPvrtcFirst && format <= kPvrtcLast)
        needed = "GL_IMG_texture_compression_pvrtc";
    else if (format == kEtc1Rgb8)
        needed = "GL_OES_compressed_ETC1_RGB8_texture";
    if (needed && !hasExtension(needed)) {
        // Dropped with the one warning: asking again every frame would find the same driver.
        nativeLog(LogLevel::Warning, "getTexture id=%d: compressed format 0x%X needs %s, which this GL lacks",
                  entry.id(), format, needed);
        entry.freeCompressedData();
        return nullptr;
    }
    WebGLRenderingContext& gl = *m_webgl;
    ObjectRef<WebGLTexture> texture = gl.createTexture();
    gl.bindTexture(GL_TEXTURE_2D, texture.get());
    gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Without this the default minifying filter would expect mipmaps that are not uploaded here,
    // and the texture would count as incomplete. Clamping is likewise what GL ES 2 demands of
    // sizes that are not powers of two.
    gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The stored copy's own length: the size GL reads is never taken from script words.
    gl.compressedTexImage2D(GL_TEXTURE_2D, data->level, format, data->width, data->height, 0, data->bytes.data(),
                            data->bytes.size());
    // Stored before the mask is looked up: a record that names itself as its mask then finds this
    // texture in getTexture() instead of uploading and recursing again. The stored reference also
    // keeps the returned pointer valid once the local one is gone.
    entry.texture() = ObjectRef<WebGLTexture>::retained(texture.get());
    if (entry.alphaMaskId() != -1) {
        WebGLTexture* mask = getTexture(entry.alphaMaskId());
        // A record that names itself as its mask would hold itself alive.
        if (mask && mask != texture.get())
            texture->setAlphaMask(mask);
    }
    // The texture on the record serves later calls, so the compressed bytes are no longer needed.
    entry.freeCompressedData();
    return texture.get();
}

// Resolves a record to its texture, creating it on first use and keeping it on the record. The
// returned pointer is borrowed from there. Null means there is nothing to draw with, including
// when there is no context yet.
WebGLTexture* OpenGLRenderer::getTexture(std::int32_t bitmapDataId)
{
    if (bitmapDataId == -1 || !m_webgl)
        return nullptr;
    BitmapDataEntry* entry = displayList().bitmapData(bitmapDataId);
    if (!entry)
        return nullptr;
    if (WebGLTexture* cached = entry->texture().get()) {
        // A render buffer's texture goes with its buffer; the record then resolves again.
        if (cached->glName() != 0)
            return cached;
        entry->texture().reset();
    }
    std::int32_t kind = entry->sourceKind();
    if (kind == static_cast<std::int32_t>(BitmapSourceKind::RenderBuffer)) {
        RenderBuffer* buffer = m_tables.renderBuffer(entry->sourceId());
        // The record shares the buffer's own texture, with no copy made, so it shows whatever is
        // drawn into the buffer later. A buffer that is missing or has no texture falls through to
        // the warning.
        if (buffer && buffer->texture()) {
            entry->texture() = ObjectRef<WebGLTexture>::retained(buffer->texture());
            return buffer->texture();
        }
    } else if (kind == static_cast<std::int32_t>(BitmapSourceKind::Image)) {
        Image* image = m_environment.images
            ? m_environment.images->findImage(static_cast<std::uint32_t>(entry->sourceId()))
            : nullptr;
        // Nothing is stored on the record, so the image is looked up again on the next call and is
        // picked up once it exists.
        if (!image)
            return nullptr;
        WebGLRenderingContext& gl = *m_webgl;
        ObjectRef<WebGLTexture> texture = gl.createTexture();
        gl.bindTexture(GL_TEXTURE_2D, texture.get());
        // Matches the GL_ONE blend set in init(): half-transparent red (1, 0, 0, 0.5) is stored as
        // (0.5, 0, 0, 0.5).
        gl.pixelStorei(kUnpackPremultiplyAlpha, 1);
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.texImage2DImage(GL_TEXTURE_2D, 0, static_cast<GLint>(image->getGLInternalFormat()), image->getGLFormat(),
                           image->getGLType(), image);
        entry->texture() = ObjectRef<WebGLTexture>::retained(texture.get());
        return texture.get();
    } else if (kind == static_cast<std::int32_t>(BitmapSourceKind::Compressed) && entry->sourceId() != -1) {
        return compressedTexture(*entry);
    }
    nativeLog(LogLevel::Warning, "%s getTexture id=%d type =%ld error ", "getTexture", bitmapDataId,
              static_cast<long>(kind));
    return nullptr;
}

void OpenGLRenderer::useProgram(ShaderProgram* program)
{
    // The early return for an unchanged program also skips the attribute setup, which is sound
    // only while the same array buffer and pointers are in force. beginFrame() clears
    // m_currentProgram to force both again.
    if (!program || program == m_currentProgram || !m_webgl)
        return;
    WebGLRenderingContext& gl = *m_webgl;
    gl.useProgram(program->program());
    m_currentProgram = program;
    m_currentProgramName = program->glName();
    // The 20-byte vertex: x, y, u, v as floats, then the colour's four bytes.
    for (const ShaderAttribute& attribute : program->attributes()) {
        if (attribute.location < 0)
            continue;
        auto location = static_cast<GLuint>(attribute.location);
        if (attribute.name == "aVertexPosition") {
            gl.enableVertexAttribArray(location);
            gl.vertexAttribPointer(location, 2, GL_FLOAT, false, 20, 0);
        } else if (attribute.name == "aTextureCoord") {
            gl.enableVertexAttribArray(location);
            gl.vertexAttribPointer(location, 2, GL_FLOAT, false, 20, 8);
        } else if (attribute.name == "aColor") {
            gl.enableVertexAttribArray(location);
            // Normalised, so a colour byte of 255 reaches the shader as 1.0. The offsets follow
            // the layout: 8 bytes of position, 8 of texture coordinates, then the colour at 16.
            gl.vertexAttribPointer(location, 4, GL_UNSIGNED_BYTE, true, 20, 16);
        }
    }
}

// The program must already be current, as GL writes uniforms into the program in use. The built-in
// names are matched first, so a filter's slot of the same name is not consulted. With no filter,
// other uniforms keep their last values.
void OpenGLRenderer::setUniforms(ShaderProgram* program, FilterData* filter, float textureWidth, float textureHeight)
{
    if (!program || !m_webgl)
        return;
    WebGLRenderingContext& gl = *m_webgl;
    for (ShaderUniform& uniform : program->uniforms()) {
        GLint location = uniform.location;
        if (uniform.name == "projectionVector") {
            const GLfloat v[2] = {m_viewportWidth * 0.5f, m_viewportHeight * -0.5f};
            gl.uniformf(location, 2, v);
        } else if (uniform.name == "uTextureSize") {
            const GLfloat v[2] = {textureWidth, textureHeight};
            gl.uniformf(location, 2, v);
        } else if (uniform.name == "uSampler") {
            const GLint unit = 0;
            gl.uniformi(location, 1, &unit);
        } else if (uniform.name == "uSamplerAlphaMask") {
            // Unit 1 is where the draw methods bind the alpha mask; the picture itself is on unit
            // 0.
            const GLint unit = 1;
            gl.uniformi(location, 1, &unit);
        } else if (filter) {
            std::string name = uniformBaseName(uniform.name);
            std::int32_t slotIndex = filter->slotOf(name);
            if (slotIndex < 0) {
                if (!uniform.missingLogged)
                    nativeLog(LogLevel::Warning, "%s%s", "filter custom: uniform not defined: ", name.c_str());
                uniform.missingLogged = true;
                continue;
            }
            const UniformSlot& slot = filter->slots()[static_cast<std::size_t>(slotIndex)];
            UploadShape shape = uploadShapeOf(uniform.type);
            if (shape.kind == UploadKind::None)
                continue;
            // Example: a vec2 array of size 3 with a slot of 7 values gives perElement 2, 7 / 2 =
            // 3 whole elements and a count of 6; the seventh value is dropped. A slot too short
            // for one element uploads nothing.
            std::size_t perElement = static_cast<std::size_t>(
                shape.kind == UploadKind::Matrix ? shape.components * shape.components : shape.components);
            // Whole elements only, and no more than the uniform holds: GL reads count x element values.
            std::size_t elements = std::min(static_cast<std::size_t>(slot.count) / perElement,
                                            static_cast<std::size_t>(std::max(uniform.size, 1)));
            if (elements == 0)
                continue;
            std::size_t count = elements * perElement;
            const double* values = filter->values().data() + slot.offset;
            // The scratch words live on the uniform and are reused from draw to draw, with a new
            // allocation considered only when the count changes. Integers and floats share them as
            // raw 32-bit patterns.
            if (uniform.scratch.size() != count)
                uniform.scratch.assign(count, 0);
            if (shape.kind == UploadKind::Ints) {
                // Filter values are doubles; one outside the int32 range is clamped, where a plain
                // cast would be undefined.
                for (std::size_t k = 0; k < count; ++k)
                    uniform.scratch[k] = static_cast<std::uint32_t>(platform::saturatingCast<std::int32_t>(values[k]));
                gl.uniformiv(location, shape.components, reinterpret_cast<const GLint*>(uniform.scratch.data()), count);
                continue;
            }
            for (std::size_t k = 0; k < count; ++k)
                uniform.scratch[k] = std::bit_cast<std::uint32_t>(static_cast<float>(values[k]));
            const auto* floats = reinterpret_cast<const GLfloat*>(uniform.scratch.data());
            // The last argument counts single values, not matrices: two mat4 elements pass 32.
            // Transpose is false because GL ES 2 accepts nothing else.
            if (shape.kind == UploadKind::Matrix)
                gl.uniformMatrixfv(location, shape.components, false, floats, count);
            else
                gl.uniformfv(location, shape.components, floats, count);
        }
    }
}

void OpenGLRenderer::clear()
{
    DisplayListRenderer::clear();
}

void OpenGLRenderer::beginFrame()
{
    // Runs init() on the first frame, and on later ones for as long as it has failed. The base
    // class still begins its frame without a context; just the GL rebinding is skipped.
    if (!m_webgl)
        init();
    DisplayListRenderer::beginFrame();
    if (!m_webgl)
        return;
    // The screen GL context is shared with the splash and the drawing buffer: our buffers and
    // program are bound again rather than trusted across frames.
    m_webgl->bindBuffer(GL_ARRAY_BUFFER, m_arrayBuffer.get());
    m_webgl->bindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_elementBuffer.get());
    // Makes the next useProgram() go through in full, so the attribute pointers are set again
    // against the array buffer bound above.
    m_currentProgram = nullptr;
    m_currentProgramName = 0;
}

void OpenGLRenderer::endFrame()
{
    DisplayListRenderer::endFrame();
    executeCommandList();
}

RenderBuffer* OpenGLRenderer::makeRenderBuffer()
{
    // Before init() has succeeded the buffer is made with a null context, one reason why
    // activeBuffer() checks for a framebuffer before binding.
    return m_tables.renderBuffers.make<RenderBuffer>(m_tables, m_webgl.get());
}

void OpenGLRenderer::destroyAllRenderBuffers()
{
    // Ids start at 1, as 0 stands for the screen. Both remembered ids are cleared afterwards so
    // that neither names a released buffer.
    for (std::uint64_t id = 1; id <= m_tables.renderBuffers.used(); ++id)
        m_tables.releaseRenderBuffer(static_cast<std::int32_t>(id));
    m_boundRenderBufferId = 0;
    m_scriptRenderBufferId = 0;
}

void OpenGLRenderer::drawWithTexture(WebGLTexture* texture, std::int32_t triangleCount, std::int32_t offset)
{
    WebGLRenderingContext& gl = *m_webgl;
    ShaderProgram* program = nullptr;
    if (WebGLTexture* mask = texture->alphaMask()) {
        program = m_programs->get(ProgramTable::EtcAlpha);
        gl.activeTexture(GL_TEXTURE1);
        gl.bindTexture(GL_TEXTURE_2D, mask);
        // Back to unit 0 before the picture is bound; otherwise it would replace the mask on unit
        // 1, and later texture uploads would bind there too.
        gl.activeTexture(GL_TEXTURE0);
    } else {
        program = m_programs->get(ProgramTable::Texture);
    }
    gl.bindTexture(GL_TEXTURE_2D, texture);
    useProgram(program);
    setUniforms(program, nullptr, -1, -1);
    // The offset counts indices and GL wants bytes, two for each: offset 6, the second quad,
    // becomes byte 12. Two triangles draw 6 indices.
    gl.drawElements(GL_TRIANGLES, triangleCount * 3, GL_UNSIGNED_SHORT, static_cast<GLintptr>(offset) * 2);
}

void OpenGLRenderer::drawWithFilter(WebGLTexture* texture, FilterData* filter, std::int32_t triangleCount,
                                    std::int32_t offset, float textureWidth, float textureHeight)
{
    WebGLRenderingContext& gl = *m_webgl;
    ShaderProgram* program = nullptr;
    // Chooses the program by filter type. A type without a case returns before any GL state is
    // changed, so nothing is drawn for it.
    switch (static_cast<FilterType>(filter->type())) {
    case FilterType::Blur:
        program = m_programs->get(ProgramTable::Blur);
        break;
    case FilterType::Glow:
        program = m_programs->get(ProgramTable::Glow);
        break;
    case FilterType::Custom:
        program = m_programs->getOrCompile("custom", filter->vertexSource(), filter->fragmentSource());
        break;
    case FilterType::ColorTransform:
        if (WebGLTexture* mask = texture->alphaMask()) {
            program = m_programs->get(ProgramTable::ColorTransformEtcAlpha);
            gl.activeTexture(GL_TEXTURE1);
            gl.bindTexture(GL_TEXTURE_2D, mask);
            gl.activeTexture(GL_TEXTURE0);
        } else {
            program = m_programs->get(ProgramTable::ColorTransform);
        }
        break;
    default:
        return;
    }
    gl.bindTexture(GL_TEXTURE_2D, texture);
    useProgram(program);
    setUniforms(program, filter, textureWidth, textureHeight);
    gl.drawElements(GL_TRIANGLES, triangleCount * 3, GL_UNSIGNED_SHORT, static_cast<GLintptr>(offset) * 2);
}

// Pushes or pops one mask rectangle by counting in the stencil buffer, where level is the depth
// outside the mask. GL_STENCIL_TEST has to be on already, and a pop must draw the same rectangle
// as its push, or stale counts stay behind.
void OpenGLRenderer::drawMaskQuad(std::int32_t level, bool push, std::int32_t offset)
{
    WebGLRenderingContext& gl = *m_webgl;
    ShaderProgram* program = m_programs->get(ProgramTable::Primitive);
    useProgram(program);
    setUniforms(program, nullptr, -1, -1);
    // The quad should change the stencil alone, so colour writes are off until it is drawn.
    gl.colorMask(false, false, false, false);
    if (push) {
        // Pushing at level 1 raises to 2 just the pixels that already hold 1, so nested masks
        // intersect. The matching pop looks for 2 and lowers it to 1 again.
        gl.stencilFunc(GL_EQUAL, level, 0xFF);
        gl.stencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    } else {
        gl.stencilFunc(GL_EQUAL, level + 1, 0xFF);
        gl.stencilOp(GL_KEEP, GL_KEEP, GL_DECR);
    }
    gl.drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, static_cast<GLintptr>(offset) * 2);
    // What follows is drawn where the stencil equals the new depth: 1 after a push at level 0, 0
    // after its pop. The KEEP operations below stop that drawing from altering the counts.
    gl.stencilFunc(GL_EQUAL, push ? level + 1 : level, 0xFF);
    gl.colorMask(true, true, true, true);
    gl.stencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

} // namespace ostrel::nr
