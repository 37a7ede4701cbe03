/*
 * Sets up and tears down a screen around each test: the GL context, its default framebuffer and
 * the layer-backed renderbuffer whose picture present() shows and crop() reads. SetUp makes only
 * the library, so a test must call makeScreen before it draws, presents or uploads a texture.
 * DisplayMetrics and the current EAGL context outlive a fixture, which is why both are put back at
 * the end.
 */
#include "tests/graphics/ScreenFixture.h"

#include "runtime/core/DisplayMetrics.h"
#include "runtime/graphics/gl/GlStateShadow.h"

using namespace ostrel;
using platform::EAGLContext;
using platform::ScreenImage;

void ScreenFixture::SetUp()
{
    m_host = EAGLContext::currentContext();
    DisplayMetrics::reset();
    library = std::make_unique<GraphicsLibrary>();
}

void ScreenFixture::TearDown()
{
    if (root) {
        root->makeCurrent();
        if (colorRenderbuffer)
            GlStateShadow::deleteRenderbuffer(colorRenderbuffer);
    }
    // root was built on the library's GL services, so it goes before the library. The host context
    // is made current again last, when root is already gone.
    root.reset();
    library.reset();
    DisplayMetrics::reset();
    EAGLContext::setCurrentContext(m_host);
}

void ScreenFixture::makeScreen(int canvasWidth, int canvasHeight, int offsetX, int offsetY)
{
    int width = canvasWidth + 2 * offsetX;
    int height = canvasHeight + 2 * offsetY;
    DisplayMetrics::setViewSize(width, height, 1);
    DisplayMetrics::setDesignWidth(canvasWidth);
    DisplayMetrics::setDesignHeight(canvasHeight);
    DisplayMetrics::setStyleWidth(canvasWidth);
    DisplayMetrics::setStyleHeight(canvasHeight);
    DisplayMetrics::setStyleLeft(offsetX);
    DisplayMetrics::setStyleTop(offsetY);
    DisplayMetrics::recompute();

    // A second call keeps the context and its renderbuffer but gives them a new layer and storage,
    // so an image taken earlier has to be fetched again.
    if (!root) {
        root = std::make_unique<GLContext>(nullptr, GLContext::KindScreen, library->glServices());
        // A name of an earlier screen context means nothing to this one.
        colorRenderbuffer = 0;
    }
    root->makeCurrent();
    layer = std::make_shared<platform::GLLayer>();
    layer->setBounds(width, height);
    layer->setContentsScale(1);
    if (!colorRenderbuffer)
        colorRenderbuffer = GlStateShadow::genRenderbuffer();
    GlStateShadow::bindFramebuffer(GL_FRAMEBUFFER, root->getDefaultFramebuffer());
    GlStateShadow::bindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer);
    // The storage goes to the bound renderbuffer, so the bind comes first. A failed ASSERT returns
    // from makeScreen, not from its caller.
    ASSERT_TRUE(root->eaglContext()->renderbufferStorageFromLayer(GL_RENDERBUFFER, layer));
    GlStateShadow::framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRenderbuffer);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
}

const ScreenImage& ScreenFixture::present()
{
    root->makeCurrent();
    // EAGL presents the bound renderbuffer, and a test may have bound its own.
    GlStateShadow::bindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer);
    EXPECT_TRUE(root->eaglContext()->presentRenderbuffer(GL_RENDERBUFFER));
    return layer->screenImage();
}

ScreenImage ScreenFixture::crop(int x, int y, int width, int height) const
{
    const ScreenImage& screen = layer->screenImage();
    ScreenImage region(width, height);
    for (int row = 0; row < height; ++row) {
        // Nothing checks the range: the region must lie within the screen. On a screen 200 wide,
        // (5, 130) starts at byte (130 * 200 + 5) * 4 = 104020.
        const std::uint8_t* from = screen.pixels().data() + (std::size_t(y + row) * screen.width() + x) * 4;
        std::copy(from, from + std::size_t(width) * 4, region.pixels().data() + std::size_t(row) * width * 4);
    }
    return region;
}

GLuint ScreenFixture::uploadTexture(const ScreenImage& image, bool flipRows)
{
    std::vector<std::uint8_t> pixels = image.pixels();
    if (flipRows) {
        std::size_t stride = std::size_t(image.width()) * 4;
        for (int row = 0; row < image.height() / 2; ++row)
            std::swap_ranges(pixels.begin() + row * stride, pixels.begin() + (row + 1) * stride,
                             pixels.end() - (row + 1) * stride);
    }
    GLuint texture = GlStateShadow::genTexture();
    GlStateShadow::bindTexture(GL_TEXTURE_2D, texture);
    // Only level 0 is uploaded, and the default minifying filter needs mipmaps: without GL_LINEAR
    // the texture would be incomplete and sample as black.
    GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    GlStateShadow::texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width(), image.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                              pixels.data());
    GlStateShadow::bindTexture(GL_TEXTURE_2D, 0);
    return texture;
}
