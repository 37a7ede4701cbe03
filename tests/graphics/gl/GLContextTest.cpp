/*
 * Exercises a tree of GL contexts, a screen root with off-screen children, against real EAGL
 * contexts. The tests follow which context is current as contexts are made, switched and ended,
 * how viewport and scissor are mapped for the screen, and when the drawing buffer presents or an
 * owed screen clear is made. Factories in a shared services object let tests replace the state
 * record, the drawing buffer and its program with versions that write down what was asked of them.
 * Those factories must be set before the context that uses them needs the object.
 */
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GlStateShadow.h"

#include "runtime/core/DisplayMetrics.h"

#include "platform/gl/EAGLContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace ostrel;
using ostrel::platform::EAGLContext;

namespace {

// The real record, with the finish a switch issues written down.
class RecordingShadow final : public IGlStateShadow {
public:
    explicit RecordingShadow(std::vector<std::string>& log)
        : m_log(log)
    {
    }

    // Passed on unchanged, like every call here except the finish, so that the inner record is the
    // one GlStateShadow::current() gives to recordedRects.
    void makeCurrent(bool apply) override { m_inner.makeCurrent(apply); }
    void initVertexAttribs() override { m_inner.initVertexAttribs(); }
    GLuint boundFramebuffer() const override { return m_inner.boundFramebuffer(); }
    void finishBeforeSwitch() override
    {
        m_log.push_back("finish");
        m_inner.finishBeforeSwitch();
    }
    void setStats(GLStats* stats) override { m_inner.setStats(stats); }
    void setScreenFramebuffer(GLuint framebuffer) override { m_inner.setScreenFramebuffer(framebuffer); }

private:
    GlStateShadow m_inner;
    // Refers to the fixture's log. The contexts are locals of the tests, so they and their records
    // go before the fixture does.
    std::vector<std::string>& m_log;
};

// A rendering context with fixed rectangles and no texture. The scissor differs from the viewport
// in origin and size, so a mapping that mixed the two up would show in the expected numbers.
class SizedRenderContext final : public ICanvasContext, public IViewportSource {
public:
    std::int32_t kind() const override { return Kind2D; }
    void commit() override { }
    std::uint32_t textureId() const override { return 0; }
    GLRect viewportRect() const override { return viewport; }
    GLRect scissorRect() const override { return scissor; }

    GLRect viewport {0, 0, 100, 50};
    GLRect scissor {5, 5, 20, 10};
};

// Gives each test its own services object whose state records write to the fixture's log. The
// display metrics are shared by the whole process, so they are reset before and after each test,
// and the EAGL context found at the start is put back at the end.
class GLContextTest : public ::testing::Test {
protected:
    std::shared_ptr<GLContextServices> services = std::make_shared<GLContextServices>();
    void SetUp() override
    {
        m_hostContext = EAGLContext::currentContext();
        // Set before any test makes a context with these services. The lambda reaches the log
        // through the fixture, so it must not be called after the fixture has gone.
        services->makeStateShadow = [this] { return std::make_unique<RecordingShadow>(log); };
        DisplayMetrics::reset();
    }
    void TearDown() override
    {
        DisplayMetrics::reset();
        EAGLContext::setCurrentContext(m_hostContext);
    }

    // Written in the exact format that rects() returns, so a plain string comparison tells whether
    // GL was touched.
    static constexpr const char* kMarked = "viewport 1,2,3,4 scissor 1,2,3,4";
    // Sets GL's rectangles behind the record: a call that issues nothing leaves this mark.
    static void markRects()
    {
        glViewport(1, 2, 3, 4);
        glScissor(1, 2, 3, 4);
    }
    static std::string rect(const GLint* r)
    {
        return std::to_string(r[0]) + "," + std::to_string(r[1]) + "," + std::to_string(r[2]) + ","
            + std::to_string(r[3]);
    }
    // GL's viewport and scissor as glGet reads them.
    static std::string rects()
    {
        GLint v[4] = {};
        GLint s[4] = {};
        glGetIntegerv(GL_VIEWPORT, v);
        glGetIntegerv(GL_SCISSOR_BOX, s);
        return "viewport " + rect(v) + " scissor " + rect(s);
    }
    // The same as the current record holds them.
    static std::string recordedRects()
    {
        const GlStateShadow* shadow = GlStateShadow::current();
        // Returns text that matches no rectangle string, so a missing record fails the comparison
        // instead of being dereferenced.
        if (!shadow)
            return "no record";
        const GLRect& v = shadow->viewportBox;
        const GLRect& s = shadow->scissorBox;
        GLint vv[4] = {v.x, v.y, v.width, v.height};
        GLint ss[4] = {s.x, s.y, s.width, s.height};
        return "viewport " + rect(vv) + " scissor " + rect(ss);
    }

    std::vector<std::string> log;

private:
    std::shared_ptr<EAGLContext> m_hostContext;
};

} // namespace

TEST_F(GLContextTest, TreeSharesFactsCountsChildrenAndHandsCurrencyBack)
{
    auto root = std::make_unique<GLContext>(nullptr, GLContext::KindScreen, services);
    ASSERT_TRUE(root->eaglContext());
    EXPECT_EQ(GLContext::current(), root.get());
    EXPECT_EQ(EAGLContext::currentContext(), root->eaglContext());
    EXPECT_GT(root->maxTextureSize(), 0);
    // EAGL offers no window framebuffer under name 0, so the root has to have a named one.
    EXPECT_NE(root->getDefaultFramebuffer(), 0u);

    auto child = std::make_unique<GLContext>(root.get(), GLContext::KindShared2d);
    EXPECT_EQ(GLContext::current(), child.get());
    // Holds only while no other context is made between these two.
    EXPECT_EQ(child->id(), root->id() + 1);
    EXPECT_EQ(child->maxTextureSize(), root->maxTextureSize());
    EXPECT_EQ(child->packedDepthStencil(), root->packedDepthStencil());
    EXPECT_EQ(root->childCount(), 1);
    EXPECT_EQ(child->eaglContext()->sharegroup(), root->eaglContext()->sharegroup());
    EXPECT_NE(child->getDepthStencilBuffer(), 0u);

    // A texture made in the child is seen by the root: one share group.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    root->makeCurrent();
    EXPECT_TRUE(glIsTexture(texture));
    // Deleted from the root although the child made it, which the common share group allows.
    glDeleteTextures(1, &texture);

    // The child must be current when it ends, or there would be no currency for the root to take
    // back.
    child->makeCurrent();
    child.reset();
    EXPECT_EQ(root->childCount(), 0);
    EXPECT_EQ(GLContext::current(), root.get());
    EXPECT_EQ(EAGLContext::currentContext(), root->eaglContext());

    // The last context has no parent to hand over to, so both the GLContext and the EAGL notion of
    // current end up null.
    root.reset();
    EXPECT_EQ(GLContext::current(), nullptr);
    EXPECT_EQ(EAGLContext::currentContext(), nullptr);
}

// Work between a caller's GL calls may switch contexts and end some: the keeper hands the
// caller's context back, unless that one went meanwhile.
TEST_F(GLContextTest, CurrentKeeperPutsTheCallersContextBackUnlessItWent)
{
    auto root = std::make_unique<GLContext>(nullptr, GLContext::KindScreen, services);
    auto a = std::make_unique<GLContext>(root.get(), GLContext::KindShared2d);
    auto b = std::make_unique<GLContext>(root.get(), GLContext::KindShared2d);
    a->makeCurrent();
    {
        GLContext::CurrentKeeper keep;
        b->makeCurrent();
        // b is current when it ends, which alone would make the root current, its parent. Getting
        // a back is therefore the keeper's doing.
        b.reset();
    }
    EXPECT_EQ(GLContext::current(), a.get());
    EXPECT_EQ(EAGLContext::currentContext(), a->eaglContext());
    {
        GLContext::CurrentKeeper outer;
        {
            GLContext::CurrentKeeper keep;
            // Both keepers remember a, which ends while current and leaves the root in its place.
            // The inner keeper, then the outer one, must notice that a has gone and leave the root
            // current.
            a.reset();
        }
        EXPECT_EQ(GLContext::current(), root.get()) << "a context that went is not made current";
    }
    EXPECT_EQ(GLContext::current(), root.get());
}

TEST_F(GLContextTest, SwitchingFinishesOnlyWhenLeavingAChild)
{
    GLContext root(nullptr, GLContext::KindScreen, services);
    GLContext child(&root, GLContext::KindShared2d);

    // Making the child already switched contexts, so whatever that logged is dropped before the
    // checks start.
    log.clear();
    child.makeCurrent();
    EXPECT_TRUE(log.empty()) << "making the current context current again issues nothing";

    root.makeCurrent();
    // Compares the whole log, so a second finish would fail as surely as a missing one.
    EXPECT_EQ(log, std::vector<std::string> {"finish"});

    log.clear();
    // The opposite direction, from root to child, must log no finish even though the EAGL context
    // does change.
    child.makeCurrent();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(EAGLContext::currentContext(), child.eaglContext());
}

TEST_F(GLContextTest, ExtensionMustBeAWholeWord)
{
    struct Case {
        const char* extensions;
        bool found;
    };
    // A match counts only when it is bounded by spaces or the ends of the string. The fifth row
    // needs the search to go on after a longer name that merely starts with the wanted one, and a
    // null list counts as empty.
    const Case cases[] = {
        {"GL_OES_packed_depth_stencil", true},
        {"GL_A GL_OES_packed_depth_stencil", true},
        {"GL_OES_packed_depth_stencil GL_B", true},
        {"GL_OES_packed_depth_stencil_x GL_B", false},
        {"GL_OES_packed_depth_stencil_x GL_OES_packed_depth_stencil", true},
        {"XGL_OES_packed_depth_stencil", false},
        {"GL_OES_packed_depth", false},
        {"", false},
        {nullptr, false},
    };
    // A null list is printed as text because streaming a null char pointer is undefined.
    for (const auto& c : cases)
        EXPECT_EQ(GLContext::hasExtension(c.extensions, "GL_OES_packed_depth_stencil"), c.found)
            << (c.extensions ? c.extensions : "(null)");
}

TEST_F(GLContextTest, ScreenFramebufferMapsViewportAndScissorOffScreenDoesNot)
{
    // View 100 x 50 points at scale 2, canvas 100 x 50 placed 5 points from the left:
    // scale 2 and offset (10, 0) in screen pixels.
    DisplayMetrics::setViewSize(100, 50, 2);
    DisplayMetrics::setDesignWidth(100);
    DisplayMetrics::setDesignHeight(50);
    DisplayMetrics::setStyleWidth(100);
    DisplayMetrics::setStyleHeight(50);
    DisplayMetrics::setStyleLeft(5);
    DisplayMetrics::recompute();
    // Every rectangle expected below is worked out from these three values, so the test stops here
    // if they are wrong.
    ASSERT_FLOAT_EQ(DisplayMetrics::getScaleX(), 2);
    ASSERT_FLOAT_EQ(DisplayMetrics::getOffsetX(), 10);
    ASSERT_FLOAT_EQ(DisplayMetrics::getOffsetY(), 0);

    GLContext root(nullptr, GLContext::KindScreen, services);
    SizedRenderContext canvas;
    markRects();
    root.applyViewportAndScissor(true);
    EXPECT_EQ(rects(), kMarked) << "nothing without a rendering context";

    root.setRenderContext(&canvas);
    root.applyViewportAndScissor(false);
    // Each origin is doubled and moved by (10, 0), each size only doubled. The scissor 5,5,20,10
    // becomes x = 5 * 2 + 10 = 20, y = 5 * 2 + 0 = 10, width 40 and height 20.
    EXPECT_EQ(rects(), "viewport 10,0,200,100 scissor 20,10,40,20");
    EXPECT_EQ(recordedRects(), rects());
    EXPECT_TRUE(root.viewportMapped());

    // Unchanged mapping: nothing again unless forced.
    markRects();
    root.applyViewportAndScissor(false);
    EXPECT_EQ(rects(), kMarked);
    // Forcing issues the rectangles even though the mapping is the same. This is what brings GL
    // back in line after calls made behind the record.
    root.applyViewportAndScissor(true);
    EXPECT_EQ(rects(), "viewport 10,0,200,100 scissor 20,10,40,20");

    // Rendering off screen: the rectangles go unchanged.
    GLuint offScreen = 0;
    glGenFramebuffers(1, &offScreen);
    // Bound through the record, not with a raw GL call, so that the record knows the screen
    // framebuffer is no longer the target.
    GlStateShadow::bindFramebuffer(GL_FRAMEBUFFER, offScreen);
    // Not forced, yet the rectangles are issued, because going from the screen to an off-screen
    // target changes the mapping.
    root.applyViewportAndScissor(false);
    EXPECT_EQ(rects(), "viewport 0,0,100,50 scissor 5,5,20,10");
    EXPECT_FALSE(root.viewportMapped());
    EXPECT_FALSE(root.scissorMapped());
    // Bound back before the delete. Deleting a bound framebuffer makes GL fall back to 0, which
    // the record would not learn from the raw call.
    GlStateShadow::bindFramebuffer(GL_FRAMEBUFFER, root.getDefaultFramebuffer());
    glDeleteFramebuffers(1, &offScreen);

    // A child is always off screen, even on its own default framebuffer.
    GLContext child(&root, GLContext::KindShared2d);
    child.setRenderContext(&canvas);
    markRects();
    child.applyViewportAndScissor(true);
    EXPECT_EQ(rects(), "viewport 0,0,100,50 scissor 5,5,20,10");
    EXPECT_EQ(recordedRects(), rects());
}

TEST_F(GLContextTest, ViewportSizeAndStencilBuffer)
{
    GLContext root(nullptr, GLContext::KindScreen, services);
    GLContext child(&root, GLContext::KindShared2d);
    // A new child starts with a stored size of 0 by 0, so setting the same values is no change.
    child.setViewportSize(0, 0);
    EXPECT_FALSE(child.viewportDirty()) << "the stored size does not dirty";
    child.setViewportSize(8, 6);
    EXPECT_TRUE(child.viewportDirty());

    markRects();
    child.resizeDepthStencilBuffer(8, 6);
    // The resize applies the viewport itself, which is why the dirty flag is clear afterwards. The
    // scissor keeps the mark because the resize does not touch it.
    EXPECT_EQ(rects(), "viewport 0,0,8,6 scissor 1,2,3,4");
    EXPECT_FALSE(child.viewportDirty());
    GLint width = 0;
    GLint stencilName = 0;
    // This query and the next read the bound renderbuffer and framebuffer, so they rely on the
    // resize leaving the child's own ones bound.
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &stencilName);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(GLuint(stencilName), child.getDepthStencilBuffer());

    // A root without a screen buffer makes a stencil buffer of the screen's pixel size.
    DisplayMetrics::setViewSize(30, 20, 2);
    // The child was current until here. The root has to be current for its stencil buffer to be
    // made and then queried in its own context.
    root.makeCurrent();
    GLuint stencil = root.getDepthStencilBuffer();
    ASSERT_NE(stencil, 0u);
    // The buffer is made on the first request and kept: a second request returns the same name.
    EXPECT_EQ(root.getDepthStencilBuffer(), stencil);
    GLint height = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    // 20 points at scale 2 give 40 pixels.
    EXPECT_EQ(height, 40);
}

namespace {

// Kept outside the fake because the context owns the drawing buffer, while the test still has to
// read the counts. It must be declared before the context so that it outlives it.
struct DrawingBufferLog {
    int made = 0;
    bool flip = false;
    std::vector<GLuint> textures;
    int presents = 0;
};

class FakeDrawingBuffer final : public IDrawingBuffer {
public:
    explicit FakeDrawingBuffer(DrawingBufferLog& log)
        : m_log(log)
    {
    }
    // Only the texture name is written down; the size is ignored.
    void setTexture(GLuint texture, std::int32_t, std::int32_t) override { m_log.textures.push_back(texture); }
    void present() override { ++m_log.presents; }

private:
    DrawingBufferLog& m_log;
};

} // namespace

TEST_F(GLContextTest, DrawingBufferPresentsOnlyASubmittedFrameWithARenderContext)
{
    DrawingBufferLog record;
    services->makeDrawingBuffer = [&](GLContext&, bool flip) {
        // Counts how often a buffer is asked for. The flip reaches the factory only here, so a
        // later source with another flip cannot change it.
        ++record.made;
        record.flip = flip;
        return std::make_unique<FakeDrawingBuffer>(record);
    };
    services->makeDrawingBufferProgram = [] { return std::make_unique<IDrawingBufferProgram>(); };

    GLContext root(nullptr, GLContext::KindScreen, services);
    SizedRenderContext canvas;
    // Set by hand in place of five real draws, to follow the number through the presents below.
    root.stats().drawCalls = 5;
    root.presentDrawingBuffer();
    EXPECT_EQ(root.stats().lastFrameDrawCalls, 0) << "nothing was presented";

    root.setDrawingBufferSource(7, true, 4, 4);
    // The second source reuses the buffer made for the first: its texture is passed on, its flip
    // of false has no effect.
    root.setDrawingBufferSource(8, false, 4, 4);
    EXPECT_TRUE(root.frameSubmitted());
    EXPECT_EQ(record.made, 1);
    EXPECT_TRUE(record.flip) << "the first flip holds";
    EXPECT_EQ(record.textures, (std::vector<GLuint> {7, 8}));

    // A submitted frame alone is not enough. The frame stays submitted, so the same call succeeds
    // once a rendering context is set.
    root.presentDrawingBuffer();
    EXPECT_EQ(record.presents, 0) << "no rendering context yet";
    root.setRenderContext(&canvas);
    root.presentDrawingBuffer();
    EXPECT_EQ(record.presents, 1);
    // The presented frame's draw calls become the last frame's.
    EXPECT_EQ(root.stats().lastFrameDrawCalls, 5);
    EXPECT_EQ(root.stats().drawCalls, 0);

    // The reverse case: the rendering context is still there, but no frame is submitted, so the
    // count stays at 1.
    root.clearFrameSubmitted();
    root.presentDrawingBuffer();
    EXPECT_EQ(record.presents, 1);

    // One blit program for the whole tree, held by the root.
    GLContext child(&root, GLContext::KindShared2d);
    // Asked of the child first, so that the root must then return the very program the child got.
    IDrawingBufferProgram* program = child.getDrawingBufferShader();
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(root.getDrawingBufferShader(), program);
    // The tree counts its draw calls in one record, the root's.
    EXPECT_EQ(&child.stats(), &root.stats());
}

namespace {

// A root whose screen clears are counted instead of made.
class CountingScreen final : public GLContext {
public:
    explicit CountingScreen(std::shared_ptr<const GLContextServices> services)
        : GLContext(nullptr, KindScreen, std::move(services))
    {
    }
    int clears = 0;
    GLContext* currentAtClear = nullptr;

protected:
    void clearScreenStorage() override
    {
        ++clears;
        // Noted at the moment of the clear, since the caller's context may be current again by the
        // time the test looks.
        currentAtClear = GLContext::current();
    }
};

} // namespace

TEST_F(GLContextTest, AnOwedScreenClearWaitsUntilSomethingOtherThanTheDrawingBufferShows)
{
    DrawingBufferLog record;
    services->makeDrawingBuffer = [&](GLContext&, bool) { return std::make_unique<FakeDrawingBuffer>(record); };
    services->makeDrawingBufferProgram = [] { return std::make_unique<IDrawingBufferProgram>(); };
    CountingScreen root(services);
    SizedRenderContext canvas;
    SizedRenderContext other;
    EXPECT_FALSE(root.presentsDrawingBuffer());
    root.setRenderContext(&canvas);
    root.setDrawingBufferSource(7, true, 4, 4);
    EXPECT_TRUE(root.presentsDrawingBuffer());
    root.presentDrawingBuffer();
    EXPECT_TRUE(root.drawingBufferPresented());

    // The next frame's drawing-buffer present covers the screen: the owed clear is never made.
    root.oweScreenClear();
    root.clearFrameSubmitted();
    EXPECT_FALSE(root.drawingBufferPresented());
    // Setting the same rendering context again must not settle the debt, or the clear count below
    // would not be 0.
    root.setRenderContext(&canvas);
    root.setDrawingBufferSource(7, true, 4, 4);
    root.presentDrawingBuffer();
    // The present cancels the debt without making the clear, because the blit covers the screen
    // anyway.
    EXPECT_FALSE(root.screenClearOwed());
    EXPECT_EQ(root.clears, 0);

    // Another rendering context, or the source going, gets the screen cleared first, once.
    root.oweScreenClear();
    root.setRenderContext(&other);
    EXPECT_EQ(root.clears, 1);
    // The debt was paid by the change of rendering context, so settling again finds nothing owed
    // and the count stays at 1.
    root.settleScreenClear();
    EXPECT_EQ(root.clears, 1);
    root.oweScreenClear();
    // Uses the name of the texture submitted above. With the source gone nothing will cover the
    // screen, so the clear owed just before is made at once.
    root.forgetDrawingBufferSource(7);
    EXPECT_EQ(root.clears, 2);
    EXPECT_FALSE(root.presentsDrawingBuffer());

    // A clear settled while a child is current is made on the screen, and the child stays current.
    GLContext child(&root, GLContext::KindShared2d);
    root.oweScreenClear();
    root.settleScreenClear();
    EXPECT_EQ(root.clears, 3);
    // The child was current when the clear was settled, so the root had to be made current for it
    // and the child put back afterwards.
    EXPECT_EQ(root.currentAtClear, &root);
    EXPECT_EQ(GLContext::current(), &child);
}
