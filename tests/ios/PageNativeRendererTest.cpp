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

// A scene sent as display commands and read back with nrGetPixels: a red 10 x 10 square at
// (5, 5) under a 2x container covers pixels 10 to 29, and black at half alpha over white
// reads grey. The readings go to the global `at`.
const char* const kSceneScript = R"(
    function send(words) {
        var buffer = new ArrayBuffer((words.length + 2) * 4);
        var ints = new Int32Array(buffer), floats = new Float32Array(buffer);
        ints[1] = words.length + 2;
        words.forEach(function (w, k) { if (typeof w == 'object') floats[k + 2] = w.f; else ints[k + 2] = w; });
        ostrel_native.nrUpdate(buffer);
    }
    function f(v) { return { f: v }; }
    ostrel_native.nrInit();
    var target = new ostrel_native.NativeRenderBuffer();
    ostrel_native.nrActiveBuffer(target.nativeId, 40, 40);
    var N = ostrel_native.NrNode;
    var stage = new N(13), scaled = new N(0), square = new N(8), white = new N(8), black = new N(8);
    send([152, white.nativeId, 0xFFFFFF, f(1), 156, white.nativeId, f(0), f(30), f(10), f(10),
          152, black.nativeId, 0, f(0.5), 156, black.nativeId, f(0), f(30), f(10), f(10),
          104, scaled.nativeId, f(2), 105, scaled.nativeId, f(2),
          152, square.nativeId, 0xFF0000, f(1), 156, square.nativeId, f(5), f(5), f(10), f(10),
          3, stage.nativeId, white.nativeId, -1, 3, stage.nativeId, black.nativeId, -1,
          3, stage.nativeId, scaled.nativeId, -1, 3, scaled.nativeId, square.nativeId, -1]);
    ostrel_native.nrRender();
    var px = new Uint8Array(40 * 40 * 4);
    ostrel_native.nrGetPixels(0, 0, 40, 40, px);
    // Rows come bottom first: screen row y is row 39 - y.
    window.at = function (x, y) { var k = ((39 - y) * 40 + x) * 4; return [px[k], px[k + 1], px[k + 2], px[k + 3]].join(); };
    [at(9, 15), at(10, 15), at(29, 15), at(30, 15), at(15, 9), at(15, 10), at(15, 29), at(15, 30)].join(' ')
)";
const char* const kSceneEdges = "0,0,0,0 255,0,0,255 255,0,0,255 0,0,0,0 0,0,0,0 255,0,0,255 255,0,0,255 0,0,0,0";

// The red of "r,g,b,a".
int redOf(const std::string& pixel)
{
    return std::stoi(pixel.substr(0, pixel.find(',')));
}

TEST_F(PageNativeRendererTest, ASceneSentAsCommandsReadsBackThroughNrGetPixels)
{
    serve("/game/index.html", "<html><body><script>window.ready = 'yes';</script></body></html>", "text/html");
    auto player = startPlayer({{"Entry", m_server.url("/game/index.html")}});
    ASSERT_TRUE(stepUntil([&] { return page("window.ready || ''") == "yes"; }));
    EXPECT_EQ(page(kSceneScript), kSceneEdges);
    std::string grey = page("at(5, 35)");
    EXPECT_NEAR(redOf(grey), 128, 2) << grey;
}

// The shell may start a game again in the same process: the second runtime's renderer draws
// the scene as the first did, with nothing of the first one's GL left in its way.
TEST_F(PageNativeRendererTest, AGameStartedAgainDrawsTheSceneAsTheFirstTime)
{
    serve("/game/index.html", "<html><body><script>window.ready = 'yes';</script></body></html>", "text/html");
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        auto player = startPlayer({{"Entry", m_server.url("/game/index.html")}});
        ASSERT_TRUE(stepUntil([&] { return page("window.ready || ''") == "yes"; }));
        EXPECT_EQ(page(kSceneScript), kSceneEdges);
        std::string grey = page("at(5, 35)");
        EXPECT_NEAR(redOf(grey), 128, 2) << grey;
        player->destroy();
    }
}

} // namespace
