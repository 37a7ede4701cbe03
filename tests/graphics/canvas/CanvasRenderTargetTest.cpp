/*
 * Checks how CanvasRenderTarget objects on one Shared2dContext handle size, texture storage,
 * memory budget, stencil and destruction, against a live GL context. Targets take turns on a
 * single framebuffer and a single depth-stencil buffer, so many tests bind one, then another, and
 * look at what the first still has. Sizing a target only marks it dirty; the next bind() or
 * rebuild() makes the texture, and bindStencil() is a separate step after bind(). Results are read
 * both from GL and from the GlStateShadow record, which have to agree.
 */
#include "runtime/graphics/canvas/CanvasRenderTarget.h"

#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GlStateShadow.h"

#include "platform/gl/EAGLContext.h"
#include "tests/graphics/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace ostrel;
using ostrel::platform::EAGLContext;

namespace {

using Pixel = std::array<std::uint8_t, 4>;

// Holds one reference to the shared context, and each target a test makes adds its own. A test
// that gives up the fixture's reference itself must set shared to null.
class CanvasRenderTargetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Kept so that TearDown can put this context back, whichever one a test leaves current.
        m_host = EAGLContext::currentContext();
        root = std::make_unique<GLContext>(nullptr, GLContext::KindScreen);
        shared = new Shared2dContext(std::make_unique<GLContext>(root.get(), GLContext::KindShared2d));
    }
    void TearDown() override
    {
        // The shared context was created under root, so it is let go before root is destroyed.
        if (shared)
            shared->release();
        root.reset();
        EAGLContext::setCurrentContext(m_host);
    }

    // Fills the bound target's colour through the record.
    static void fill(float r, float g, float b, float a)
    {
        // Both calls go through the record, so the clear colour it holds stays equal to the one in
        // GL.
        GlStateShadow::clearColor(r, g, b, a);
        GlStateShadow::clear(GL_COLOR_BUFFER_BIT);
    }
    // A pixel of a texture, read through a framebuffer of its own on the current context.
    static Pixel texturePixel(GLuint texture, int x, int y)
    {
        // These are raw GL calls the record never sees. Putting the previous framebuffer back at
        // the end keeps the recorded binding true for the code that follows.
        GLint previous = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        GLuint reader = 0;
        glGenFramebuffers(1, &reader);
        glBindFramebuffer(GL_FRAMEBUFFER, reader);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        Pixel pixel {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
        glDeleteFramebuffers(1, &reader);
        return pixel;
    }
    GLint renderbufferWidth(GLuint renderbuffer)
    {
        GLint width = 0;
        // Leaves the renderbuffer bound, through the record so that it knows. This binding does
        // not change what is attached to the framebuffer.
        GlStateShadow::bindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
        return width;
    }

    std::unique_ptr<GLContext> root;
    Shared2dContext* shared = nullptr;

private:
    std::shared_ptr<EAGLContext> m_host;
};

// A full-viewport quad of one colour, drawn only where the stencil holds 0.
void drawWhereStencilIsZero()
{
    static const char* vs = "attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }";
    static const char* fs = "precision mediump float; void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }";
    GLuint program = GlStateShadow::createProgram();
    for (auto [type, source] : {std::pair {GLenum(GL_VERTEX_SHADER), vs}, std::pair {GLenum(GL_FRAGMENT_SHADER), fs}}) {
        GLuint shader = GlStateShadow::createShader(type);
        GlStateShadow::shaderSource(shader, source);
        GlStateShadow::compileShader(shader);
        GlStateShadow::attachShader(program, shader);
        // GL only flags an attached shader for deletion, so it lives on until the program is
        // deleted.
        GlStateShadow::deleteShader(shader);
    }
    // An attribute location takes effect at link time, so it must be bound before linkProgram.
    GlStateShadow::bindAttribLocation(program, 0, "p");
    GlStateShadow::linkProgram(program);
    GlStateShadow::useProgram(program);
    static const GLfloat quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    // With no array buffer bound, the last argument of vertexAttribPointer is read as an address
    // in client memory, which is how quad reaches the draw.
    GlStateShadow::bindBuffer(GL_ARRAY_BUFFER, 0);
    GlStateShadow::vertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
    GlStateShadow::enableVertexAttribArray(0);
    GlStateShadow::enable(GL_STENCIL_TEST);
    // Where the stencil holds 1 the comparison with 0 fails and the pixel keeps its old colour, so
    // the colour afterwards tells what the stencil held.
    GlStateShadow::stencilFunc(GL_EQUAL, 0, 0xFF);
    GlStateShadow::drawArrays(GL_TRIANGLE_STRIP, 0, 4);
    GlStateShadow::disable(GL_STENCIL_TEST);
    GlStateShadow::disableVertexAttribArray(0);
    GlStateShadow::useProgram(0);
    GlStateShadow::deleteProgram(program);
}

} // namespace

// Zero is raised to 1 on its own side only, so 300 x 0 becomes 300 x 1. A negative side drops the
// whole request. One side over the limit collapses both to 1: max + 904 by 100 ends as 1 x 1,
// though 100 alone would fit.
TEST_F(CanvasRenderTargetTest, ResizeRefusesOversizeIgnoresAndMarksOnlyRealChanges)
{
    const std::int32_t max = shared->glContext()->maxTextureSize();
    ASSERT_GT(max, 0);
    struct Case {
        std::int32_t width, height;
        std::int32_t expectWidth, expectHeight;
        bool dirty;
        bool warns;
    };
    // Each row starts from a clean 300 x 150 target.
    const Case cases[] = {
        {0, 0, 1, 1, true, false},          {-1, 50, 300, 150, false, false}, {50, -1, 300, 150, false, false},
        {300, 150, 300, 150, false, false}, {300, 0, 300, 1, true, false},    {max + 904, 100, 1, 1, true, true},
        {10, max + 1, 1, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        CanvasRenderTarget target(*shared, 1);
        EXPECT_EQ(target.width(), 300);
        EXPECT_EQ(target.height(), 150);
        EXPECT_TRUE(target.dirty()) << "storage is made on first use";
        target.resize(300, 150);
        EXPECT_TRUE(target.dirty()) << "an unchanged size leaves the mark";
        // Clears the mark, so that a dirty target after the resize below can only come from that
        // resize.
        EXPECT_TRUE(target.rebuild());
        EXPECT_FALSE(target.rebuild()) << "nothing to do when clean";

        LogCapture log;
        target.resize(c.width, c.height);
        EXPECT_EQ(target.width(), c.expectWidth);
        EXPECT_EQ(target.height(), c.expectHeight);
        EXPECT_EQ(target.dirty(), c.dirty);
        // A 0 x 0 request and an oversized one both end as 1 x 1; hasStorage() is what tells them
        // apart.
        EXPECT_EQ(target.hasStorage(), !c.warns) << "an oversized canvas keeps no storage";
        std::string warning = "CanvasResize(" + std::to_string(c.width) + ", " + std::to_string(c.height)
            + ") exceeds the limitted size(" + std::to_string(max) + ") of this device.";
        EXPECT_EQ(log.contains(warning), c.warns) << ::testing::PrintToString(log.lines());
        EXPECT_EQ(log.contains("WARNING"), c.warns);
    }
}

// A target made at a size leases that size and never the default one first: a game that makes
// a small canvas each frame holds no 300 x 150 storage even for a moment, and a canvas that fits
// in what is left of the budget (where 300 x 150 would not) gets its storage.
TEST_F(CanvasRenderTargetTest, ATargetMadeAtASizeLeasesOnlyThatSize)
{
    const std::uint64_t budget = GraphicsMemory::budget();
    // The budget is shared by all targets, so a destructor restores it however the test is left.
    struct Restore {
        std::uint64_t budget;
        ~Restore() { GraphicsMemory::setBudget(budget); }
    } restore {budget};
    // Memory already leased before the test is counted in, so the expectations below are relative
    // to it.
    const std::uint64_t base = GraphicsMemory::inUse();
    GraphicsMemory::setBudget(base + GraphicsMemory::canvasBytes(64, 64) + 1000);
    {
        CanvasRenderTarget target(*shared, 1, 64, 64);
        EXPECT_TRUE(target.hasStorage());
        EXPECT_EQ(target.width(), 64);
        EXPECT_EQ(target.height(), 64);
        EXPECT_TRUE(target.dirty());
        EXPECT_EQ(GraphicsMemory::inUse(), base + GraphicsMemory::canvasBytes(64, 64));
        // A default-sized lease taken and returned inside the constructor would be gone from
        // inUse() by now, but would still show in the peak.
        EXPECT_EQ(GraphicsMemory::peak(), base + GraphicsMemory::canvasBytes(64, 64)) << "never more at once";
    }
    EXPECT_EQ(GraphicsMemory::inUse(), base);
    {
        LogCapture log;
        CanvasRenderTarget target(*shared, 2, 128, 128);
        EXPECT_FALSE(target.hasStorage()) << "over the budget";
        EXPECT_EQ(target.width(), 1);
        EXPECT_TRUE(log.contains("CanvasResize(128, 128) is over the graphics memory budget: no storage"))
            << ::testing::PrintToString(log.lines());
    }
    // The default size would not fit in the small budget, so the old one comes back before the
    // last target is made.
    GraphicsMemory::setBudget(budget);
    CanvasRenderTarget unsized(*shared, 3, -1, 10);
    EXPECT_EQ(unsized.width(), 300) << "a negative size gives the default";
    EXPECT_EQ(unsized.height(), 150);
    EXPECT_EQ(GraphicsMemory::inUse(), base + GraphicsMemory::canvasBytes(300, 150));
}

TEST_F(CanvasRenderTargetTest, TwoCanvasesDrawnAlternatelyKeepTheirPixels)
{
    CanvasRenderTarget a(*shared, 1);
    CanvasRenderTarget b(*shared, 2);
    a.resize(8, 6);
    b.resize(16, 4);

    a.bind();
    fill(1, 0, 0, 1);
    b.bind();
    fill(0, 0, 1, 1);
    // The first bind of b, which also builds its texture, has already given the shared buffer b's
    // width, with no call to bindStencil().
    EXPECT_EQ(renderbufferWidth(shared->glContext()->getDepthStencilBuffer()), 16);

    // Binding a again re-attaches its texture; the shared stencil buffer, of b's size, stays as
    // it is and off the framebuffer (which is complete without it) until a GL draw asks for it.
    a.bind();
    GLint attached = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &attached);
    EXPECT_EQ(GLuint(attached), a.texture());
    EXPECT_EQ(a.framebuffer(), shared->glContext()->getDefaultFramebuffer()) << "one framebuffer for all";
    EXPECT_EQ(renderbufferWidth(shared->glContext()->getDepthStencilBuffer()), 16);
    GLint stencilType = -1;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &stencilType);
    EXPECT_EQ(stencilType, GL_NONE);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    a.bindStencil();
    EXPECT_EQ(renderbufferWidth(shared->glContext()->getDepthStencilBuffer()), 8);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 8);
    EXPECT_EQ(viewport[3], 6);
    EXPECT_EQ(GlStateShadow::current()->viewportBox, (GLRect {0, 0, 8, 6}));
    fill(0, 1, 0, 1);

    // The far corners are read: (7, 5) is the last pixel of 8 x 6 and (15, 3) the last of 16 x 4.
    // Green in a shows the second fill landed there, and blue in b that it did not spill over.
    EXPECT_EQ(texturePixel(a.texture(), 7, 5), (Pixel {0, 255, 0, 255}));
    EXPECT_EQ(texturePixel(b.texture(), 15, 3), (Pixel {0, 0, 255, 255}));
    EXPECT_NE(a.texture(), b.texture());
}

TEST_F(CanvasRenderTargetTest, ABindOfTheStencilClearsItOnlyWhenItGetsNewStorage)
{
    // The shared stencil takes the size of each canvas a GL draw asks it for: storage of a new
    // size holds whatever the driver left, and is cleared.
    CanvasRenderTarget target(*shared, 1);
    // The different size matters: the stencil goes from 4 x 4 to 6 x 6 and back, so target gets
    // new storage the second time.
    CanvasRenderTarget other(*shared, 2);
    target.resize(4, 4);
    other.resize(6, 6);
    target.bind();
    target.bindStencil();
    fill(0, 0, 0, 0);
    glClearStencil(1);
    GlStateShadow::clear(GL_STENCIL_BUFFER_BIT);
    // The clear value is lasting GL state, so it goes back to 0 before any other code clears the
    // stencil.
    glClearStencil(0);
    other.bind();
    other.bindStencil();
    target.bind();
    target.bindStencil();
    drawWhereStencilIsZero();
    // Green means the ones written earlier are gone and the quad passed the test.
    EXPECT_EQ(texturePixel(target.texture(), 2, 2), (Pixel {0, 255, 0, 255}));

    // Storage of the same size is kept, with its contents: the painter clears what it wrote
    // before it lets go, so a bind needs no clear of its own.
    fill(0, 0, 0, 0);
    glClearStencil(1);
    GlStateShadow::clear(GL_STENCIL_BUFFER_BIT);
    glClearStencil(0);
    GLuint stencil = shared->glContext()->getDepthStencilBuffer();
    target.bind();
    target.bindStencil();
    EXPECT_EQ(shared->glContext()->getDepthStencilBuffer(), stencil);
    drawWhereStencilIsZero();
    // The stencil still holds 1 everywhere, so the quad is rejected and the cleared colour stays.
    EXPECT_EQ(texturePixel(target.texture(), 2, 2), (Pixel {0, 0, 0, 0}));
}

TEST_F(CanvasRenderTargetTest, AResizedCanvasReadsTransparent)
{
    CanvasRenderTarget target(*shared, 1);
    target.resize(6, 6);
    target.bind();
    fill(1, 1, 0, 1);
    GLuint texture = target.texture();
    EXPECT_EQ(texturePixel(texture, 3, 3), (Pixel {255, 255, 0, 255}));

    // One side grows and the other shrinks. Of the points read below, (9, 4) is the new far corner
    // and (3, 3) was yellow before the resize.
    target.resize(10, 5);
    target.bind();
    EXPECT_EQ(target.texture(), texture) << "the texture is kept, its storage renewed";
    EXPECT_FALSE(target.dirty());
    for (auto [x, y] : {std::pair {0, 0}, {9, 4}, {3, 3}})
        EXPECT_EQ(texturePixel(texture, x, y), (Pixel {0, 0, 0, 0}));

    // A texture handed away leaves 0 and the mark: the next bind makes a fresh one.
    target.setTexture(0);
    target.setDirty(true);
    target.bind();
    EXPECT_NE(target.texture(), 0u);
    // The target no longer knows this texture and will not delete it, so the test does.
    GlStateShadow::deleteTexture(texture);
}

TEST_F(CanvasRenderTargetTest, DestroyingTheBoundTargetBindsFramebufferZero)
{
    auto target = std::make_unique<CanvasRenderTarget>(*shared, 1);
    auto other = std::make_unique<CanvasRenderTarget>(*shared, 2);
    // Two targets and the fixture make three.
    EXPECT_EQ(shared->refCount(), 3) << "one reference per target";
    target->bind();
    other->bind();
    shared->setRenderTarget(target.get());
    GLuint texture = target->texture();
    GLuint framebuffer = target->framebuffer();

    // The other target was bound last, but the recorded render target is what counts: destroying
    // one that is not recorded leaves the shared framebuffer bound.
    other.reset();
    EXPECT_EQ(shared->renderTarget(), target.get()) << "another target's end leaves the record";
    EXPECT_EQ(GlStateShadow::current()->framebuffer, framebuffer);

    target.reset();
    EXPECT_EQ(shared->renderTarget(), nullptr);
    EXPECT_EQ(shared->refCount(), 1);
    GLint bound = -1;
    // GL is asked as well as the record, since an unbind made in only one of them would leave the
    // two apart.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(GlStateShadow::current()->framebuffer, 0u);
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_TRUE(glIsFramebuffer(framebuffer)) << "the shared framebuffer stays";
}

TEST_F(CanvasRenderTargetTest, TheLastTargetEndsTheSharedContextItHeld)
{
    auto target = std::make_unique<CanvasRenderTarget>(*shared, 1);
    target->bind();
    shared->release();
    // Keeps TearDown from releasing a second time.
    shared = nullptr;
    EXPECT_EQ(root->childCount(), 1) << "the target still holds it";
    // Drops the last reference, which ends the shared context and takes its GL context off root's
    // children. Root must still be alive here.
    target.reset();
    EXPECT_EQ(root->childCount(), 0);
}
