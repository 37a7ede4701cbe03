#pragma once

// A GL renderer on the headless screen, without script: its own display list
// and tables, an image cache, and helpers that make textures, quads and frames.

#include "runtime/core/ImageSystem.h"
#include "runtime/graphics/canvas/CanvasRenderingContext2D.h"
#include "runtime/graphics/canvas/Shared2dContext.h"
#include "runtime/graphics/gl/GlStateShadow.h"
#include "runtime/graphics/text/FontCache.h"
#include "runtime/graphics/webgl/ImageCache.h"
#include "runtime/nr/display/BitmapData.h"
#include "runtime/nr/display/DisplayList.h"
#include "runtime/nr/display/FilterData.h"
#include "runtime/nr/display/RenderBuffer.h"
#include "runtime/nr/display/SceneTables.h"
#include "runtime/nr/render/OpenGLRenderer.h"
#include "tests/graphics/ScreenFixture.h"

#include <array>
#include <memory>
#include <vector>

class RendererFixture : public ScreenFixture {
protected:
    using Pixel = std::array<int, 4>;

    void SetUp() override
    {
        ScreenFixture::SetUp();
        makeScreen(40, 40);
        cache = std::make_unique<ostrel::ImageCache>(root.get());
        list = std::make_unique<ostrel::nr::DisplayList>(tables);
        ostrel::nr::RendererEnvironment environment;
        environment.webgl.screen = root.get();
        environment.webgl.imageCache = cache.get();
        environment.images = &images;
        // The offscreen 2D context that rasterises text and vector graphics.
        shared2d = new ostrel::Shared2dContext(
            std::make_unique<ostrel::GLContext>(root.get(), ostrel::GLContext::KindShared2d));
        environment.makeCanvasContext = [this] {
            return ostrel::CanvasRenderingContext2D::create(nullptr, *shared2d, nullptr, &fonts, nullptr);
        };
        renderer = std::make_unique<ostrel::nr::OpenGLRenderer>(*list, tables, std::move(environment));
        renderer->init();
        ASSERT_NE(renderer->webgl(), nullptr);
        renderer->resize(40, 40);
    }
    void TearDown() override
    {
        bitmaps.clear();
        list.reset();
        renderer.reset();
        tables.releaseAll();
        if (shared2d)
            shared2d->release();
        cache.reset();
        ScreenFixture::TearDown();
    }

    ostrel::WebGLRenderingContext& gl() { return *renderer->webgl(); }

    // A texture of premultiplied RGBA pixels, row 0 first, nearest filtered.
    ostrel::ObjectRef<ostrel::WebGLTexture> texture(const std::vector<std::uint8_t>& rgba, int width, int height)
    {
        ostrel::ObjectRef<ostrel::WebGLTexture> made = gl().createTexture();
        gl().bindTexture(GL_TEXTURE_2D, made.get());
        gl().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Straight to GL: the context's unpack flags would premultiply again.
        ostrel::GlStateShadow::texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                                          rgba.data());
        return made;
    }
    // A bitmap data whose texture is already made; its id.
    std::int32_t bitmap(const std::vector<std::uint8_t>& rgba, int width, int height)
    {
        ostrel::nr::BitmapDataRef ref = list->createBitmapData();
        ref.entry()->setSource(0, 424242);
        ref.entry()->texture() = texture(rgba, width, height);
        bitmaps.push_back(ref);
        return ref.entry()->id();
    }
    std::int32_t solid(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
    {
        return bitmap({r, g, b, a}, 1, 1);
    }
    // A render buffer of the tables, sized; its id.
    std::int32_t renderBuffer(int width, int height)
    {
        auto* buffer = tables.renderBuffers.make<ostrel::nr::RenderBuffer>(tables, renderer->webgl());
        buffer->resize(width, height);
        return buffer->id();
    }
    ostrel::nr::FilterData* filter(std::int32_t type, const std::string& names, const std::vector<double>& values)
    {
        auto* made = tables.filters.make<ostrel::nr::FilterData>(tables.filters);
        made->setType(type);
        made->setUniformNames(names);
        made->setValues(values.data(), values.size());
        return made;
    }
    // A quad of target pixels with the whole texture on it.
    bool quad(float x, float y, float width, float height, std::uint32_t colour = 0xFFFFFFFF)
    {
        const ostrel::nr::RenderVertex corners[4] = {{x, y, 0, 0, colour},
                                                     {x + width, y, 1, 0, colour},
                                                     {x + width, y + height, 1, 1, colour},
                                                     {x, y + height, 0, 1, colour}};
        return renderer->addQuad(corners);
    }
    void drawQuad(std::int32_t bitmapId, float x, float y, float width, float height)
    {
        ASSERT_TRUE(quad(x, y, width, height));
        renderer->commands().drawTexture(bitmapId, 0, 2);
    }
    ostrel::nr::RenderCommandList& commands() { return renderer->commands(); }
    void begin()
    {
        renderer->beginFrame();
        renderer->clear();
    }
    void end() { renderer->endFrame(); }

    // One pixel of the bound target, in GL's rows (0 at the bottom).
    Pixel readPixel(int x, int y)
    {
        std::uint8_t bytes[4] = {};
        renderer->getPixels(x, y, 1, 1, bytes, sizeof bytes);
        return {bytes[0], bytes[1], bytes[2], bytes[3]};
    }
    // One pixel of the 40 x 40 screen, row 0 at the top (read from the framebuffer: a
    // present leaves the layer's storage undefined for the next one).
    Pixel screenPixel(int x, int y) { return readPixel(x, 39 - y); }

    ostrel::nr::SceneTables tables;
    ostrel::ImageSystem images {nullptr};
    std::unique_ptr<ostrel::ImageCache> cache;
    std::unique_ptr<ostrel::nr::DisplayList> list;
    ostrel::FontCache fonts;
    ostrel::Shared2dContext* shared2d = nullptr;
    std::unique_ptr<ostrel::nr::OpenGLRenderer> renderer;
    std::vector<ostrel::nr::BitmapDataRef> bitmaps;
};

// Each channel within `tolerance` of the expected one.
inline ::testing::AssertionResult pixelNear(const std::array<int, 4>& actual, const std::array<int, 4>& expected,
                                            int tolerance = 1)
{
    for (int k = 0; k < 4; ++k) {
        if (std::abs(actual[k] - expected[k]) > tolerance)
            return ::testing::AssertionFailure()
                << "(" << actual[0] << "," << actual[1] << "," << actual[2] << "," << actual[3] << ") is not ("
                << expected[0] << "," << expected[1] << "," << expected[2] << "," << expected[3] << ")";
    }
    return ::testing::AssertionSuccess();
}
