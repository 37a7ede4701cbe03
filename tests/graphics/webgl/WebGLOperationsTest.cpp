// The WebGL calls on a real GL context: the refusals and their log texts, the
// bindings the context holds, the unpack flags, the padded size checks, and the
// viewport mapped onto the screen.

#include "runtime/core/DisplayMetrics.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GlStateShadow.h"
#include "runtime/graphics/image/Image.h"
#include "runtime/graphics/webgl/ImageCache.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"
#include "runtime/script/TypedArrayView.h"
#include "runtime/web/dom/HTMLCanvasElement.h"
#include "tests/graphics/LogCapture.h"
#include "tests/graphics/ScreenFixture.h"
#include "tests/graphics/gl/GlCallLog.h"
#include "tests/graphics/image/ImageFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

using namespace ostrel;

// Each test gets one context without a canvas, so it draws straight onto a 64 x 64 screen and its
// viewport is subject to the screen mapping.
class WebGLOperationsTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        makeScreen(64, 64);
        cache = std::make_unique<ImageCache>(root.get());
        // The last field is offScreenOnly; false lets the context below take the screen.
        environment = {root.get(), cache.get(), false};
        gl = WebGLRenderingContext::create(nullptr, 0, environment);
    }
    void TearDown() override
    {
        // The reverse of the setup order: the context uses the cache and the screen, and the cache
        // uses the screen.
        gl.reset();
        cache.reset();
        ScreenFixture::TearDown();
    }

    // A texture of 2 x 2 read back through a framebuffer of our own, bottom row first.
    std::vector<std::uint8_t> readTexture(WebGLTexture* texture, int width, int height)
    {
        // The cast comes first so that the product is computed in size_t and not in int.
        std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
        ObjectRef<WebGLFramebuffer> framebuffer = gl->createFramebuffer();
        gl->bindFramebuffer(GL_FRAMEBUFFER, framebuffer.get());
        gl->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        // This goes through the context's own readPixels, so its checks apply: the view must be of
        // the byte kind and hold width * height * 4 bytes, 16 for a 2 x 2 texture.
        gl->readPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data(), pixels.size(), kElementUint8);
        // Unbound before the local reference goes, so later calls in the test draw on the screen
        // again.
        gl->bindFramebuffer(GL_FRAMEBUFFER, nullptr);
        return pixels;
    }

    std::unique_ptr<ImageCache> cache;
    WebGLEnvironment environment;
    ObjectRef<WebGLRenderingContext> gl;
};

TEST_F(WebGLOperationsTest, RefusedCallsLogTheirTextAndLeaveGLAlone)
{
    // The witness for all cases: whatever a refused call does, unit 0 must still hold this texture
    // afterwards.
    ObjectRef<WebGLTexture> bound = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, bound.get());
    struct Case {
        const char* expected;
        std::function<void()> call;
    } cases[] = {
        {"WebGL.bindTexture: Error(GL_INVALID_VALUE): texture id inValid",
         [&] {
             // Built by hand, since createTexture would never give a name with the top bit set.
             ObjectRef<WebGLTexture> huge(new WebGLTexture(nullptr, 0x80000000u));
             gl->bindTexture(GL_TEXTURE_2D, huge.get());
             // Its destructor would delete a name GL never gave.
             huge->detachFromCache();
         }},
        {"WebGL.texImage2D: Error(GL_INVALID_VALUE): format or type invalid",
         [&] {
             // 16 bytes are exactly enough for 2 x 2 RGBA, so only the format can be the reason
             // for the refusal.
             std::uint8_t bytes[16] = {};
             gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, bytes, 16);
         }},
        {"WebGL.texImage2D: Error(GL_INVALID_OPERATION): buffer size not big enough",
         [&] {
             // One byte short of the 2 * 2 * 4 = 16 that are needed.
             std::uint8_t bytes[15] = {};
             gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes, 15);
         }},
        {"WebGL.texImage2D: Error(GL_INVALID_ENUM): format must be the same as internalformat",
         [&] {
             // A valid 1 x 1 picture, so the call has an image to work with and fails only because
             // GL_RGB differs from GL_RGBA.
             test::PngLayout layout;
             layout.width = 1;
             layout.height = 1;
             layout.rows = {1, 2, 3, 4};
             test::Bytes png = test::makePng(layout);
             ObjectRef<Image> image = Image::create(nullptr);
             // A failed ASSERT leaves only this lambda. The loop goes on, and the missing log text
             // then fails the case as well.
             ASSERT_TRUE(image->loadFromMemory(png.data(), png.size()));
             gl->texImage2DImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_RGB, GL_UNSIGNED_BYTE, image.get());
         }},
        {"WebGL.texSubImage2D: Error(GL_INVALID_VALUE): no image data",
         [&] { gl->texSubImage2DImage(GL_TEXTURE_2D, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); }},
        {"WebGL.renderbufferStorage: Error(GL_INVALID_ENUM): invalid internalformat",
         [&] { gl->renderbufferStorage(GL_RENDERBUFFER, GL_RGBA, 4, 4); }},
        {"WebGL.readPixels: Error(GL_INVALID_VALUE): no destination ArrayBufferView",
         [&] { gl->readPixelsToBuffer(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0, 1); }},
        {"WebGL.readPixels: Error(GL_INVALID_OPERATION): ArrayBufferView was the wrong type for the pixel format",
         [&] {
             // Four bytes are also too few for one float RGBA pixel, which takes 16, so the
             // message shows that the type is checked before the size.
             std::uint8_t bytes[4];
             gl->readPixelsToBuffer(0, 0, 1, 1, GL_RGBA, GL_FLOAT, bytes, 4, 1);
         }},
    };
    for (Case& c : cases) {
        // A new capture for each case, so a text logged by an earlier one cannot satisfy this one.
        LogCapture log;
        c.call();
        EXPECT_TRUE(log.contains(c.expected)) << c.expected;
        EXPECT_EQ(GlStateShadow::boundTextureName(0, GL_TEXTURE_2D), bound->glName()) << c.expected;
    }
}

TEST_F(WebGLOperationsTest, TheContextHoldsItsBindingsUntilUnboundOrDeleted)
{
    ObjectRef<WebGLBuffer> vertices = gl->createBuffer();
    ObjectRef<WebGLBuffer> indices = gl->createBuffer();
    gl->bindBuffer(GL_ARRAY_BUFFER, vertices.get());
    gl->bindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices.get());
    EXPECT_EQ(gl->getParameter(GL_ARRAY_BUFFER_BINDING).asObject(), vertices.get());
    // One reference is the test's own and one is the context's binding slot. The counts of 1
    // further down show that the slot has let go.
    EXPECT_EQ(vertices->refCount(), 2);

    gl->bindBuffer(GL_ARRAY_BUFFER, nullptr);
    EXPECT_EQ(gl->getParameter(GL_ARRAY_BUFFER_BINDING).asObject(), nullptr);
    // The shadow is checked too, as an empty slot in the context would not prove that GL was told.
    EXPECT_EQ(GlStateShadow::current()->arrayBuffer, 0u);
    EXPECT_EQ(vertices->refCount(), 1);

    // Deleting an unbound buffer leaves the bound one alone; deleting the bound one empties its slot.
    gl->deleteBuffer(vertices.get());
    EXPECT_EQ(gl->getParameter(GL_ELEMENT_ARRAY_BUFFER_BINDING).asObject(), indices.get());
    gl->deleteBuffer(indices.get());
    EXPECT_EQ(gl->getParameter(GL_ELEMENT_ARRAY_BUFFER_BINDING).asObject(), nullptr);
    // The object outlives its GL buffer because the test still holds it; name 0 marks it as
    // deleted.
    EXPECT_EQ(indices->glName(), 0u);

    ObjectRef<WebGLTexture> texture = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, texture.get());
    gl->deleteTexture(texture.get());
    EXPECT_EQ(gl->getParameter(GL_TEXTURE_BINDING_2D).asObject(), nullptr);
    // Deleting a bound texture also gives up the reference the texture unit held, so only the
    // test's is left.
    EXPECT_EQ(texture->refCount(), 1);
}

// A bind of what the unit already holds is dropped (the driver would revalidate its fragment
// state for nothing); any other change of the unit's binding still reaches GL.
TEST_F(WebGLOperationsTest, ABindReachesGLOnlyWhenTheUnitHoldsSomethingElse)
{
    ObjectRef<WebGLTexture> first = gl->createTexture();
    ObjectRef<WebGLTexture> second = gl->createTexture();
    // Asks GL itself instead of the shadow. It starts at -1, so a query that writes nothing is not
    // taken for "no texture".
    auto glBound = [] {
        GLint name = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        return static_cast<GLuint>(name);
    };
    // The trailing space in the prefix keeps other GL calls whose names merely begin the same way
    // out of the count.
    auto bindCalls = [](const GlCallLog& log) {
        int count = 0;
        for (const std::string& call : log.calls())
            count += call.rfind("glBindTexture ", 0) == 0;
        return count;
    };

    // The steps share one context and each starts from the bindings the previous one left, so
    // neither their order nor their counts can be changed singly.
    struct Step {
        const char* what;
        std::function<void()> run;
        int calls;
    } steps[] = {
        {"first bind", [&] { gl->bindTexture(GL_TEXTURE_2D, first.get()); }, 1},
        {"same texture again", [&] { gl->bindTexture(GL_TEXTURE_2D, first.get()); }, 0},
        {"another texture", [&] { gl->bindTexture(GL_TEXTURE_2D, second.get()); }, 1},
        {"the first on unit 1",
         [&] {
             // The first texture was bound earlier, but on unit 0. Unit 1 is still empty, so the
             // bind must go through: what is held is tracked for each unit.
             gl->activeTexture(GL_TEXTURE1);
             gl->bindTexture(GL_TEXTURE_2D, first.get());
         },
         1},
        {"back on unit 0, what it holds",
         [&] {
             // Changing the active unit binds nothing, and unit 0 still holds the second texture,
             // so no bind call is expected.
             gl->activeTexture(GL_TEXTURE0);
             gl->bindTexture(GL_TEXTURE_2D, second.get());
         },
         0},
        // Other code of the runtime binding by name on the same context (the screen's compositor).
        {"after a bind by name",
         [&] {
             // One call for the bind by name and one for the context's. If the context trusted
             // only its own record, it would take the second texture as still bound and drop the
             // other call.
             GlStateShadow::bindTexture(GL_TEXTURE_2D, first->glName());
             gl->bindTexture(GL_TEXTURE_2D, second.get());
         },
         2},
        {"null", [&] { gl->bindTexture(GL_TEXTURE_2D, nullptr); }, 1},
        {"null again", [&] { gl->bindTexture(GL_TEXTURE_2D, nullptr); }, 0},
    };
    for (const Step& step : steps) {
        // Started anew for each step, so it holds the calls of this step alone.
        GlCallLog log;
        step.run();
        EXPECT_EQ(bindCalls(log), step.calls) << step.what;
    }
    EXPECT_EQ(glBound(), 0u);

    // A deleted texture's name may come back for a new one: the new one is bound for real.
    gl->bindTexture(GL_TEXTURE_2D, second.get());
    gl->deleteTexture(second.get());
    ObjectRef<WebGLTexture> third = gl->createTexture();
    {
        GlCallLog log;
        gl->bindTexture(GL_TEXTURE_2D, third.get());
        EXPECT_EQ(bindCalls(log), 1);
    }
    EXPECT_EQ(glBound(), third->glName());
}

TEST_F(WebGLOperationsTest, PixelStoreTakesOnlyWhatWebGLAllows)
{
    // The rows run in order on one context, and the last two columns are the state after each row.
    // Alignment 3 is refused and leaves the default 4, 8 is taken and stays, the value 2 switches
    // the flip on like any non-zero one, and the colour space row changes neither.
    struct Row {
        GLenum pname;
        GLint value;
        GLint unpackAfter;
        bool flipAfter;
    } rows[] = {
        {GL_UNPACK_ALIGNMENT, 3, 4, false},
        {GL_UNPACK_ALIGNMENT, 8, 8, false},
        {0x9240 /* UNPACK_FLIP_Y_WEBGL */, 2, 8, true},
        {0x9243 /* UNPACK_COLORSPACE_CONVERSION_WEBGL */, 0, 8, true},
        {0x9240, 0, 8, false},
    };
    for (const Row& row : rows) {
        gl->pixelStorei(row.pname, row.value);
        EXPECT_EQ(GlStateShadow::current()->unpackAlignment, row.unpackAfter);
        EXPECT_EQ(gl->flipY(), row.flipAfter);
    }
}

TEST_F(WebGLOperationsTest, ByteUploadsPremultiplyFlipAndNeedPaddedRows)
{
    ObjectRef<WebGLTexture> texture = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, texture.get());
    // Rows top to bottom: red at half alpha, then green.
    std::uint8_t bytes[16] = {255, 0, 0, 128, 255, 0, 0, 128, 0, 255, 0, 255, 0, 255, 0, 255};
    gl->pixelStorei(0x9241 /* premultiply */, 1);
    gl->pixelStorei(0x9240 /* flip */, 1);
    gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes, sizeof bytes);
    // Both flags are context state and would apply to the later uploads of this test as well.
    gl->pixelStorei(0x9241, 0);
    gl->pixelStorei(0x9240, 0);
    std::vector<std::uint8_t> read = readTexture(texture.get(), 2, 2);
    // Flipped: GL's first row is now the green one; the red row is premultiplied.
    EXPECT_EQ((std::vector<int>(read.begin(), read.begin() + 4)), (std::vector<int> {0, 255, 0, 255}));
    // The second row starts at byte 2 * 4 = 8. Premultiplied, red becomes 255 * 128 / 255 = 128
    // and alpha stays 128.
    EXPECT_EQ((std::vector<int>(read.begin() + 8, read.begin() + 12)), (std::vector<int> {128, 0, 0, 128}));

    // An odd-width RGB upload at alignment 4: 3 x 2 needs one padded row (12) plus 9 bytes.
    std::vector<std::uint8_t> rgb(21, 7);
    {
        LogCapture log;
        // 20 bytes, one less than the 12 + 9 = 21 needed: the last row is counted without its
        // padding, the one before it with it.
        gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGB, 3, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data(), 20);
        EXPECT_TRUE(log.contains("buffer size not big enough"));
    }
    {
        LogCapture log;
        gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGB, 3, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data(), 21);
        EXPECT_FALSE(log.contains("WebGL.texImage2D"));
    }
    LogCapture log;
    // A negative width ends in the same refusal and never reaches GL as a huge unsigned size.
    gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, -1, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgb.data(), 21);
    EXPECT_TRUE(log.contains("buffer size not big enough"));
}

TEST_F(WebGLOperationsTest, ReadPixelsChecksTheViewAgainstTheType)
{
    // Every row reads 2 x 2 pixels, which takes 16 bytes as bytes, 64 as floats and 8 in the
    // packed 16-bit type. A row has either the wrong view kind or one byte too few, or it is
    // right. An empty message means that the read is refused without a log line.
    struct Row {
        GLenum format;
        GLenum type;
        std::size_t bytes;
        std::uint8_t kind;
        const char* message; // null: the read is made
    } rows[] = {
        {GL_RGBA, GL_UNSIGNED_BYTE, 16, kElementUint16, "need Uint8Array for type"},
        {GL_RGBA, GL_UNSIGNED_BYTE, 15, kElementUint8, "buffer size not enough"},
        {GL_RGBA, GL_UNSIGNED_BYTE, 16, kElementUint8, nullptr},
        {GL_RGBA, GL_FLOAT, 64, kElementUint8, "need Float32Array for type"},
        {GL_RGBA, GL_FLOAT, 63, kElementFloat32, "buffer size not big enough"},
        {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 8, kElementUint16, nullptr},
        {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 7, kElementUint16, "buffer size not big enough"},
        {GL_RGBA, 0x8D61 /* HALF_FLOAT_OES */, 16, kElementUint8, "need Uint16Array for type"},
        {GL_LUMINANCE, GL_UNSIGNED_BYTE, 0, kElementUint8, ""},
    };
    for (const Row& row : rows) {
        // Large enough for the biggest row. The context is told row.bytes, so a short view is only
        // claimed and never overrun.
        std::vector<std::uint8_t> bytes(64, 0xEE);
        LogCapture log;
        gl->readPixels(0, 0, 2, 2, row.format, row.type, bytes.data(), row.bytes, row.kind);
        if (row.message && *row.message) {
            EXPECT_TRUE(log.contains(std::string("WebGL.readPixels: Error(GL_INVALID_OPERATION): ") + row.message))
                << row.message;
        } else {
            EXPECT_FALSE(log.contains("WebGL.readPixels")) << row.type;
        }
        // Covers the silent refusal too: an empty message is not null, so the first byte must
        // still be 0xEE.
        if (row.message) {
            EXPECT_EQ(bytes[0], 0xEE) << "nothing written when refused";
        }
    }
    // A huge rectangle is refused, not multiplied past 32 bits.
    std::uint8_t four[4] = {};
    LogCapture log;
    // The rectangle would need 40,000,000,000 bytes, far more than 32 bits can hold, against the 4
    // on offer.
    gl->readPixels(0, 0, 100000, 100000, GL_RGBA, GL_UNSIGNED_BYTE, four, 4, kElementUint8);
    EXPECT_TRUE(log.contains("buffer size not enough"));
}

TEST_F(WebGLOperationsTest, DepthStencilStorageFollowsThePackedExtension)
{
    ObjectRef<WebGLRenderbuffer> renderbuffer = gl->createRenderbuffer();
    gl->bindRenderbuffer(GL_RENDERBUFFER, renderbuffer.get());
    LogCapture log;
    gl->renderbufferStorage(GL_RENDERBUFFER, 0x84F9 /* DEPTH_STENCIL */, 8, 8);
    // The width is 8 on both kinds of driver: without the packed extension the call logs its text,
    // but the storage is still made.
    EXPECT_EQ(gl->getRenderbufferParameter(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH), 8);
    if (root->packedDepthStencil()) {
        EXPECT_FALSE(log.contains("invalid internalformat"));
        // A stencil size above zero shows that the storage is really combined and not depth alone.
        EXPECT_GT(gl->getRenderbufferParameter(GL_RENDERBUFFER, GL_RENDERBUFFER_STENCIL_SIZE), 0);
    } else {
        EXPECT_TRUE(log.contains("invalid internalformat"));
    }
    // A name that is no renderbuffer parameter is answered with -1.
    EXPECT_EQ(gl->getRenderbufferParameter(GL_RENDERBUFFER, GL_TEXTURE_MIN_FILTER), -1);
}

TEST_F(WebGLOperationsTest, TheViewportIsMappedOntoTheScreenOnlyThere)
{
    // A 100 x 100 canvas at scale 2 placed 10 px from the left edge.
    DisplayMetrics::setViewSize(220, 200, 1);
    DisplayMetrics::setDesignWidth(100);
    DisplayMetrics::setDesignHeight(100);
    DisplayMetrics::setStyleWidth(200);
    DisplayMetrics::setStyleHeight(200);
    DisplayMetrics::setStyleLeft(10);
    DisplayMetrics::setStyleTop(0);
    // The setters only store their values; the scale and the offset read below come from this
    // call. The scale is 200 / 100 = 2.
    DisplayMetrics::recompute();
    ASSERT_FLOAT_EQ(DisplayMetrics::getScaleX(), 2);
    ASSERT_FLOAT_EQ(DisplayMetrics::getOffsetX(), 10);

    gl->viewport(0, 0, 100, 100);
    auto viewport = [] {
        // The shadow has the rectangle GL was given, which is where the mapping shows; script's
        // own numbers stay 0, 0, 100, 100.
        GLRect r = GlStateShadow::current()->viewportBox;
        return std::array<int, 4> {r.x, r.y, r.width, r.height};
    };
    // x is 0 * 2 + 10 = 10, and the sides are 100 * 2 = 200.
    EXPECT_EQ(viewport(), (std::array<int, 4> {10, 0, 200, 200}));
    ObjectRef<WebGLFramebuffer> framebuffer = gl->createFramebuffer();
    // No viewport call follows. The bind itself must send script's rectangle again, unmapped for a
    // framebuffer object and mapped once the screen is back.
    gl->bindFramebuffer(GL_FRAMEBUFFER, framebuffer.get());
    EXPECT_EQ(viewport(), (std::array<int, 4> {0, 0, 100, 100}));
    gl->bindFramebuffer(GL_FRAMEBUFFER, nullptr);
    EXPECT_EQ(viewport(), (std::array<int, 4> {10, 0, 200, 200}));
}

TEST_F(WebGLOperationsTest, VectorUniformsSetOnlyWholeVectorsAndShortAttributeArraysNothing)
{
    // All three elements of u are used in the sum, since the linker may drop uniforms that do not
    // affect the result.
    const char* vertex = "attribute vec4 p; uniform vec2 u[3]; void main() { gl_Position = p + vec4(u[0] + u[1] + "
                         "u[2], 0.0, 0.0); }";
    const char* fragment = "void main() { gl_FragColor = vec4(1.0); }";
    ObjectRef<WebGLProgram> program = gl->createProgram();
    for (auto [type, source] :
         {std::pair {GLenum(GL_VERTEX_SHADER), vertex}, std::pair {GLenum(GL_FRAGMENT_SHADER), fragment}}) {
        ObjectRef<WebGLShader> shader = gl->createShader(type);
        gl->shaderSource(shader.get(), source);
        gl->compileShader(shader.get());
        ASSERT_EQ(gl->getShaderParameter(shader.get(), GL_COMPILE_STATUS), GL_TRUE)
            << gl->getShaderInfoLog(shader.get());
        gl->attachShader(program.get(), shader.get());
    }
    gl->linkProgram(program.get());
    ASSERT_EQ(gl->getProgramParameter(program.get(), GL_LINK_STATUS), GL_TRUE);
    // Uniform values go to the program in use, so it has to be made current before uniformfv.
    gl->useProgram(program.get());
    GLint location = gl->getUniformLocation(program.get(), "u");
    ASSERT_GE(location, 0);
    const GLfloat five[5] = {1, 2, 3, 4, 5};
    // Five floats make 5 / 2 = 2 whole vectors: u[0] gets 1, 2 and u[1] gets 3, 4. The 5 is
    // dropped, and u[2] keeps the zeros that linking gave it.
    gl->uniformfv(location, 2, five, 5);
    GLfloat read[2] = {};
    // glGetUniformfv reads a single element, so each one is looked up under its own indexed name.
    glGetUniformfv(program->glName(), gl->getUniformLocation(program.get(), "u[1]"), read);
    EXPECT_FLOAT_EQ(read[0], 3);
    EXPECT_FLOAT_EQ(read[1], 4);
    glGetUniformfv(program->glName(), gl->getUniformLocation(program.get(), "u[2]"), read);
    EXPECT_FLOAT_EQ(read[0], 0) << "the fifth value makes no third vector";
    EXPECT_EQ(gl->getError(), GLenum(GL_NO_ERROR));

    const GLfloat two[2] = {9, 9};
    // Sets a known value first. The next call offers two floats for three components and must do
    // nothing, so the attribute stays 1 and does not become 9.
    gl->vertexAttribf(0, 4, std::array<GLfloat, 4> {1, 1, 1, 1}.data());
    gl->vertexAttribfv(0, 3, two, 2);
    GLfloat current[4] = {};
    glGetVertexAttribfv(0, GL_CURRENT_VERTEX_ATTRIB, current);
    EXPECT_FLOAT_EQ(current[0], 1);

    // Attaching a second vertex shader is refused by the program's record, GL still hears it.
    ObjectRef<WebGLShader> another = gl->createShader(GL_VERTEX_SHADER);
    LogCapture log;
    // The vertex shader from the loop above is still attached. This one has no source, which does
    // not matter, as GL lets a shader be attached before it is compiled.
    gl->attachShader(program.get(), another.get());
    EXPECT_TRUE(log.contains("attachShader attachShader error"));
}
