#include "runtime/ios/iOSGLContext.h"

#include "runtime/graphics/gl/GLContextServices.h"
#include "runtime/ios/EAGLContextScope.h"

#include "platform/gl/EAGLContext.h"
#include "platform/gl/GLLayer.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ostrel;
using ostrel::platform::EAGLContext;
using ostrel::platform::EAGLRenderingAPI;
using ostrel::platform::GLLayer;

namespace {

class iOSGLContextTest : public ::testing::Test {
protected:
    void SetUp() override { m_hostContext = EAGLContext::currentContext(); }
    void TearDown() override { EAGLContext::setCurrentContext(m_hostContext); }

    static std::shared_ptr<GLLayer> makeLayer(double width, double height, double scale)
    {
        auto layer = std::make_shared<GLLayer>();
        layer->setOpaque(true);
        layer->setBounds(width, height);
        layer->setContentsScale(scale);
        return layer;
    }

private:
    std::shared_ptr<EAGLContext> m_hostContext;
};

GLint renderbufferSize(GLuint renderbuffer, GLenum which)
{
    GLint value = 0;
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, which, &value);
    return value;
}

} // namespace

TEST_F(iOSGLContextTest, LayerStorageAtViewSizeTimesScaleAndClearReachesTheScreen)
{
    iOSGLContext root;
    EXPECT_EQ(root.kind(), 13);
    EXPECT_EQ(root.parent(), nullptr);
    ASSERT_NE(root.colorRenderbuffer(), 0u);
    ASSERT_NE(root.depthStencilRenderbuffer(), 0u);
    EXPECT_EQ(root.getDepthStencilBuffer(), root.depthStencilRenderbuffer());

    auto layer = makeLayer(40, 30, 2);
    root.allocateScreenStorage(layer);
    EXPECT_EQ(renderbufferSize(root.colorRenderbuffer(), GL_RENDERBUFFER_WIDTH), 80);
    EXPECT_EQ(renderbufferSize(root.colorRenderbuffer(), GL_RENDERBUFFER_HEIGHT), 60);
    EXPECT_EQ(renderbufferSize(root.depthStencilRenderbuffer(), GL_RENDERBUFFER_WIDTH), 80);
    glBindFramebuffer(GL_FRAMEBUFFER, root.getDefaultFramebuffer());
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));

    glViewport(0, 0, 80, 60);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    root.swapBuffers();
    ASSERT_EQ(layer->presentCount(), 1u);
    ASSERT_EQ(layer->screenImage().width(), 80);
    ASSERT_EQ(layer->screenImage().height(), 60);
    EXPECT_EQ(layer->screenImage().pixel(0, 0), 0x00FF00FFu);
    EXPECT_EQ(layer->screenImage().pixel(79, 59), 0x00FF00FFu);

    // A new layout follows a resized layer; the next present shows the new size.
    layer->setBounds(20, 10);
    root.allocateScreenStorage(layer);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    root.swapBuffers();
    EXPECT_EQ(layer->screenImage().width(), 40);
    EXPECT_EQ(layer->screenImage().pixel(39, 19), 0x0000FFFFu);
}

TEST_F(iOSGLContextTest, PresentFromAChildStillShowsTheScreen)
{
    iOSGLContext root;
    auto layer = makeLayer(8, 8, 1);
    root.allocateScreenStorage(layer);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    GLContext child(&root, GLContext::KindShared2d);
    ASSERT_EQ(GLContext::current(), &child);
    root.swapBuffers();
    EXPECT_EQ(GLContext::current(), &root);
    EXPECT_EQ(layer->screenImage().pixel(4, 4), 0xFF0000FFu);
}

TEST_F(iOSGLContextTest, WithoutLayerStoragePresentFailsQuietly)
{
    // A layer without area gives no storage: the failure is logged and drawing goes on.
    iOSGLContext root;
    auto layer = makeLayer(0, 0, 2);
    root.allocateScreenStorage(layer);
    root.swapBuffers();
    EXPECT_EQ(layer->presentCount(), 0u);
    EXPECT_TRUE(layer->screenImage().isEmpty());
    EXPECT_EQ(GLContext::current(), &root);

    // The next layout with an area recovers.
    layer->setBounds(4, 4);
    root.allocateScreenStorage(layer);
    root.swapBuffers();
    EXPECT_EQ(layer->presentCount(), 1u);
}

TEST_F(iOSGLContextTest, ContextScopeRestoresTheHostsContextOnEveryExit)
{
    auto host = EAGLContext::create(EAGLRenderingAPI::OpenGLES2);
    ASSERT_TRUE(host);
    ASSERT_TRUE(EAGLContext::setCurrentContext(host));

    EAGLContextScope scope;
    // First entry: the runtime has no context of its own yet, so none is current.
    scope.enterNativeContext();
    EXPECT_EQ(EAGLContext::currentContext(), nullptr);
    auto root = std::make_unique<iOSGLContext>();
    scope.exitNativeContext();
    EXPECT_EQ(EAGLContext::currentContext(), host);

    // Later entries bring back the runtime's context, whatever the host made current.
    auto other = EAGLContext::create(EAGLRenderingAPI::OpenGLES2);
    EAGLContext::setCurrentContext(other);
    scope.enterNativeContext();
    EXPECT_EQ(EAGLContext::currentContext(), root->eaglContext());
    scope.exitNativeContext();
    EXPECT_EQ(EAGLContext::currentContext(), other);

    scope.enterNativeContext();
    root.reset();
    scope.exitNativeContext();
    EXPECT_EQ(EAGLContext::currentContext(), other);
}

// Runtime GL work done outside an entry (script run in the page between frames) may leave
// one of the runtime's contexts current: the screen's or a child's. Entering then must not
// take it for the host's: restoring it on exit would keep a torn-down runtime's GL context
// current and alive under the next runtime of the process.
TEST_F(iOSGLContextTest, ContextScopeNeverRestoresTheRuntimesOwnContextAsTheHosts)
{
    for (bool childLeftCurrent : {false, true}) {
        SCOPED_TRACE(childLeftCurrent ? "a child's context left current" : "the screen's context left current");
        EAGLContext::setCurrentContext(nullptr);
        EAGLContextScope scope;
        scope.enterNativeContext();
        auto root = std::make_unique<iOSGLContext>();
        auto child = std::make_unique<GLContext>(root.get(), GLContext::KindShared2d);
        root->makeCurrent();
        std::weak_ptr<EAGLContext> rootContext = root->eaglContext();
        std::weak_ptr<EAGLContext> childContext = child->eaglContext();
        scope.exitNativeContext();
        EXPECT_EQ(EAGLContext::currentContext(), nullptr);

        EAGLContext::setCurrentContext(childLeftCurrent ? child->eaglContext() : root->eaglContext());
        scope.enterNativeContext();
        EXPECT_EQ(EAGLContext::currentContext(), rootContext.lock());
        child.reset();
        root.reset();
        scope.exitNativeContext();
        EXPECT_EQ(EAGLContext::currentContext(), nullptr);
        EXPECT_TRUE(rootContext.expired() && childContext.expired()) << "the gone runtime's GL contexts outlived it";
    }
}
