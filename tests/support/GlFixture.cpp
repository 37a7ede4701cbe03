/*
 * Gives each test an off-screen framebuffer whose colour storage comes from a layer, and compares
 * pictures with PNG files. SetUp makes a context current before it creates any GL names and ends
 * with a first layout. layout sizes the depth-stencil storage from what the layer gave the colour
 * renderbuffer, and present hands the colour renderbuffer to the context. TearDown deletes the
 * names and puts back the context that was current before; expectMatchesPng uses none of this
 * state.
 */
#include "tests/support/GlFixture.h"

#include <cstdlib>
#include <filesystem>

using ostrel::platform::EAGLContext;
using ostrel::platform::EAGLRenderingAPI;
using ostrel::platform::GLLayer;
using ostrel::platform::ScreenImage;

void GlFixture::SetUp()
{
    m_savedContext = EAGLContext::currentContext();
    m_context = EAGLContext::create(EAGLRenderingAPI::OpenGLES2);
    // A failed ASSERT returns from SetUp at once, and GoogleTest still runs TearDown, which must
    // therefore cope with a null context.
    ASSERT_TRUE(m_context) << "no OpenGL ES 2 context; is Mesa's EGL installed?";
    ASSERT_TRUE(EAGLContext::setCurrentContext(m_context));

    m_layer = std::make_shared<GLLayer>();
    m_layer->setOpaque(true);
    glGenFramebuffers(1, &m_framebuffer);
    glGenRenderbuffers(1, &m_colorRenderbuffer);
    glGenRenderbuffers(1, &m_depthStencilRenderbuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, m_colorRenderbuffer);
    // The colour renderbuffer stays attached from here on while layout replaces its storage; depth
    // and stencil are attached in layout.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colorRenderbuffer);
    ASSERT_TRUE(layout(32, 24, 2));
}

void GlFixture::TearDown()
{
    if (m_context) {
        // GL names belong to a context, so this one must be current for the deletes even if the
        // test switched to another.
        EAGLContext::setCurrentContext(m_context);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &m_framebuffer);
        glDeleteRenderbuffers(1, &m_colorRenderbuffer);
        glDeleteRenderbuffers(1, &m_depthStencilRenderbuffer);
    }
    EAGLContext::setCurrentContext(m_savedContext);
    m_context.reset();
    m_savedContext.reset();
}

bool GlFixture::layout(double widthPoints, double heightPoints, double scale)
{
    // Size and scale must be set first, because the storage below is made from the layer.
    m_layer->setBounds(widthPoints, heightPoints);
    m_layer->setContentsScale(scale);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, m_colorRenderbuffer);
    if (!m_context->renderbufferStorageFromLayer(GL_RENDERBUFFER, m_layer))
        return false;
    GLint width = 0;
    GLint height = 0;
    // The size is read back rather than worked out from points and scale: ES 2 needs attachments
    // of equal size for a complete framebuffer.
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    glBindRenderbuffer(GL_RENDERBUFFER, m_depthStencilRenderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, width, height);
    // One packed buffer serves both attachment points. It also stays bound on return, so present
    // has to bind the colour renderbuffer again.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depthStencilRenderbuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depthStencilRenderbuffer);
    glViewport(0, 0, width, height);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

bool GlFixture::present()
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, m_colorRenderbuffer);
    return m_context->presentRenderbuffer(GL_RENDERBUFFER);
}

void GlFixture::expectMatchesPng(const ScreenImage& actual, const std::string& expectedPath, int tolerance)
{
    auto expected = ScreenImage::readPng(expectedPath);
    bool matches = expected && expected->width() == actual.width() && expected->height() == actual.height();
    // These stay -1 unless a pixel differs, which is how the report below tells a size mismatch
    // from a pixel mismatch.
    int worstX = -1;
    int worstY = -1;
    if (matches) {
        const auto& a = actual.pixels();
        const auto& e = expected->pixels();
        for (size_t i = 0; i < a.size(); ++i) {
            // The first channel out of range ends the search. With tolerance 2, 100 against 102
            // passes and 100 against 103 fails.
            if (std::abs(int(a[i]) - int(e[i])) > tolerance) {
                matches = false;
                // There are four channels per pixel, row by row: at width 64, index 1030 is pixel
                // 257, so x is 1 and y is 4.
                worstX = int(i / 4 % actual.width());
                worstY = int(i / 4 / actual.width());
                break;
            }
        }
    }
    if (matches)
        return;
    std::string actualPath = std::filesystem::path(expectedPath).stem().string() + ".actual.png";
    actual.writePng(actualPath);
    if (!expected)
        ADD_FAILURE() << "cannot read " << expectedPath << "; actual image written to " << actualPath;
    else if (worstX < 0)
        ADD_FAILURE() << "size " << actual.width() << "x" << actual.height() << " differs from " << expected->width()
                      << "x" << expected->height() << " of " << expectedPath << "; actual image written to "
                      << actualPath;
    else
        ADD_FAILURE() << "pixel (" << worstX << "," << worstY << ") is " << std::hex << actual.pixel(worstX, worstY)
                      << ", expected " << expected->pixel(worstX, worstY) << " (" << expectedPath
                      << "); actual image written to " << actualPath;
}
