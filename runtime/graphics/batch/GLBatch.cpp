#include "runtime/graphics/batch/GLBatch.h"

#include "runtime/core/ImageSystem.h"
#include "runtime/core/Log.h"
#include "runtime/graphics/batch/BatchContextEntry.h"
#include "runtime/graphics/canvas/CanvasRenderingContext2D.h"
#include "runtime/graphics/image/Image.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"
#include "runtime/web/dom/HTMLCanvasElement.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace ostrel {

namespace glbatch {

namespace {

// Words per command, id included, for ids 1 to 98; 0 marks the ids that are not defined.
constexpr std::array<std::uint8_t, 98> kWebGLWords = {
    2, 3, 3, 3, 3, 3, 5, 2, 3, 3, //  1-10
    5, 2, 5, 2, 2, 5, 2, 9, 9, 2, // 11-20
    2, 2, 2, 2, 2, 2, 2, 2, 3, 3, // 21-30
    2, 2, 4, 5, 2, 2, 0, 0, 5, 6, // 31-40
    2, 2, 3, 2, 2, 3, 3, 5, 3, 5, // 41-50
    4, 5, 2, 3, 4, 5, 4, 4, 3, 3, // 51-60
    3, 3, 4, 4, 4, 4, 5, 5, 5, 5, // 61-70
    6, 6, 6, 6, 7, 12, 19, 2, 2, 3, // 71-80
    3, 4, 4, 5, 5, 6, 6, 7, 5, 2, // 81-90
    2, 2, 2, 3, 2, 7, 8, 3,       // 91-98
};

// Ids 3001 to 3042; string commands count their fixed words, nativeDrawImage its id and argc.
constexpr std::array<std::uint8_t, 42> k2DWords = {
    2, 3, 3, 7, 7, 1, 1, 0, 4, 5, // 3001-3010
    1, 1, 3, 3, 1, 0, 1, 7, 5, 7, // 3011-3020
    0, 1, 0, 1, 1, 0, 2, 2, 2, 2, // 3021-3030
    2, 2, 4, 5, 1, 5, 5, 3, 3, 0, // 3031-3040
    2, 2,                         // 3041-3042
};

constexpr std::array<std::uint8_t, 5> kControlWords = {2, 4, 1, 2, 2};

} // namespace

std::uint32_t fixedWords(std::uint32_t id)
{
    if (id >= kFirstWebGL && id <= kLastWebGL)
        return kWebGLWords[id - kFirstWebGL];
    if (id >= kFirst2D && id <= kLast2D)
        return k2DWords[id - kFirst2D];
    if (id >= kFirstControl && id <= kLastControl)
        return kControlWords[id - kFirstControl];
    return 0;
}

bool hasString(std::uint32_t id)
{
    switch (id) {
    case 98:
    case 3022:
    case 3024:
    case 3025:
    case 3038:
    case 3039:
        return true;
    default:
        return false;
    }
}

} // namespace glbatch

using namespace glbatch;

// One pass over one flush: reads the words in place and runs each checked command.
class GLBatch::Decoder {
public:
    Decoder(GLBatch& batch, const unsigned char* bytes, std::size_t words)
        : m_batch(batch)
        , m_bytes(bytes)
        , m_words(words)
    {
    }

    void run();

private:
    std::uint32_t u(std::size_t i) const
    {
        std::uint32_t value;
        std::memcpy(&value, m_bytes + 4 * (m_at + i), 4);
        return value;
    }
    std::int32_t i(std::size_t k) const { return static_cast<std::int32_t>(u(k)); }
    // NaN arrives as 0, as it does through the script binding.
    float f(std::size_t k) const
    {
        float value;
        std::memcpy(&value, m_bytes + 4 * (m_at + k), 4);
        return value == value ? value : 0.0f;
    }
    bool lowByte(std::size_t k) const { return (u(k) & 0xFF) != 0; }

    // The words of the command at m_at when they all lie within the flush, else 0.
    std::size_t checkedLength(std::uint32_t id, std::uint32_t fixed) const;
    // Runs the command at m_at; false ends the pass.
    bool runCommand(std::uint32_t id);
    bool runWebGL(std::uint32_t id, WebGLRenderingContext& gl);
    void run2D(std::uint32_t id, CanvasRenderingContext2D& c);

    // The string argument at word k (its NUL was found by checkedLength).
    std::string text(std::size_t k) const
    {
        const char* start = reinterpret_cast<const char*>(m_bytes + 4 * (m_at + k));
        return std::string(start);
    }

    Image* image(std::uint32_t id) const
    {
        return m_batch.m_images ? m_batch.m_images->findImage(id) : nullptr;
    }

    // A placeholder a command needs bound to an object of `kind`; logs and answers null
    // otherwise.
    template<typename T>
    T* bound(std::uint32_t batchId, BatchObject::Kind kind) const
    {
        BatchObject* placeholder = m_batch.findObject(static_cast<std::int32_t>(batchId));
        if (!placeholder) {
            nativeLog(LogLevel::Error, "glbatch: batch object is lost");
            return nullptr;
        }
        BoundObject* object = placeholder->objectOfKind(kind);
        if (!object)
            nativeLog(LogLevel::Error, "glbatch: webgl object is lost");
        return static_cast<T*>(object);
    }
    // As bound, with batch id 0 meaning null: `ok` is false when the command must be skipped.
    template<typename T>
    T* boundOrNull(std::uint32_t batchId, BatchObject::Kind kind, bool& ok) const
    {
        ok = true;
        if (batchId == 0)
            return nullptr;
        T* object = bound<T>(batchId, kind);
        ok = object != nullptr;
        return object;
    }
    // Deletes take what is there, silently.
    template<typename T>
    T* existing(std::uint32_t batchId, BatchObject::Kind kind) const
    {
        BatchObject* placeholder = m_batch.findObject(static_cast<std::int32_t>(batchId));
        return placeholder ? static_cast<T*>(placeholder->objectOfKind(kind)) : nullptr;
    }
    void create(std::uint32_t batchId, BatchObject::Kind kind, ObjectRef<BoundObject> object) const
    {
        BatchObject* placeholder = m_batch.findObject(static_cast<std::int32_t>(batchId));
        if (!placeholder) {
            nativeLog(LogLevel::Error, "glbatch: batch object is lost");
            return;
        }
        placeholder->bind(kind, std::move(object));
    }

    GLBatch& m_batch;
    const unsigned char* m_bytes;
    std::size_t m_words;
    std::size_t m_at = 0;
};

std::size_t GLBatch::Decoder::checkedLength(std::uint32_t id, std::uint32_t fixed) const
{
    std::size_t left = m_words - m_at;
    if (fixed > left)
        return 0;
    if (id == kDrawImage) {
        std::uint64_t length = std::uint64_t(u(1)) + 2;
        return length <= left ? static_cast<std::size_t>(length) : 0;
    }
    if (!hasString(id))
        return fixed;
    // The NUL must lie in the words that are left; nothing after the flush's end is read.
    const unsigned char* start = m_bytes + 4 * (m_at + fixed);
    std::size_t bytesLeft = 4 * (left - fixed);
    const void* nul = std::memchr(start, 0, bytesLeft);
    if (!nul)
        return 0;
    std::size_t length = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - start);
    return fixed + length / 4 + 1;
}

void GLBatch::Decoder::run()
{
    while (m_at < m_words) {
        std::uint32_t id = u(0);
        std::uint32_t fixed = fixedWords(id);
        if (!fixed) {
            nativeLog(LogLevel::Debug, "glbatch unknown command: %u", id);
            return;
        }
        std::size_t length = checkedLength(id, fixed);
        if (!length) {
            nativeLog(LogLevel::Error, "glbatch: command %u runs past the end of the batch", id);
            return;
        }
        if (!runCommand(id))
            return;
        m_at += length;
    }
}

bool GLBatch::Decoder::runCommand(std::uint32_t id)
{
    BatchContextEntry* entry = m_batch.m_currentContext;
    if (id >= kFirstControl) {
        switch (id) {
        case kSelectContext: {
            BatchContextEntry* selected = m_batch.findContext(i(1));
            if (!selected) {
                nativeLog(LogLevel::Error, "glbatch: gl context is lost");
                return false;
            }
            m_batch.m_currentContext = selected;
            return true;
        }
        case 4002:
            return true;
        default:
            break;
        }
        WebGLRenderingContext* gl = entry ? entry->webglContext() : nullptr;
        if (!gl || entry->context2d()) {
            nativeLog(LogLevel::Error, "glbatch: gl context is lost");
            return false;
        }
        // The canvas takes the new size when there is one, so its element agrees.
        HTMLCanvasElement* canvas = gl->canvas();
        if (id == 4003) {
            gl->drawToDrawingBuffer();
        } else if (id == 4004) {
            if (canvas)
                canvas->setWidth(i(1));
            else if (i(1) >= 0)
                gl->resize(i(1), gl->drawingBufferHeight());
        } else {
            if (canvas)
                canvas->setHeight(i(1));
            else if (i(1) >= 0)
                gl->resize(gl->drawingBufferWidth(), i(1));
        }
        return true;
    }
    if (id >= kFirst2D) {
        // The two texture copies are no operations and need no target.
        if (id == 3009 || id == 3010)
            return true;
        CanvasRenderingContext2D* c = entry ? entry->context2d() : nullptr;
        if (!c) {
            nativeLog(LogLevel::Error, "glbatch: gl context is lost");
            return false;
        }
        run2D(id, *c);
        return true;
    }
    WebGLRenderingContext* gl = entry && !entry->context2d() ? entry->webglContext() : nullptr;
    if (!gl) {
        nativeLog(LogLevel::Error, "glbatch: gl context is lost");
        return false;
    }
    return runWebGL(id, *gl);
}

bool GLBatch::Decoder::runWebGL(std::uint32_t id, WebGLRenderingContext& gl)
{
    using K = BatchObject::Kind;
    bool ok = true;
    switch (id) {
    case 1:
        gl.activeTexture(u(1));
        break;
    case 2:
    case 30: {
        auto* program = bound<WebGLProgram>(u(1), K::Program);
        if (!program)
            break;
        auto* shader = bound<WebGLShader>(u(2), K::Shader);
        if (!shader)
            break;
        if (id == 2)
            gl.attachShader(program, shader);
        else
            gl.detachShader(program, shader);
        break;
    }
    case 3: {
        auto* buffer = boundOrNull<WebGLBuffer>(u(2), K::Buffer, ok);
        if (ok)
            gl.bindBuffer(u(1), buffer);
        break;
    }
    case 4: {
        auto* framebuffer = boundOrNull<WebGLFramebuffer>(u(2), K::Framebuffer, ok);
        if (ok)
            gl.bindFramebuffer(u(1), framebuffer);
        break;
    }
    case 5: {
        auto* renderbuffer = boundOrNull<WebGLRenderbuffer>(u(2), K::Renderbuffer, ok);
        if (ok)
            gl.bindRenderbuffer(u(1), renderbuffer);
        break;
    }
    case 6: {
        auto* texture = boundOrNull<WebGLTexture>(u(2), K::Texture, ok);
        if (ok)
            gl.bindTexture(u(1), texture);
        break;
    }
    case 7:
        gl.blendColor(f(1), f(2), f(3), f(4));
        break;
    case 8:
        gl.blendEquation(u(1));
        break;
    case 9:
        gl.blendEquationSeparate(u(1), u(2));
        break;
    case 10:
        gl.blendFunc(u(1), u(2));
        break;
    case 11:
        gl.blendFuncSeparate(u(1), u(2), u(3), u(4));
        break;
    case 12:
        gl.clear(u(1));
        break;
    case 13:
        gl.clearColor(f(1), f(2), f(3), f(4));
        break;
    case 14:
        gl.clearDepth(f(1));
        break;
    case 15:
        gl.clearStencil(i(1));
        break;
    case 16:
        gl.colorMask(u(1) != 0, u(2) != 0, u(3) != 0, u(4) != 0);
        break;
    case 17:
        if (auto* shader = bound<WebGLShader>(u(1), K::Shader))
            gl.compileShader(shader);
        break;
    case 18:
        gl.copyTexImage2D(u(1), i(2), u(3), i(4), i(5), i(6), i(7), i(8));
        break;
    case 19:
        gl.copyTexSubImage2D(u(1), i(2), i(3), i(4), i(5), i(6), i(7), i(8));
        break;
    case 20:
        gl.cullFace(u(1));
        break;
    case 21:
        gl.deleteBuffer(existing<WebGLBuffer>(u(1), K::Buffer));
        break;
    case 22:
        gl.deleteFramebuffer(existing<WebGLFramebuffer>(u(1), K::Framebuffer));
        break;
    case 23:
        gl.deleteProgram(existing<WebGLProgram>(u(1), K::Program));
        break;
    case 24:
        gl.deleteRenderbuffer(existing<WebGLRenderbuffer>(u(1), K::Renderbuffer));
        break;
    case 25:
        gl.deleteShader(existing<WebGLShader>(u(1), K::Shader));
        break;
    case 26:
        gl.deleteTexture(existing<WebGLTexture>(u(1), K::Texture));
        break;
    case 27:
        gl.depthFunc(u(1));
        break;
    case 28:
        gl.depthMask(lowByte(1));
        break;
    case 29:
        gl.depthRange(f(1), f(2));
        break;
    case 31:
        gl.disable(u(1));
        break;
    case 32:
        gl.disableVertexAttribArray(u(1));
        break;
    case 33:
        // As from script: the draw is checked against the buffers it reads.
        if (gl.drawArraysAllowed(i(2), i(3)))
            gl.drawArrays(u(1), i(2), i(3));
        break;
    case 34:
        if (gl.drawElementsAllowed(i(2), u(3), static_cast<GLintptr>(u(4))))
            gl.drawElements(u(1), i(2), u(3), static_cast<GLintptr>(u(4)));
        break;
    case 35:
        gl.enable(u(1));
        break;
    case 36:
        gl.enableVertexAttribArray(u(1));
        break;
    case 39:
        if (auto* renderbuffer = bound<WebGLRenderbuffer>(u(4), K::Renderbuffer))
            gl.framebufferRenderbuffer(u(1), u(2), u(3), renderbuffer);
        break;
    case 40:
        if (auto* texture = bound<WebGLTexture>(u(4), K::Texture))
            gl.framebufferTexture2D(u(1), u(2), u(3), texture, i(5));
        break;
    case 41:
        gl.frontFace(u(1));
        break;
    case 42:
        gl.generateMipmap(u(1));
        break;
    case 43:
        gl.hint(u(1), u(2));
        break;
    case 44:
        gl.lineWidth(f(1));
        break;
    case 45:
        if (auto* program = bound<WebGLProgram>(u(1), K::Program))
            gl.linkProgram(program);
        break;
    case 46:
        gl.pixelStorei(u(1), i(2));
        break;
    case 47:
        gl.polygonOffset(f(1), f(2));
        break;
    case 48:
        gl.renderbufferStorage(u(1), u(2), i(3), i(4));
        break;
    case 49:
        gl.sampleCoverage(f(1), lowByte(2));
        break;
    case 50:
        gl.scissor(i(1), i(2), i(3), i(4));
        break;
    case 51:
        gl.stencilFunc(u(1), i(2), u(3));
        break;
    case 52:
        gl.stencilFuncSeparate(u(1), u(2), i(3), u(4));
        break;
    case 53:
        gl.stencilMask(u(1));
        break;
    case 54:
        gl.stencilMaskSeparate(u(1), u(2));
        break;
    case 55:
        gl.stencilOp(u(1), u(2), u(3));
        break;
    case 56:
        gl.stencilOpSeparate(u(1), u(2), u(3), u(4));
        break;
    case 57:
        gl.texParameterf(u(1), u(2), f(3));
        break;
    case 58:
        gl.texParameteri(u(1), u(2), i(3));
        break;
    case 59:
    case 63:
    case 67:
    case 71:
    case 60:
    case 64:
    case 68:
    case 72: {
        // The f and fv forms of one size set the same values: the fv form's single vector.
        int components = static_cast<int>(fixedWords(id)) - 2;
        GLfloat v[4];
        for (int k = 0; k < components; ++k)
            v[k] = f(2 + static_cast<std::size_t>(k));
        gl.uniformf(i(1), components, v);
        break;
    }
    case 61:
    case 65:
    case 69:
    case 73:
    case 62:
    case 66:
    case 70:
    case 74: {
        int components = static_cast<int>(fixedWords(id)) - 2;
        GLint v[4];
        for (int k = 0; k < components; ++k)
            v[k] = i(2 + static_cast<std::size_t>(k));
        gl.uniformi(i(1), components, v);
        break;
    }
    case 75:
    case 76:
    case 77: {
        int side = id == 75 ? 2 : id == 76 ? 3 : 4;
        GLfloat v[16];
        for (int k = 0; k < side * side; ++k)
            v[k] = f(3 + static_cast<std::size_t>(k));
        gl.uniformMatrixfv(i(1), side, lowByte(2), v, static_cast<std::size_t>(side * side));
        break;
    }
    case 78: {
        // A placeholder of another kind uses no program; a lost one skips the command.
        WebGLProgram* program = nullptr;
        if (u(1) != 0) {
            BatchObject* placeholder = m_batch.findObject(i(1));
            if (!placeholder) {
                nativeLog(LogLevel::Error, "glbatch: batch object is lost");
                break;
            }
            program = static_cast<WebGLProgram*>(placeholder->objectOfKind(K::Program));
        }
        gl.useProgram(program);
        break;
    }
    case 79:
        if (auto* program = bound<WebGLProgram>(u(1), K::Program))
            gl.validateProgram(program);
        break;
    case 80:
    case 81:
    case 82:
    case 83:
    case 84:
    case 85:
    case 86:
    case 87: {
        int components = static_cast<int>(fixedWords(id)) - 2;
        GLfloat v[4];
        for (int k = 0; k < components; ++k)
            v[k] = f(2 + static_cast<std::size_t>(k));
        gl.vertexAttribf(u(1), components, v);
        break;
    }
    case 88:
        gl.vertexAttribPointer(u(1), i(2), u(3), lowByte(4), i(5), static_cast<GLintptr>(u(6)));
        break;
    case 89:
        gl.viewport(i(1), i(2), i(3), i(4));
        break;
    case 90:
        create(u(1), K::Buffer, gl.createBuffer());
        break;
    case 91:
        create(u(1), K::Framebuffer, gl.createFramebuffer());
        break;
    case 92:
        create(u(1), K::Program, gl.createProgram());
        break;
    case 93:
        create(u(1), K::Renderbuffer, gl.createRenderbuffer());
        break;
    case 94:
        if (m_batch.findObject(i(1)))
            create(u(1), K::Shader, gl.createShader(u(2)));
        else
            nativeLog(LogLevel::Error, "glbatch: batch object is lost");
        break;
    case 95:
        create(u(1), K::Texture, gl.createTexture());
        break;
    case 96:
        gl.texImage2DImage(u(1), i(2), i(3), u(4), u(5), image(u(6)));
        break;
    case 97:
        gl.texSubImage2DImage(u(1), i(2), i(3), i(4), u(5), u(6), image(u(7)));
        break;
    case 98:
        if (auto* program = bound<WebGLProgram>(u(1), K::Program))
            gl.bindAttribLocation(program, u(2), text(3));
        break;
    default:
        break;
    }
    return true;
}

void GLBatch::Decoder::run2D(std::uint32_t id, CanvasRenderingContext2D& c)
{
    switch (id) {
    case 3001:
        c.rotate(f(1));
        break;
    case 3002:
        c.scale(f(1), f(2));
        break;
    case 3003:
        c.translate(f(1), f(2));
        break;
    case 3004:
        c.transform(f(1), f(2), f(3), f(4), f(5), f(6));
        break;
    case 3005:
        c.setTransform(f(1), f(2), f(3), f(4), f(5), f(6));
        break;
    case 3006:
        c.save();
        break;
    case 3007:
        c.restore();
        break;
    case 3011:
        c.beginPath();
        break;
    case 3012:
        c.closePath();
        break;
    case 3013:
        c.moveTo(f(1), f(2));
        break;
    case 3014:
        c.lineTo(f(1), f(2));
        break;
    case 3015:
        c.fill();
        break;
    case 3017:
        c.stroke();
        break;
    case 3018:
        c.bezierCurveTo(f(1), f(2), f(3), f(4), f(5), f(6));
        break;
    case 3019:
        c.quadraticCurveTo(f(1), f(2), f(3), f(4));
        break;
    case 3020:
        c.nativeArc(f(1), f(2), f(3), f(4), f(5), u(6) == 1);
        break;
    case 3022:
        c.nativeSetFontPath(text(1));
        break;
    case 3024:
        c.nativeSetTextBaseline(text(1));
        break;
    case 3025:
        c.nativeSetTextAlign(text(1));
        break;
    case 3027: {
        std::uint32_t argc = u(1);
        if (argc != 3 && argc != 5 && argc != 9)
            break;
        float values[8];
        for (std::uint32_t k = 0; k + 1 < argc; ++k)
            values[k] = f(3 + k);
        c.nativeDrawImage(image(u(2)), values, argc - 1);
        break;
    }
    case 3028:
        c.nativeSetGlobalAlpha(f(1));
        break;
    case 3029:
        c.nativeSetFillStyle(u(1));
        break;
    case 3030:
        // A float, as the script binding takes it: a width of 1.5 stays 1.5.
        c.nativeSetLineWidth(f(1));
        break;
    case 3031:
        c.nativeSetLineCap(i(1));
        break;
    case 3032:
        c.nativeSetStrokeStyle(u(1));
        break;
    case 3033:
        c.nativeSetFontInfo(f(1), u(2) == 1, u(3) == 1);
        break;
    case 3034:
        c.clearRect(i(1), i(2), i(3), i(4));
        break;
    case 3035:
        c.clip();
        break;
    case 3036:
        c.fillRect(f(1), f(2), f(3), f(4));
        break;
    case 3037:
        c.rect(f(1), f(2), f(3), f(4));
        break;
    case 3038:
        c.strokeText(text(3), f(1), f(2));
        break;
    case 3039:
        c.fillText(text(3), f(1), f(2));
        break;
    case 3041:
        if (i(1) >= 0)
            c.setCanvasWidth(i(1));
        break;
    case 3042:
        if (i(1) >= 0)
            c.setCanvasHeight(i(1));
        break;
    default:
        break;
    }
}

ObjectRef<GLBatch> GLBatch::create(ImageSystem* images)
{
    return ObjectRef<GLBatch>(new GLBatch(images));
}

GLBatch::GLBatch(ImageSystem* images)
    : m_images(images)
{
}

GLBatch::~GLBatch() = default;

void GLBatch::execute(const void* bytes, std::size_t byteLength, std::int64_t count)
{
    if (count < 1 || !bytes)
        return;
    std::size_t words = static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t(count), byteLength / 4));
    if (!words)
        return;
    std::uint32_t first;
    std::memcpy(&first, bytes, 4);
    if (!m_currentContext && first != kSelectContext) {
        nativeLog(LogLevel::Error, "glbatch: gl context is lost");
        return;
    }
    // A command may drop the last script reference to this batch's objects, not to the batch.
    ObjectRef<GLBatch> keep = ObjectRef<GLBatch>::retained(this);
    Decoder(*this, static_cast<const unsigned char*>(bytes), words).run();
}

std::vector<ObjectRef<BatchObject>> GLBatch::createBatchObjects(std::size_t count)
{
    std::vector<ObjectRef<BatchObject>> made;
    made.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        ObjectRef<BatchObject> object(new BatchObject(*this));
        std::int32_t id = m_objects.add(object.get());
        if (!id)
            break;
        object->setBatchId(id);
        made.push_back(std::move(object));
    }
    return made;
}

std::int32_t GLBatch::registerContext(WebGLRenderingContext& context)
{
    if (BatchContextEntry* entry = context.batchEntry(); entry && entry->owner() == this)
        return entry->batchId();
    BatchEntryHandle entry(new BatchContextEntry(*this, &context, nullptr));
    entry->m_batchId = m_contexts.add(entry.get());
    std::int32_t id = entry->m_batchId;
    if (id)
        context.setBatchEntry(std::move(entry));
    return id;
}

std::int32_t GLBatch::registerContext(CanvasRenderingContext2D& context)
{
    if (BatchContextEntry* entry = context.batchEntry(); entry && entry->owner() == this)
        return entry->batchId();
    BatchEntryHandle entry(new BatchContextEntry(*this, nullptr, &context));
    entry->m_batchId = m_contexts.add(entry.get());
    std::int32_t id = entry->m_batchId;
    if (id)
        context.setBatchEntry(std::move(entry));
    return id;
}

BatchObject* GLBatch::findObject(std::int32_t batchId) const
{
    return static_cast<BatchObject*>(m_objects.lookup(batchId));
}

BatchContextEntry* GLBatch::findContext(std::int32_t batchId) const
{
    return static_cast<BatchContextEntry*>(m_contexts.lookup(batchId));
}

WebGLRenderingContext* GLBatch::currentWebGL() const
{
    return m_currentContext && !m_currentContext->context2d() ? m_currentContext->webglContext() : nullptr;
}

void GLBatch::forgetObject(std::int32_t batchId)
{
    if (batchId > 0)
        m_objects.remove(batchId);
}

void GLBatch::forgetContext(BatchContextEntry* entry)
{
    if (entry->batchId() > 0 && m_contexts.lookup(entry->batchId()) == entry)
        m_contexts.remove(entry->batchId());
    if (m_currentContext == entry)
        m_currentContext = nullptr;
}

} // namespace ostrel
