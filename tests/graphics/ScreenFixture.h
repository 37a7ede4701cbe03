#pragma once

// The screen as the runtime has it, without the player: the graphics library's GL
// services, a root GL context whose default framebuffer draws into a layer-backed
// colour renderbuffer, the display metrics of a canvas letterboxed on that screen,
// and the presented screen image.

#include "runtime/core/GraphicsServices.h"
#include "runtime/graphics/GraphicsLibrary.h"
#include "runtime/graphics/gl/GLContext.h"

#include "platform/gl/EAGLContext.h"
#include "platform/gl/GLLayer.h"
#include "platform/gl/ScreenImage.h"

#include <gtest/gtest.h>

#include <memory>

class ScreenFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A screen of (width + 2 * offsetX) x (height + 2 * offsetY) pixels at scale 1 with the
    // main canvas of width x height placed at (offsetX, offsetY).
    void makeScreen(int canvasWidth, int canvasHeight, int offsetX, int offsetY);
    // A screen of this many pixels at scale 1, canvas filling it.
    void makeScreen(int width, int height) { makeScreen(width, height, 0, 0); }
    // Presents the colour renderbuffer and answers what the screen shows.
    const ostrel::platform::ScreenImage& present();
    // A region of the last presented screen image, top row first.
    ostrel::platform::ScreenImage crop(int x, int y, int width, int height) const;

    // A texture holding the pixels (8-bit RGBA, row 0 first), linear, clamped.
    static GLuint uploadTexture(const ostrel::platform::ScreenImage& image, bool flipRows);

    std::unique_ptr<ostrel::GraphicsLibrary> library;
    std::unique_ptr<ostrel::GLContext> root;
    std::shared_ptr<ostrel::platform::GLLayer> layer;
    GLuint colorRenderbuffer = 0;

private:
    std::shared_ptr<ostrel::platform::EAGLContext> m_host;
};

// A rendering context that only says its rectangles.
class FakeRenderContext final : public ostrel::ICanvasContext, public ostrel::IViewportSource {
public:
    std::int32_t kind() const override { return Kind2D; }
    void commit() override { }
    std::uint32_t textureId() const override { return 0; }
    ostrel::GLRect viewportRect() const override { return viewport; }
    ostrel::GLRect scissorRect() const override { return scissor; }

    ostrel::GLRect viewport {0, 0, 0, 0};
    ostrel::GLRect scissor {0, 0, 0, 0};
};
