/*
 * Checks how ImageCache uploads images, gives textures up when memory is low, and brings them
 * back. The fixture builds a 32 x 32 screen, a cache on it and a WebGL context that uses both; its
 * helpers write a red PNG, upload it through the cache and make an empty draw that counts as use.
 * Results are judged by reading a texel back, by the cache's lists and queue, and by captured logs
 * and GL calls. The cache must outlive the context, so teardown runs in the reverse order of
 * setup.
 */
#include "runtime/graphics/webgl/ImageCache.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GlStateShadow.h"
#include "runtime/graphics/image/Image.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"
#include "runtime/web/dom/HTMLCanvasElement.h"
#include "tests/graphics/LogCapture.h"
#include "tests/graphics/ScreenFixture.h"
#include "tests/graphics/gl/GlCallLog.h"
#include "tests/graphics/image/ImageFixtures.h"
#include "tests/support/TempContainer.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// A 2 x 2 PNG of one colour.
Bytes solidPng(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    PngLayout layout;
    layout.width = 2;
    layout.height = 2;
    // One pass per pixel: 2 x 2 pixels of 4 bytes make 16 bytes of rows.
    for (int i = 0; i < 4; ++i)
        layout.rows.insert(layout.rows.end(), {r, g, b, 255});
    return makePng(layout);
}

// Reads the lower-left texel of level 0 by attaching the texture to a temporary framebuffer, which
// leaves the texture bindings untouched. All calls go through GlStateShadow so that its record
// stays in step with GL. The earlier framebuffer is bound again before the temporary one is
// deleted.
std::array<std::uint8_t, 4> texel(GLuint texture)
{
    std::array<std::uint8_t, 4> pixel {};
    GLuint framebuffer = GlStateShadow::genFramebuffer();
    GLuint previous = GlStateShadow::current()->framebuffer;
    GlStateShadow::bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    GlStateShadow::framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    GlStateShadow::readPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    GlStateShadow::bindFramebuffer(GL_FRAMEBUFFER, previous);
    GlStateShadow::deleteFramebuffer(framebuffer);
    return pixel;
}

constexpr std::array<std::uint8_t, 4> kRed {255, 0, 0, 255};
// What an evicted texture reads as. It differs from kRed in both red and alpha.
constexpr std::array<std::uint8_t, 4> kPlaceholder {0, 0, 0, 0};

} // namespace

class ImageCacheTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        makeScreen(32, 32);
        cache = std::make_unique<ImageCache>(root.get());
        WebGLEnvironment environment {root.get(), cache.get(), false};
        context = WebGLRenderingContext::create(nullptr, 0, environment);
    }
    void TearDown() override
    {
        // The context was created with a plain pointer to the cache, so it goes first. Resetting
        // pointers a test has already emptied does nothing.
        context.reset();
        cache.reset();
        ScreenFixture::TearDown();
    }

    ObjectRef<Image> fileImage(const std::string& name)
    {
        std::string path = dir.path() + "/" + name;
        Bytes png = solidPng(255, 0, 0);
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is loaded below.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
        ObjectRef<Image> image = Image::create(nullptr);
        EXPECT_TRUE(image->loadFromFile(path));
        return image;
    }

    // A texture of the context holding the image, uploaded through the cache.
    ObjectRef<WebGLTexture> upload(const Image& image, GLenum format = GL_RGBA)
    {
        ObjectRef<WebGLTexture> texture = context->createTexture();
        // The upload goes to whatever is bound to GL_TEXTURE_2D, so the new texture must be bound
        // first. It is still bound on return.
        context->bindTexture(GL_TEXTURE_2D, texture.get());
        cache->texImage2D(root.get(), GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, image, false, false);
        return texture;
    }

    // Zero vertices put nothing on the screen, but the cache still notes the bound texture as
    // used, and queues it for restoring if it was evicted.
    void draw(WebGLTexture* texture)
    {
        context->bindTexture(GL_TEXTURE_2D, texture);
        cache->drawArrays(GL_TRIANGLES, 0, 0);
    }

    TempContainer dir;
    std::unique_ptr<ImageCache> cache;
    ObjectRef<WebGLRenderingContext> context;
};

TEST_F(ImageCacheTest, ALowMemoryStartEvictsOnlyUndrawnFileTexturesAndADrawBringsThemBack)
{
    // Three textures cover the choice: from a file and undrawn, from a file and drawn, from memory
    // and undrawn. Just the first may be evicted.
    ObjectRef<Image> file = fileImage("a.png");
    ObjectRef<WebGLTexture> undrawn = upload(*file);
    ObjectRef<WebGLTexture> drawn = upload(*file);
    Bytes png = solidPng(255, 0, 0);
    ObjectRef<Image> memory = Image::create(nullptr);
    ASSERT_TRUE(memory->loadFromMemory(png.data(), png.size()));
    ObjectRef<WebGLTexture> fromMemory = upload(*memory);
    draw(drawn.get());
    EXPECT_EQ(texel(undrawn->glName()), kRed);

    cache->setLowMemory(true);
    EXPECT_TRUE(undrawn->evicted);
    EXPECT_EQ(texel(undrawn->glName()), kPlaceholder);
    EXPECT_FALSE(drawn->evicted);
    EXPECT_EQ(texel(drawn->glName()), kRed);
    EXPECT_FALSE(fromMemory->evicted) << "a memory image has nothing to be rebuilt from";
    EXPECT_EQ(texel(fromMemory->glName()), kRed);

    // While the flag stays on, a new undrawn texture is left alone: one pass per start.
    ObjectRef<WebGLTexture> later = upload(*file);
    cache->setLowMemory(true);
    EXPECT_FALSE(later->evicted);

    // Drawn while given up, it comes back in the next frame.
    draw(undrawn.get());
    EXPECT_EQ(cache->queueLength(), 1u);
    // Setting the flag again starts no second eviction pass but still works off the queue, which
    // falls from 1 to 0 as the red texel returns.
    cache->setLowMemory(true);
    EXPECT_FALSE(undrawn->evicted);
    EXPECT_EQ(texel(undrawn->glName()), kRed);
    EXPECT_EQ(cache->queueLength(), 0u);

    // A deleted texture leaves every list.
    undrawn->deleteObject();
    // The test still holds its reference, so the address cannot have been reused by another
    // texture in the list.
    EXPECT_EQ(std::count(cache->textures().begin(), cache->textures().end(), undrawn.get()), 0);
}

TEST_F(ImageCacheTest, ARestoreWhoseFileIsGoneStaysEvictedAndSaysSo)
{
    ObjectRef<Image> file = fileImage("gone.png");
    ObjectRef<WebGLTexture> texture = upload(*file);
    cache->setLowMemory(true);
    ASSERT_TRUE(texture->evicted);
    // The file has to go after the eviction and before the queue is worked off, so that the
    // restore is what fails.
    std::remove((dir.path() + "/gone.png").c_str());
    draw(texture.get());
    LogCapture log;
    // Clearing the flag also works off the queue. The log capture starts after the draw, so the
    // message must come from this call.
    cache->setLowMemory(false);
    EXPECT_TRUE(texture->evicted);
    EXPECT_TRUE(log.contains("gone.png"));
}

TEST_F(ImageCacheTest, UploadsWarnAboveTheLimitAndRunNonRgbaRowsAtAlignmentOne)
{
    root->setMaxTextureSizeForTesting(2048);
    {
        LogCapture log;
        cache->uploadTexImage2D(root.get(), GL_TEXTURE_2D, 0, GL_RGBA, 4096, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // The message is matched letter for letter, spelling included.
        EXPECT_TRUE(log.contains("The size of textrue(4096,1) exceeds the limitted size(2048) of this device."));
    }
    GlCallLog calls;
    // Three RGB pixels are 3 x 3 = 9 bytes. At an alignment of 4, GL would round the row stride up
    // to 12, which does not fit tightly packed rows.
    std::uint8_t rgb[3 * 3] = {};
    cache->uploadTexImage2D(root.get(), GL_TEXTURE_2D, 0, GL_RGB, 3, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    std::vector<std::string> stores;
    for (const std::string& call : calls.calls()) {
        if (call.rfind("glPixelStorei", 0) == 0)
            stores.push_back(call);
    }
    // Comparing the whole list also fixes the order, 1 before the upload and 4 after it, and rules
    // out further glPixelStorei calls.
    EXPECT_EQ(stores, (std::vector<std::string> {"glPixelStorei 3317,1", "glPixelStorei 3317,4"}));
    EXPECT_EQ(GlStateShadow::current()->unpackAlignment, 4);
}

TEST_F(ImageCacheTest, AnUploadForAChildContextLeavesTheScreensBindingAlone)
{
    ObjectRef<WebGLTexture> screenTexture = context->createTexture();
    context->bindTexture(GL_TEXTURE_2D, screenTexture.get());

    ObjectRef<HTMLCanvasElement> canvas = HTMLCanvasElement::create(false, nullptr);
    WebGLEnvironment environment {root.get(), cache.get(), false};
    ObjectRef<WebGLRenderingContext> child = WebGLRenderingContext::create(canvas.get(), 0, environment);
    child->makeCurrent();
    // Were the child drawn on the screen itself, the check below would not show two separate
    // contexts.
    ASSERT_FALSE(child->onScreen());
    ObjectRef<WebGLTexture> childTexture = child->createTexture();
    child->bindTexture(GL_TEXTURE_2D, childTexture.get());
    ObjectRef<Image> file = fileImage("child.png");
    cache->texImage2D(child->drawingBufferContext(), GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, *file, false, false);

    // Texture bindings belong to a context, so the screen's must be current before the query. The
    // query asks GL itself, not the shadow record.
    root->makeCurrent();
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), screenTexture->glName());
    EXPECT_EQ(texel(childTexture->glName()), kRed);
}

TEST_F(ImageCacheTest, ABoundTextureWrappedAroundAnotherNameUnbindsWhenItGoes)
{
    // The shared texture wraps a GL name of its own making: it is in none of the cache's lists.
    ObjectRef<BoundObject> shared = context->getSharedTexture();
    ASSERT_TRUE(shared);
    auto* wrapped = static_cast<WebGLTexture*>(shared.get());
    ASSERT_EQ(std::count(cache->textures().begin(), cache->textures().end(), wrapped), 0);
    context->bindTexture(GL_TEXTURE_2D, wrapped);
    ASSERT_EQ(cache->boundTexture(), wrapped);

    // Script deletes and drops it: the GL state shadow lets go, and so the texture ends.
    context->deleteTexture(wrapped);
    // Drops the test's own reference. From here on "wrapped" is a bare pointer that must not be
    // followed.
    shared.reset();
    EXPECT_EQ(cache->boundTexture(), nullptr);
    // A draw right after must not stamp the texture that is gone.
    cache->drawArrays(GL_TRIANGLES, 0, 0);
    cache->drawElements(GL_TRIANGLES, 0, GL_UNSIGNED_SHORT, nullptr);

    // A texture bound after it is stamped as usual.
    ObjectRef<Image> file = fileImage("after.png");
    ObjectRef<WebGLTexture> next = upload(*file);
    draw(next.get());
    EXPECT_EQ(next->lastUseFrame, 1u);

    // A cache that goes first leaves its bound texture nothing to call back into.
    ObjectRef<BoundObject> second = context->getSharedTexture();
    ASSERT_TRUE(second);
    context->bindTexture(GL_TEXTURE_2D, static_cast<WebGLTexture*>(second.get()));
    // Same order as TearDown, which later finds both pointers empty.
    context.reset();
    cache.reset();
    root->makeCurrent();
    // Releases the texture with the cache already gone. It must come before the reset below, since
    // the pointer is borrowed from that reference.
    GlStateShadow::releaseTextureObject(static_cast<WebGLTexture*>(second.get()));
    second.reset();
}
