// The native renderer in a page run by the player: nrInit makes the GL renderer on
// the screen's GL context, and the page's render buffers, active buffer and pixel
// reads reach it through the composition root.

#include "tests/ios/PageFixture.h"

#include "runtime/ios/iOSNativeContext.h"
#include "runtime/nr/NativeRendererLibrary.h"
#include "runtime/nr/display/RenderBuffer.h"
#include "runtime/nr/render/OpenGLRenderer.h"
#include "tests/graphics/LogCapture.h"

using namespace ostrel;

namespace {

class PageNativeRendererTest : public test::PageFixture { };

TEST_F(PageNativeRendererTest, RenderBuffersFromThePageAreDrawnAndReadThroughTheRenderer)
{
    serve("/game/index.html", "<html><body><script>window.ready = 'yes';</script></body></html>", "text/html");
    auto player = startPlayer({{"Entry", m_server.url("/game/index.html")}});
    ASSERT_TRUE(stepUntil([&] { return page("window.ready || ''") == "yes"; }));
    LogCapture log;
    EXPECT_EQ(page("ostrel_native.nrInit(); window.buffer = new ostrel_native.NativeRenderBuffer();"
                   "ostrel_native.nrActiveBuffer(buffer.nativeId, 6, 4); ostrel_native.nrRender();"
                   "var px = new Uint8Array(6 * 4 * 4); px.fill(7); ostrel_native.nrGetPixels(0, 0, 6, 4, px);"
                   "px.every(function (v) { return v == 0; })"),
              "true")
        << "the frame's clear reached the active buffer";

    NativeRendererLibrary& library = player->getContext()->nativeRenderer();
    ASSERT_NE(library.renderer(), nullptr);
    EXPECT_NE(library.renderer()->webgl(), nullptr) << "drawing on the screen's GL context";
    auto id = static_cast<std::int32_t>(std::stod(page("buffer.nativeId")));
    nr::RenderBuffer* buffer = library.sceneTables().renderBuffer(id);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->width(), 6);
    EXPECT_EQ(buffer->height(), 4);

    // A target no frame needs is refused and the page goes on.
    EXPECT_EQ(page("ostrel_native.nrActiveBuffer(buffer.nativeId, 100000, 100000); ostrel_native.nrRender(); 'on'"),
              "on");
    EXPECT_TRUE(log.contains("is too large"));
    EXPECT_EQ(buffer->width(), 6);
    EXPECT_EQ(page("ostrel_native.nrActiveBuffer(0, 0, 0); 'screen'"), "screen");
    EXPECT_EQ(library.renderer()->scriptRenderBufferId(), 0);
}

// Text fields measure with the renderer's offscreen 2D context once nrInit made it.
TEST_F(PageNativeRendererTest, TextFieldsMeasureWithTheRenderersContext)
{
    serve("/game/index.html", "<html><body><script>window.ready = 'yes';</script></body></html>", "text/html");
    auto player = startPlayer({{"Entry", m_server.url("/game/index.html")}});
    ASSERT_TRUE(stepUntil([&] { return page("window.ready || ''") == "yes"; }));
    LogCapture log;
    std::string width = page(
        "ostrel_native.nrInit(); var t = new ostrel_native.NrNode(7);"
        "var words = new Int32Array(8); words[1] = 8; words[2] = 151; words[3] = t.nativeId;"
        "words[4] = 2; words[5] = 10; new Uint8Array(words.buffer).set([72, 101, 108, 108, 111], 24);"
        "ostrel_native.nrUpdate(words.buffer); String(ostrel_native.nrGetTextWidth(t.nativeId))");
    EXPECT_GT(std::stod(width), 40) << "\"Hello\" at 30 pixels";
    EXPECT_FALSE(log.contains("renderer is null"));
}

} // namespace
