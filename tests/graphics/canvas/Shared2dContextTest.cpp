/*
 * Wraps a child of a screen root in a Shared2dContext and asks GL whether the child's framebuffer,
 * colour texture and stencil buffer fit together. The one test depends on its order: the child is
 * inspected and drawn to while current, the root then reads the pixels back through the shared
 * texture, and the release comes last so that its effects on the root can be seen.
 */
#include "runtime/graphics/canvas/Shared2dContext.h"

#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GLContextServices.h"

#include "platform/gl/EAGLContext.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ostrel;
using ostrel::platform::EAGLContext;

namespace {

// Making a GLContext changes the current EAGL context, so the one found before the test is put
// back after it.
class Shared2dContextTest : public ::testing::Test {
protected:
    void SetUp() override { m_hostContext = EAGLContext::currentContext(); }
    void TearDown() override { EAGLContext::setCurrentContext(m_hostContext); }

private:
    std::shared_ptr<EAGLContext> m_hostContext;
};

// Reads whichever framebuffer is bound at the call, so the caller binds first. A query that fails
// leaves the initial 0.
GLint attachment(GLenum point, GLenum what)
{
    GLint value = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, point, what, &value);
    return value;
}

} // namespace

TEST_F(Shared2dContextTest, CompleteFramebufferOnAChildThatSharesWithTheRoot)
{
    GLContext root(nullptr, GLContext::KindScreen);
    // Held by a raw pointer because its life goes by reference count: it starts at 1, and the
    // single release() below ends it.
    auto* shared = new Shared2dContext(std::make_unique<GLContext>(&root, GLContext::KindShared2d));
    EXPECT_EQ(shared->refCount(), 1);
    GLContext* gl = shared->glContext();
    EXPECT_EQ(gl->kind(), 9);
    EXPECT_EQ(gl->parent(), &root);
    EXPECT_EQ(root.childCount(), 1);
    ASSERT_EQ(GLContext::current(), gl);

    glBindFramebuffer(GL_FRAMEBUFFER, gl->getDefaultFramebuffer());
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(GLuint(attachment(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME)), shared->texture());
    EXPECT_EQ(attachment(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_TEXTURE);
    EXPECT_EQ(GLuint(attachment(GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME)),
              gl->getDepthStencilBuffer());
    GLint stencilWidth = 0;
    glBindRenderbuffer(GL_RENDERBUFFER, gl->getDepthStencilBuffer());
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &stencilWidth);
    EXPECT_EQ(stencilWidth, 4);
    EXPECT_EQ(gl->viewportWidth(), 4);
    EXPECT_FALSE(gl->viewportDirty());

    // Drawn in the child, read in the root: one share group.
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    root.makeCurrent();
    ASSERT_TRUE(glIsTexture(shared->texture()));
    GLuint readBack = 0;
    glGenFramebuffers(1, &readBack);
    glBindFramebuffer(GL_FRAMEBUFFER, readBack);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, shared->texture(), 0);
    unsigned char pixel[4] = {};
    // The child's clear to (1, 0, 0, 1) should read as bytes 255, 0, 0, 255.
    glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[3], 255);
    glDeleteFramebuffers(1, &readBack);

    int target = 0;
    shared->setRenderTarget(reinterpret_cast<CanvasRenderTarget*>(&target));
    EXPECT_EQ(shared->renderTarget(), reinterpret_cast<CanvasRenderTarget*>(&target));

    // The name is copied now because the object cannot be asked for it after release().
    GLuint texture = shared->texture();
    shared->release();
    EXPECT_EQ(root.childCount(), 0);
    EXPECT_EQ(GLContext::current(), &root);
    EXPECT_FALSE(glIsTexture(texture));
}
