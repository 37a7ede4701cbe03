#pragma once

// A headless GL screen for tests: an OpenGL ES 2 context made current, a layer and a
// screen framebuffer laid out as the GL view does it (colour storage from the layer,
// packed depth-stencil beside it), present, and PNG comparison of what was shown.

#include "platform/gl/EAGLContext.h"
#include "platform/gl/GLLayer.h"
#include "platform/gl/ScreenImage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class GlFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Gives the screen renderbuffers storage for a layer of this size; true when the framebuffer is complete.
    bool layout(double widthPoints, double heightPoints, double scale);
    // Binds the screen framebuffer and colour renderbuffer and presents it.
    bool present();

    const std::shared_ptr<ostrel::platform::EAGLContext>& context() const { return m_context; }
    const std::shared_ptr<ostrel::platform::GLLayer>& layer() const { return m_layer; }
    const ostrel::platform::ScreenImage& screen() const { return m_layer->screenImage(); }
    GLuint framebuffer() const { return m_framebuffer; }
    GLuint colorRenderbuffer() const { return m_colorRenderbuffer; }
    GLuint depthStencilRenderbuffer() const { return m_depthStencilRenderbuffer; }

    // Compares with a PNG, each channel within tolerance. On a mismatch the image is
    // written beside the test run as <name>.actual.png so a reader can look.
    static void expectMatchesPng(const ostrel::platform::ScreenImage& actual, const std::string& expectedPath,
                                 int tolerance = 2);

private:
    std::shared_ptr<ostrel::platform::EAGLContext> m_savedContext;
    std::shared_ptr<ostrel::platform::EAGLContext> m_context;
    std::shared_ptr<ostrel::platform::GLLayer> m_layer;
    GLuint m_framebuffer = 0;
    GLuint m_colorRenderbuffer = 0;
    GLuint m_depthStencilRenderbuffer = 0;
};
