// The texture an Image keeps for 2D drawing: made once from a premultiplied decode, the
// same name for every draw, and deleted when the picture is replaced, the image is
// emptied or it is destroyed.

#include "runtime/core/ImageSystem.h"
#include "runtime/graphics/image/Image.h"
#include "tests/graphics/image/ImageFixtures.h"
#include "tests/support/GlFixture.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <array>

namespace ostrel::test {
namespace {

class ImageDrawingTextureTest : public GlFixture {
protected:
    // The texture's first texel, read through a framebuffer of its own.
    std::array<int, 4> firstTexel(GLuint texture)
    {
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        std::array<std::uint8_t, 4> pixel {};
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        return {pixel[0], pixel[1], pixel[2], pixel[3]};
    }

    static Bytes rgbaPng(Bytes pixel)
    {
        PngLayout layout;
        layout.width = 1;
        layout.height = 1;
        layout.colorType = PNG_COLOR_TYPE_RGBA;
        layout.rows = std::move(pixel);
        return makePng(layout);
    }
};

TEST_F(ImageDrawingTextureTest, MadeOnceFromAPremultipliedDecodeAndDeletedWithTheContent)
{
    ImageSystem images(nullptr);
    ObjectRef<Image> image = Image::create(&images);
    EXPECT_EQ(image->drawingTexture(), 0u) << "nothing loaded, nothing to draw";

    Bytes half = rgbaPng({200, 100, 50, 128});
    ASSERT_TRUE(image->loadFromMemory(half.data(), half.size()));
    GLuint first = image->drawingTexture();
    ASSERT_NE(first, 0u);
    EXPECT_EQ(image->drawingTexture(), first) << "every draw shares the one texture";
    std::array<int, 4> texel = firstTexel(first);
    EXPECT_NEAR(texel[0], 100, 1);
    EXPECT_NEAR(texel[1], 50, 1);
    EXPECT_NEAR(texel[2], 25, 1);
    EXPECT_EQ(texel[3], 128);

    // A new picture: the old texture goes, the next draw gets the new pixels.
    Bytes opaque = rgbaPng({10, 20, 30, 255});
    ASSERT_TRUE(image->loadFromMemory(opaque.data(), opaque.size()));
    EXPECT_FALSE(glIsTexture(first));
    GLuint second = image->drawingTexture();
    ASSERT_NE(second, 0u);
    EXPECT_EQ(firstTexel(second), (std::array<int, 4> {10, 20, 30, 255}));

    image->clear();
    EXPECT_FALSE(glIsTexture(second)) << "an emptied image keeps no texture";
    EXPECT_EQ(image->drawingTexture(), 0u);

    ASSERT_TRUE(image->loadFromMemory(opaque.data(), opaque.size()));
    GLuint third = image->drawingTexture();
    ASSERT_NE(third, 0u);
    image = nullptr;
    EXPECT_FALSE(glIsTexture(third)) << "a destroyed image takes its texture with it";
}

} // namespace
} // namespace ostrel::test
