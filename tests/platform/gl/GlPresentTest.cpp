#include "tests/support/GlFixture.h"

#include "platform/gl/EAGLContext.h"
#include "platform/gl/GLLayer.h"
#include "platform/gl/ScopedCurrentContext.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace ostrel::platform;

namespace {

class GlPresentTest : public GlFixture { };

void clearTo(float r, float g, float b, float a)
{
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

} // namespace

TEST_F(GlPresentTest, ClearedLayerReachesTheScreenImage)
{
    EXPECT_TRUE(screen().isEmpty());
    EXPECT_EQ(layer()->presentCount(), 0u);

    clearTo(1, 0.5f, 0, 1);
    ASSERT_TRUE(present());
    // 32 x 24 points at scale 2.
    ASSERT_EQ(screen().width(), 64);
    ASSERT_EQ(screen().height(), 48);
    for (auto [x, y] : {std::pair {0, 0}, {63, 0}, {0, 47}, {63, 47}, {31, 20}})
        EXPECT_EQ(screen().pixel(x, y), 0xFF8000FFu) << x << "," << y;
    EXPECT_EQ(layer()->presentCount(), 1u);

    // Each present counts and replaces the picture; drawing without a present does not show.
    clearTo(0, 0, 1, 1);
    ASSERT_TRUE(present());
    clearTo(0, 1, 0, 1);
    EXPECT_EQ(screen().pixel(5, 5), 0x0000FFFFu);
    EXPECT_EQ(layer()->presentCount(), 2u);
}

TEST_F(GlPresentTest, ScreenImageStartsWithTheTopRow)
{
    clearTo(0, 0, 1, 1);
    // GL's y runs upwards, so the top 8 pixel rows are y 40..47.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 40, 64, 8);
    clearTo(1, 0, 0, 1);
    glDisable(GL_SCISSOR_TEST);
    ASSERT_TRUE(present());
    EXPECT_EQ(screen().pixel(10, 0), 0xFF0000FFu);
    EXPECT_EQ(screen().pixel(10, 7), 0xFF0000FFu);
    EXPECT_EQ(screen().pixel(10, 8), 0x0000FFFFu);
    EXPECT_EQ(screen().pixel(10, 47), 0x0000FFFFu);
}

TEST_F(GlPresentTest, OpaqueLayerShowsNoAlpha)
{
    // The frame loop clears to transparent black; on an opaque layer that shows as black.
    clearTo(0, 0, 0, 0);
    ASSERT_TRUE(present());
    EXPECT_EQ(screen().pixel(0, 0), 0x000000FFu);

    layer()->setOpaque(false);
    clearTo(0, 0, 0.5f, 0.5f);
    ASSERT_TRUE(present());
    EXPECT_EQ(screen().pixel(0, 0), 0x00008080u);
}

TEST_F(GlPresentTest, PresentKeepsTheCallersBindings)
{
    GLuint other = 0;
    glGenFramebuffers(1, &other);
    glBindFramebuffer(GL_FRAMEBUFFER, other);
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer());
    clearTo(0, 0, 0, 1);
    ASSERT_TRUE(context()->presentRenderbuffer(GL_RENDERBUFFER));
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), other);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), colorRenderbuffer());
    glDeleteFramebuffers(1, &other);
}

TEST_F(GlPresentTest, OnlyALayersRenderbufferCanBePresented)
{
    GLuint plain = 0;
    glGenRenderbuffers(1, &plain);
    glBindRenderbuffer(GL_RENDERBUFFER, plain);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, 8, 8);
    EXPECT_FALSE(context()->presentRenderbuffer(GL_RENDERBUFFER));
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    EXPECT_FALSE(context()->presentRenderbuffer(GL_RENDERBUFFER));
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer());
    EXPECT_FALSE(context()->presentRenderbuffer(GL_FRAMEBUFFER));
    EXPECT_EQ(layer()->presentCount(), 0u);
    EXPECT_TRUE(screen().isEmpty());

    // Giving the layer to another renderbuffer takes it from the first.
    EXPECT_TRUE(context()->renderbufferStorageFromLayer(GL_RENDERBUFFER, layer()));
    glBindRenderbuffer(GL_RENDERBUFFER, plain);
    EXPECT_TRUE(context()->renderbufferStorageFromLayer(GL_RENDERBUFFER, layer()));
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer());
    EXPECT_FALSE(context()->presentRenderbuffer(GL_RENDERBUFFER));
    glDeleteRenderbuffers(1, &plain);
}

TEST_F(GlPresentTest, LayoutFollowsTheLayerSize)
{
    struct Case {
        double width, height, scale;
        int pixelWidth, pixelHeight;
    };
    for (const Case& c : {Case {20, 10, 1, 20, 10}, Case {20.7, 10.2, 3, 62, 30}, Case {16, 9, 2.5, 40, 22}}) {
        ASSERT_TRUE(layout(c.width, c.height, c.scale));
        clearTo(0, 1, 0, 1);
        ASSERT_TRUE(present());
        EXPECT_EQ(screen().width(), c.pixelWidth);
        EXPECT_EQ(screen().height(), c.pixelHeight);
        EXPECT_EQ(screen().pixel(c.pixelWidth - 1, c.pixelHeight - 1), 0x00FF00FFu);
    }

    // A layer without area gives no storage and is refused.
    EXPECT_FALSE(layout(0, 10, 2));
    EXPECT_FALSE(layout(10, 10, 0));
}

TEST_F(GlPresentTest, ChildContextPresentsTheSharedScreenRenderbuffer)
{
    clearTo(1, 1, 0, 1);
    glFinish();
    auto child = EAGLContext::create(EAGLRenderingAPI::OpenGLES2, context()->sharegroup());
    ASSERT_TRUE(child);
    {
        // present makes its own context current for the copy and puts the caller's back.
        ScopedCurrentContext scope(child);
        glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer());
    }
    ASSERT_TRUE(child->presentRenderbuffer(GL_RENDERBUFFER));
    EXPECT_EQ(EAGLContext::currentContext(), context());
    EXPECT_EQ(screen().pixel(3, 3), 0xFFFF00FFu);
}

TEST_F(GlPresentTest, ScreenImageRoundTripsThroughPng)
{
    clearTo(0, 0, 1, 1);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 47, 1, 1);
    clearTo(1, 0, 0, 1);
    glDisable(GL_SCISSOR_TEST);
    ASSERT_TRUE(present());

    std::string path = ::testing::TempDir() + "gl-present-roundtrip.png";
    ASSERT_TRUE(screen().writePng(path));
    auto read = ScreenImage::readPng(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->width(), 64);
    EXPECT_EQ(read->height(), 48);
    EXPECT_EQ(read->pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(read->pixel(1, 0), 0x0000FFFFu);
    EXPECT_EQ(read->pixels(), screen().pixels());
    expectMatchesPng(screen(), path, 0);
    std::remove(path.c_str());
}

namespace {

// A 64 x 48 RGBA texture whose first row (the picture's top) is red and the rest blue,
// premultiplied half-transparent green at (0, 47).
GLuint topRedTexture()
{
    std::vector<std::uint8_t> texels(64 * 48 * 4);
    for (int i = 0; i < 64 * 48; ++i) {
        std::uint8_t* t = &texels[std::size_t(i) * 4];
        t[0] = i < 64 ? 255 : 0;
        t[2] = i < 64 ? 0 : 255;
        t[3] = 255;
    }
    std::uint8_t* corner = &texels[std::size_t(47 * 64) * 4];
    corner[0] = 0;
    corner[1] = 128;
    corner[2] = 0;
    corner[3] = 128;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 48, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

} // namespace

TEST_F(GlPresentTest, ATexturePresentedShowsItsTexelsAsTheyWereThen)
{
    GLuint texture = topRedTexture();
    GLuint target = 0;
    glGenFramebuffers(1, &target);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer());
    ASSERT_TRUE(context()->presentTexture(GL_RENDERBUFFER, texture, 64, 48));
    EXPECT_EQ(layer()->presentCount(), 1u);
    // The caller's bindings stay.
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), target);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), texture);

    // Drawing on the texture after the present, before anyone looks, changes nothing shown.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    clearTo(1, 1, 0, 1);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Row 0 of the texture is the top of the screen, as the screen image starts; an opaque
    // layer shows no alpha.
    EXPECT_EQ(screen().pixel(10, 0), 0xFF0000FFu);
    EXPECT_EQ(screen().pixel(10, 1), 0x0000FFFFu);
    EXPECT_EQ(screen().pixel(0, 47), 0x008000FFu);
    EXPECT_EQ(screen().pixel(63, 47), 0x0000FFFFu);

    // Another size than the layer's, or no layer behind the renderbuffer: refused, nothing counted.
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer());
    EXPECT_FALSE(context()->presentTexture(GL_RENDERBUFFER, texture, 32, 48));
    GLuint plain = 0;
    glGenRenderbuffers(1, &plain);
    glBindRenderbuffer(GL_RENDERBUFFER, plain);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, 64, 48);
    EXPECT_FALSE(context()->presentTexture(GL_RENDERBUFFER, texture, 64, 48));
    EXPECT_EQ(layer()->presentCount(), 1u);

    // A renderbuffer present after it shows the renderbuffer again, flipped as GL drew it.
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer());
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer());
    clearTo(0, 1, 0, 1);
    ASSERT_TRUE(present());
    EXPECT_EQ(screen().pixel(10, 0), 0x00FF00FFu);
    glDeleteRenderbuffers(1, &plain);
    glDeleteFramebuffers(1, &target);
    glDeleteTextures(1, &texture);
}
