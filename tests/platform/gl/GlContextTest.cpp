/*
 * Checks the context wrapper against real GL and EGL state, not only against what it reports.
 * Textures serve as the probe: a name made in one context must be known to its share group and
 * unknown outside it. Other tests follow the current context through nested scopes, parking and
 * the release of the last outside owner. The current context is kept per thread, so the fixture
 * clears it after each test.
 */
#include "platform/gl/EAGLContext.h"
#include "platform/gl/ScopedCurrentContext.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

using namespace ostrel::platform;

namespace {

// Without a share group the context starts one of its own. A failure is only recorded here,
// because ASSERT cannot be used in a function that returns a value; callers assert on the pointer
// before using it.
std::shared_ptr<EAGLContext> makeContext(std::shared_ptr<EAGLSharegroup> sharegroup = nullptr)
{
    auto context = EAGLContext::create(EAGLRenderingAPI::OpenGLES2, std::move(sharegroup));
    EXPECT_TRUE(context);
    return context;
}

// A 1x1 texture of the given RGBA colour, made in the current context.
GLuint makeTexture(std::array<uint8_t, 4> colour)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter expects mipmaps, and this texture has only level 0.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, colour.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// Reads the texture's one texel through a framebuffer of the current context; 0 when it cannot.
uint32_t readTexel(GLuint texture)
{
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // Starts as zeros, so an incomplete framebuffer gives 0. Tests therefore use colours that are
    // not all zero.
    std::array<uint8_t, 4> texel {};
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    // Red goes in the highest byte: {10, 200, 30, 255} reads as 0x0AC81EFF.
    return (uint32_t(texel[0]) << 24) | (uint32_t(texel[1]) << 16) | (uint32_t(texel[2]) << 8) | texel[3];
}

class GlContextTest : public ::testing::Test {
protected:
    // The current context is kept alive while current, so without this it would outlive its test
    // and be current in the next one. It also runs when an ASSERT ends the test early.
    void TearDown() override { EAGLContext::setCurrentContext(nullptr); }
};

} // namespace

TEST_F(GlContextTest, ContextRunsOpenGLES2OnTheCurrentThread)
{
    auto context = makeContext();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->api(), EAGLRenderingAPI::OpenGLES2);
    ASSERT_TRUE(context->sharegroup());
    // Creating a context does not make it current.
    EXPECT_EQ(EAGLContext::currentContext(), nullptr);

    ASSERT_TRUE(EAGLContext::setCurrentContext(context));
    EXPECT_EQ(EAGLContext::currentContext(), context);
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::string(version).rfind("OpenGL ES", 0), 0u) << version;

    // Current is per thread: another thread starts with none.
    std::shared_ptr<EAGLContext> seenElsewhere = context;
    // The variable begins as the context, so a null afterwards proves that the other thread stored
    // its own answer. The join ends that thread before the value is read.
    std::thread([&] { seenElsewhere = EAGLContext::currentContext(); }).join();
    EXPECT_EQ(seenElsewhere, nullptr);

    ASSERT_TRUE(EAGLContext::setCurrentContext(nullptr));
    EXPECT_EQ(EAGLContext::currentContext(), nullptr);
    // With no context bound GL has no version to give, which shows that the release reached EGL.
    EXPECT_EQ(glGetString(GL_VERSION), nullptr);
}

TEST_F(GlContextTest, TextureMadeInOneContextIsSeenByItsShareGroupOnly)
{
    auto root = makeContext();
    ASSERT_TRUE(root);
    auto child = makeContext(root->sharegroup());
    auto stranger = makeContext();
    ASSERT_TRUE(child && stranger);
    EXPECT_EQ(child->sharegroup(), root->sharegroup());
    EXPECT_NE(stranger->sharegroup(), root->sharegroup());

    EAGLContext::setCurrentContext(root);
    GLuint texture = makeTexture({10, 200, 30, 255});
    // Completes the upload before another context of the group uses the texture.
    glFinish();

    EAGLContext::setCurrentContext(child);
    EXPECT_TRUE(glIsTexture(texture));
    EXPECT_EQ(readTexel(texture), 0x0AC81EFFu);

    EAGLContext::setCurrentContext(stranger);
    // Names are counted per share group, so this holds only while the stranger has made no texture
    // of its own that could get the same number.
    EXPECT_FALSE(glIsTexture(texture));
}

TEST_F(GlContextTest, ShareGroupOutlivesTheContextThatStartedIt)
{
    auto first = makeContext();
    ASSERT_TRUE(first);
    auto second = makeContext(first->sharegroup());
    ASSERT_TRUE(second);
    EAGLContext::setCurrentContext(second);
    GLuint texture = makeTexture({1, 2, 3, 4});
    glFinish();
    EAGLContext::setCurrentContext(nullptr);

    // A new member must share with a live context, not with the destroyed first one.
    auto sharegroup = first->sharegroup();
    // Nothing else owns the first context, so this destroys it; the sharegroup pointer was taken
    // beforehand, and second keeps the texture's group alive.
    first.reset();
    auto third = makeContext(sharegroup);
    ASSERT_TRUE(third);
    EAGLContext::setCurrentContext(third);
    EXPECT_EQ(readTexel(texture), 0x01020304u);
}

TEST_F(GlContextTest, ScopeRestoresTheSavedContextEvenWhenNested)
{
    auto host = makeContext();
    auto runtime = makeContext();
    ASSERT_TRUE(host && runtime);
    auto child = makeContext(runtime->sharegroup());
    ASSERT_TRUE(child);
    EAGLContext::setCurrentContext(host);
    {
        // Saves host and makes runtime current until the end of the block.
        ScopedCurrentContext outer(runtime);
        EXPECT_EQ(EAGLContext::currentContext(), runtime);
        {
            // Without an argument the scope only saves what is current and switches nothing. Its
            // end must bring back runtime even though the block changed to child by a direct call.
            ScopedCurrentContext inner;
            EAGLContext::setCurrentContext(child);
            EXPECT_EQ(EAGLContext::currentContext(), child);
        }
        EXPECT_EQ(EAGLContext::currentContext(), runtime);
        {
            // An explicit null does switch: no context is current inside this block.
            ScopedCurrentContext none(nullptr);
            EXPECT_EQ(EAGLContext::currentContext(), nullptr);
        }
        EXPECT_EQ(EAGLContext::currentContext(), runtime);
    }
    EXPECT_EQ(EAGLContext::currentContext(), host);
    // The GL state reached is the host's own, not only the record of it.
    EXPECT_NE(eglGetCurrentContext(), EGL_NO_CONTEXT);
    // Made after the scopes have ended, the texture shows which context GL really uses: it must be
    // unknown to runtime and known to host.
    GLuint texture = makeTexture({9, 9, 9, 9});
    EAGLContext::setCurrentContext(runtime);
    EXPECT_FALSE(glIsTexture(texture));
    EAGLContext::setCurrentContext(host);
    EXPECT_TRUE(glIsTexture(texture));
}

TEST_F(GlContextTest, ParkedContextStaysBoundUntilAnotherIsMadeCurrentOrItGoes)
{
    auto context = makeContext();
    auto other = makeContext();
    ASSERT_TRUE(context && other);
    ASSERT_TRUE(EAGLContext::setCurrentContext(context));
    // The raw EGL handle is kept because currentContext reports null once the context is parked,
    // while the binding underneath remains.
    EGLContext bound = eglGetCurrentContext();
    EAGLContext::parkCurrentContext();
    EXPECT_EQ(EAGLContext::currentContext(), nullptr);
    // Still bound underneath, so that making it current again is no switch at all.
    EXPECT_EQ(eglGetCurrentContext(), bound);
    ASSERT_TRUE(EAGLContext::setCurrentContext(context));
    EXPECT_EQ(eglGetCurrentContext(), bound);
    // Another context takes the place; a plain release still releases.
    EAGLContext::parkCurrentContext();
    ASSERT_TRUE(EAGLContext::setCurrentContext(other));
    EXPECT_NE(eglGetCurrentContext(), bound);
    ASSERT_TRUE(EAGLContext::setCurrentContext(nullptr));
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    // A parked context that goes is unbound first.
    ASSERT_TRUE(EAGLContext::setCurrentContext(context));
    EAGLContext::parkCurrentContext();
    // Parking must not keep the context alive, or this would not destroy it. EGL puts off
    // destroying a context that is still bound, hence the unbinding first.
    context.reset();
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
}

TEST_F(GlContextTest, CurrentContextStaysAliveWhileCurrent)
{
    // A weak pointer watches the context without owning it, so once the block ends the only owner
    // left is the current-context record.
    std::weak_ptr<EAGLContext> watched;
    {
        auto context = makeContext();
        ASSERT_TRUE(context);
        watched = context;
        EAGLContext::setCurrentContext(context);
    }
    EXPECT_FALSE(watched.expired());
    EAGLContext::setCurrentContext(nullptr);
    EXPECT_TRUE(watched.expired());
}

TEST_F(GlContextTest, DiscardFramebufferIsCallableWhenOffered)
{
    // Mesa offers GL_EXT_discard_framebuffer; elsewhere the function may be null and callers skip the discard.
    auto context = makeContext();
    ASSERT_TRUE(context);
    EAGLContext::setCurrentContext(context);
    auto discard = EAGLContext::discardFramebufferFunction();
    ASSERT_NE(discard, nullptr);

    GLuint framebuffer = 0;
    GLuint renderbuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &renderbuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, 4, 4);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffer);
    // glGetError hands out one recorded error at a time, so the loop empties them all; the check
    // after the discard then speaks for the discard alone.
    while (glGetError() != GL_NO_ERROR) { }
    // For a framebuffer object the extension takes attachment points such as this one; the default
    // framebuffer has other names.
    const GLenum attachments[] = {GL_DEPTH_ATTACHMENT};
    discard(GL_FRAMEBUFFER, 1, attachments);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteRenderbuffers(1, &renderbuffer);
    glDeleteFramebuffers(1, &framebuffer);
}
