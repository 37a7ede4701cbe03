// The 2D context from page script: getContext("2d"), the page layer's accessors
// and their caches, the native context's edge cases read back through
// getImageData, hostile sizes, and the browser-made 2D golden pictures.

#include "runtime/core/PlatformUtils.h"
#include "runtime/graphics/GraphicsLibrary.h"
#include "runtime/graphics/canvas/CanvasRenderingContext2D.h"
#include "runtime/graphics/canvas/Shared2dContext.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GlStateShadow.h"
#include "runtime/graphics/image/ImageDecoder.h"
#include "runtime/graphics/painter/PainterPrograms.h"
#include "runtime/graphics/text/FontCache.h"
#include "runtime/graphics/webgl/ImageCache.h"
#include "runtime/graphics/webgl/WebGLObjects.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"
#include "runtime/script/ScriptRegistry.h"
#include "runtime/web/WebLibrary.h"
#include "tests/graphics/ScreenFixture.h"
#include "tests/support/GoldenCases.h"
#include "tests/support/RuntimeHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fstream>
#include <map>
#include <sstream>

using namespace ostrel;

// Runs page script against a 40 x 30 2D canvas and judges it by the pixels getImageData returns,
// by counts of GL draws and textures, or by the native setter calls it causes. SetUp builds the GL
// side first, then the harness, whose callback registers the script classes and the factory behind
// getContext, and leaves canvas, ctx and pixel() as page globals. A pixel read ends the canvas's
// current frame, so where a test places its reads decides what falls into one frame. TearDown
// takes the harness down before the things it draws with.
class Canvas2DScriptTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        makeScreen(64, 64);
        // Held by raw pointer and given up with release() in TearDown. The 2D contexts the factory
        // makes borrow it by reference, so it has to outlive the harness.
        shared = new Shared2dContext(std::make_unique<GLContext>(root.get(), GLContext::KindShared2d));
        cache = std::make_unique<ImageCache>(root.get());
        test::RuntimeHarness::Options options;
        // Runs once the harness has a NativeContext to register with, which is why web is made
        // here and not beside the image cache. It captures this, so the fixture must outlive the
        // harness.
        options.registerScript = [this](ScriptRegistry& registry, NativeContext& context) {
            web = std::make_unique<WebLibrary>(context);
            web->registerScript(registry);
            library->registerScript(registry);
            // Stands behind canvas.getContext(): Kind2D gets a context drawing through shared, and
            // whichever other kind arrives here gets a WebGL context on root.
            web->setCanvasContextFactory([this](HTMLCanvasElement& canvas, std::int32_t kind,
                                                std::int32_t attributes) -> ObjectRef<CanvasContext> {
                if (kind == ICanvasContext::Kind2D) {
                    auto context = CanvasRenderingContext2D::create(&canvas, *shared, nullptr, &library->fontCache(),
                                                                    nullptr);
                    // Overwritten by each later 2D context, so it stands for the canvas of SetUp
                    // only until a test makes another one.
                    last2d = context.get();
                    return context;
                }
                WebGLEnvironment environment {root.get(), cache.get(), true};
                return WebGLRenderingContext::create(&canvas, attributes, environment);
            });
        };
        // Puts the colour parser module's parseColorString on the global object, where
        // ColourStrings can call it from page script without require.
        options.bundleAdditions = {"require('global').parseColorForTest = function (text) {"
                                   " return require('colorParser').parseColorString(text); };"};
        harness = std::make_unique<test::RuntimeHarness>(options);
        harness->start();
        // pixel() copies the one-pixel result into a plain array, because a typed array would not
        // turn into the [r,g,b,a] JSON text that the tests compare with.
        harness->run("var canvas = ostrel_native.createCanvas(false); canvas.width = 40; canvas.height = 30;"
                     "var ctx = canvas.getContext('2d');"
                     "function pixel(x, y) { return Array.prototype.slice.call(ctx.getImageData(x, y, 1, 1).data); }");
    }
    void TearDown() override
    {
        // Script objects go first, as they were made with web, the image cache and the shared
        // context. The shared context is released last, before the base class takes down its
        // screen.
        harness.reset();
        web.reset();
        cache.reset();
        if (shared)
            shared->release();
        ScreenFixture::TearDown();
    }

    // Gives the pixel as JSON text such as [255,0,0,255], with y counted from the top and the
    // colour not premultiplied. It calls the page's pixel(), so a script that redefines ctx or
    // that function changes what is read here.
    std::string pixel(int x, int y)
    {
        return harness->json("pixel(" + std::to_string(x) + "," + std::to_string(y) + ")");
    }

    Shared2dContext* shared = nullptr;
    // Borrowed from the ObjectRef the factory hands back; it keeps nothing alive.
    CanvasRenderingContext2D* last2d = nullptr;
    std::unique_ptr<ImageCache> cache;
    std::unique_ptr<WebLibrary> web;
    std::unique_ptr<test::RuntimeHarness> harness;
};

TEST_F(Canvas2DScriptTest, GetContextGivesOneContextPerCanvasAndNullForAnotherKind)
{
    EXPECT_TRUE(harness->boolean("ctx instanceof CanvasRenderingContext2D"));
    EXPECT_TRUE(harness->boolean("canvas.getContext('2d') === ctx"));
    EXPECT_TRUE(harness->boolean("ctx.canvas === canvas"));
    // A canvas that already has a 2D context gives null for another kind, known or unknown,
    // instead of replacing the context.
    EXPECT_EQ(harness->string("String(canvas.getContext('webgl'))"), "null");
    EXPECT_EQ(harness->string("String(canvas.getContext('3d'))"), "null");
    EXPECT_EQ(harness->number("canvas.nativeTypeMarker"), 1);
    // A foreign this, or an image argument of another class, does nothing.
    EXPECT_EQ(harness->string("String(CanvasRenderingContext2D.prototype.fillRect.call({}, 0, 0, 5, 5))"), "undefined");
    EXPECT_EQ(harness->string("String(ctx.nativeGetTextWidth.call(canvas, 'x'))"), "undefined");
    // Red is set first so that a stray draw would show. The arguments are of the wrong class for
    // their calls: a plain object as an image, and a context as a canvas.
    harness->run("ctx.fillStyle = 'red'; ctx.nativeDrawImage({}, 0, 0); ctx.nativeDrawCanvas(ctx, 0, 0);");
    EXPECT_EQ(pixel(0, 0), "[0,0,0,0]");
}

// Native edge cases, each read back from the canvas.
TEST_F(Canvas2DScriptTest, NativeEdgeCases)
{
    struct Case {
        const char* name;
        const char* script;
        // Canvas points as x and y, with the pixel text wanted there once the script has run.
        std::map<std::pair<int, int>, std::string> expected;
    };
    const std::string red = "[255,0,0,255]", lime = "[0,255,0,255]", none = "[0,0,0,0]";
    // Some of the numbers worked out: scale 2 after an offset of 10 turns the 5 x 5 fill into
    // columns and rows 10 to 19. clearRect cuts 0.9 to 0 and 10.7 to 10, so columns 0 to 9 are
    // cleared and column 10 stays red. The nested clips 0-9 and 5-14 leave 5-9. Under 'lighter',
    // red 128 + 255 stops at 255, and 'destination-over' adds nothing to an opaque grey. In the
    // last case the moveTo survives the beginPath after it, so the line still starts at x 0.
    const Case cases[] = {
        {"transform then fillRect",
         "ctx.setTransform(2, 0, 0, 2, 10, 10); ctx.fillRect(0, 0, 5, 5);",
         {{{10, 10}, red}, {{19, 19}, red}, {{9, 10}, none}, {{20, 15}, none}, {{15, 20}, none}}},
        {"restore on an empty stack keeps the transform",
         "ctx.translate(10, 0); ctx.restore(); ctx.fillRect(0, 0, 2, 2);",
         {{{10, 0}, red}, {{0, 0}, none}}},
        {"save and restore",
         "ctx.save(); ctx.translate(10, 0); ctx.restore(); ctx.fillRect(0, 0, 2, 2);",
         {{{0, 0}, red}, {{10, 0}, none}}},
        {"restore ends a clip set after the first save",
         "ctx.save(); ctx.beginPath(); ctx.rect(0, 0, 5, 5); ctx.clip(); ctx.fillRect(0, 0, 40, 30); ctx.restore();"
         " ctx.fillRect(10, 10, 2, 2);",
         {{{2, 2}, red}, {{7, 7}, none}, {{10, 10}, red}}},
        {"a clip holds past the end of a frame (a pixel read ends it) until its restore",
         "ctx.save(); ctx.beginPath(); ctx.rect(0, 0, 5, 5); ctx.clip(); ctx.getImageData(0, 0, 1, 1);"
         " ctx.fillRect(0, 0, 40, 30); ctx.restore(); ctx.fillRect(10, 10, 2, 2);",
         {{{2, 2}, red}, {{7, 7}, none}, {{10, 10}, red}}},
        {"a clip inside a clip lets through what both do, in this frame and the next",
         "ctx.save(); ctx.beginPath(); ctx.rect(0, 0, 10, 10); ctx.clip(); ctx.save(); ctx.beginPath();"
         " ctx.rect(5, 5, 10, 10); ctx.clip(); ctx.fillRect(0, 0, 40, 30); ctx.getImageData(0, 0, 1, 1);"
         " ctx.fillStyle = 'lime'; ctx.fillRect(0, 7, 40, 2); ctx.restore(); ctx.getImageData(0, 0, 1, 1);"
         " ctx.fillRect(0, 0, 4, 4); ctx.restore(); ctx.fillRect(20, 20, 2, 2);",
         {{{6, 6}, red},
          {{7, 7}, lime},
          {{2, 7}, none},
          {{12, 7}, none},
          {{2, 2}, red},
          {{5, 2}, none},
          {{12, 12}, none},
          {{20, 20}, red}}},
        {"a clip deeper than the painter's stack still ends at its restore",
         "for (var i = 0; i < 34; i++) ctx.save(); ctx.beginPath(); ctx.rect(0, 0, 5, 5); ctx.clip();"
         " ctx.fillRect(0, 0, 40, 30); ctx.restore(); ctx.fillRect(10, 10, 2, 2);"
         " for (var i = 0; i < 33; i++) ctx.restore();",
         {{{2, 2}, red}, {{7, 7}, none}, {{10, 10}, red}}},
        {"an operation inside a clip meets the canvas as it is",
         "ctx.fillStyle = '#808080'; ctx.fillRect(0, 0, 40, 30); ctx.save(); ctx.beginPath(); ctx.rect(0, 0, 40, 30);"
         " ctx.clip(); ctx.globalCompositeOperation = 'lighter'; ctx.fillStyle = 'red'; ctx.fillRect(0, 0, 10, 10);"
         " ctx.globalCompositeOperation = 'destination-over'; ctx.fillRect(10, 0, 10, 10); ctx.restore();",
         {{{5, 5}, "[255,128,128,255]"}, {{15, 5}, "[128,128,128,255]"}}},
        {"negative sizes", "ctx.fillRect(10, 10, -5, -5);", {{{5, 5}, red}, {{9, 9}, red}, {{10, 10}, none}}},
        {"culled and partly inside",
         "ctx.fillRect(-10, -10, 5, 5); ctx.fillRect(400, 0, 5, 5); ctx.fillRect(-10, -10, 11, 11);",
         {{{0, 0}, red}, {{1, 1}, none}}},
        {"clearRect truncates",
         "ctx.fillRect(0, 0, 20, 10); ctx.clearRect(0.9, 0, 10.7, 5);",
         {{{0, 0}, none}, {{9, 4}, none}, {{10, 0}, red}, {{0, 5}, red}}},
        {"a radial gradient's cone leaves the points no circle reaches transparent",
         "var g = ctx.createRadialGradient(10, 15, 0, 30, 15, 5);"
         " g.addColorStop(0, 'red'); g.addColorStop(0.5, 'lime'); g.addColorStop(1, 'lime');"
         " ctx.fillStyle = g; ctx.fillRect(0, 0, 40, 30);",
         {{{2, 15}, none}, {{10, 2}, none}, {{30, 15}, lime}, {{36, 15}, lime}}},
        {"moveTo is handed over with the first segment",
         "ctx.lineWidth = 2; ctx.strokeStyle = 'red'; ctx.beginPath(); ctx.moveTo(0, 5); ctx.beginPath();"
         " ctx.lineTo(30, 5); ctx.stroke();",
         {{{2, 5}, red}, {{28, 5}, red}, {{2, 15}, none}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The transform is reset before clearing, since clearRect goes through it. Clips,
        // compositing and the save stack are not reset, so a case that touches them has to balance
        // its own saves and restores.
        harness->run("ctx.setTransform(1, 0, 0, 1, 0, 0); ctx.clearRect(0, 0, 40, 30); ctx.fillStyle = 'red';");
        harness->run(c.script);
        harness->run("ctx.setTransform(1, 0, 0, 1, 0, 0);");
        for (const auto& [point, value] : c.expected)
            EXPECT_EQ(pixel(point.first, point.second), value) << point.first << "," << point.second;
    }
}

TEST_F(Canvas2DScriptTest, ImageDataAndCanvasesLandWhereAsked)
{
    // Pixel i of the 4 x 4 image has red 10 * i, so a reading tells which source pixel landed:
    // (13, 23) is column 3, row 3, i = 15, red 150. The second put sends just the 2 x 2 block from
    // (1, 1), which lands on (21, 1) to (22, 2). The small canvas is 50 x 40, larger than ctx's,
    // so that a copy cut to ctx's size would show.
    harness->run(R"(
        var data = ctx.createImageData(4, 4);
        for (var i = 0; i < 16; ++i) { data.data[i * 4] = 10 * i; data.data[i * 4 + 3] = 255; }
        ctx.putImageData(data, 10, 20);
        ctx.putImageData(data, 20, 0, 1, 1, 2, 2);
        var small = ostrel_native.createCanvas(false); small.width = 50; small.height = 40;
        var sctx = small.getContext('2d'); sctx.fillStyle = '#00f'; sctx.fillRect(0, 0, 50, 40);
        var big = ostrel_native.createCanvas(false); big.width = 80; big.height = 80;
        var bctx = big.getContext('2d'); bctx.drawImage(small, 10, 20);
        var empty = ctx.createImageData(0, 0);
    )");
    EXPECT_EQ(pixel(10, 20), "[0,0,0,255]");
    EXPECT_EQ(pixel(13, 23), "[150,0,0,255]");
    EXPECT_EQ(pixel(21, 1), "[50,0,0,255]") << "the dirty rectangle's first pixel at dx + dirtyX";
    EXPECT_EQ(pixel(22, 2), "[100,0,0,255]");
    // This point and the next lie inside the 4 x 4 image placed at (20, 0) but outside its dirty
    // rectangle, so they stay untouched.
    EXPECT_EQ(pixel(20, 0), "[0,0,0,0]");
    EXPECT_EQ(pixel(23, 3), "[0,0,0,0]");
    // A size of zero is raised to one pixel rather than refused.
    EXPECT_EQ(harness->json("[empty.width, empty.height, empty.data.length]"), "[1,1,4]");
    auto at = [&](int x, int y) {
        return harness->json("Array.prototype.slice.call(bctx.getImageData(" + std::to_string(x) + ","
                             + std::to_string(y) + ",1,1).data)");
    };
    // 50 x 40 at (10, 20) covers columns 10 to 59 and rows 20 to 59. The last three reads are one
    // step outside, on the left, the right and the bottom.
    EXPECT_EQ(at(10, 20), "[0,0,255,255]");
    EXPECT_EQ(at(59, 59), "[0,0,255,255]");
    EXPECT_EQ(at(9, 20), "[0,0,0,0]");
    EXPECT_EQ(at(60, 59), "[0,0,0,0]");
    EXPECT_EQ(at(59, 60), "[0,0,0,0]");
}

TEST_F(Canvas2DScriptTest, PutImageDataWritesThePixelsAsGivenWhateverTheState)
{
    // 3 x 2 pixels: opaque blue, transparent, half-transparent green; then the same row again.
    harness->run(R"(
        ctx.fillStyle = '#f00'; ctx.fillRect(0, 0, 40, 30);
        var data = ctx.createImageData(3, 2);
        data.data.set([0, 0, 255, 255, 9, 9, 9, 0, 0, 255, 0, 128, 0, 0, 255, 255, 9, 9, 9, 0, 0, 255, 0, 128]);
        ctx.save(); ctx.scale(2, 2); ctx.globalAlpha = 0.5; ctx.globalCompositeOperation = 'xor';
        ctx.beginPath(); ctx.rect(0, 0, 1, 1); ctx.clip();
        ctx.putImageData(data, 3, 4);
        ctx.putImageData(data, 10, 4, 1, 1, 2, 1);
        ctx.restore();
        ctx.putImageData(data, -2, 28);
        ctx.putImageData(data, 39, 0, 0, 0, 3, 2);
        ctx.fillStyle = '#ff0'; ctx.fillRect(5, 5, 1, 1);
    )");
    const std::string red = "[255,0,0,255]", blue = "[0,0,255,255]", none = "[0,0,0,0]", green = "[0,255,0,128]";
    // (6, 8) and (7, 9) are where the first pixel would go had the scale of 2 applied to (3, 4).
    // The transparent source pixel, given as 9,9,9,0, reads back as four zeros and replaces the
    // red under it, where a blend would have left the red. The put at x = -2 keeps just its third
    // column, green, at x = 0; the one at x = 39 keeps its first, blue.
    const std::pair<std::pair<int, int>, std::string> expected[] = {
        // At (3, 4) and its own size, not scaled, faded, xor-ed or clipped.
        {{3, 4}, blue},
        {{4, 4}, none},
        {{5, 4}, green},
        {{3, 5}, blue},
        {{6, 8}, red},
        {{7, 9}, red},
        // The dirty rectangle (1, 1, 2, 1) at (10 + 1, 4 + 1).
        {{11, 5}, none},
        {{12, 5}, green},
        {{10, 4}, red},
        {{11, 4}, red},
        // Cut at the canvas's edges.
        {{0, 28}, green},
        {{0, 29}, green},
        {{39, 0}, blue},
        {{39, 1}, blue},
        // Drawing after the put goes over it.
        {{5, 5}, "[255,255,0,255]"},
    };
    for (const auto& [point, value] : expected)
        EXPECT_EQ(pixel(point.first, point.second), value) << point.first << "," << point.second;
}

TEST_F(Canvas2DScriptTest, TextTakesItsOwnStyleAndEndAlignsRight)
{
    // The ink's columns and its strongest alpha, over the whole canvas.
    harness->run(R"(
        function ink() {
            var d = ctx.getImageData(0, 0, 40, 30).data, left = 40, right = -1, alpha = 0;
            for (var i = 0; i < d.length; i += 4) {
                if (!d[i + 3]) continue;
                var x = (i / 4) % 40;
                left = Math.min(left, x); right = Math.max(right, x); alpha = Math.max(alpha, d[i + 3]);
            }
            return [left, right, alpha];
        }
        ctx.font = '20px sans-serif';
    )");
    // A translucent stroke style with an opaque fill style: the stroke's alpha.
    harness->run("ctx.fillStyle = '#f00'; ctx.strokeStyle = 'rgba(0, 0, 255, 0.5)'; ctx.lineWidth = 2;"
                 "ctx.strokeText('H', 5, 22); var stroked = ink(); ctx.clearRect(0, 0, 40, 30);"
                 "ctx.fillStyle = 'rgba(0, 0, 255, 0.5)'; ctx.strokeStyle = '#000';"
                 "ctx.fillText('H', 5, 22); var filled = ink(); ctx.clearRect(0, 0, 40, 30);");
    // Half of 255 is 127.5, and the tolerance of 2 leaves room for rounding. An alpha of 255 in
    // either reading would mean that the other, opaque style had been used.
    EXPECT_NEAR(harness->number("stroked[2]"), 128, 2);
    EXPECT_NEAR(harness->number("filled[2]"), 128, 2);
    // Left to right, "end" is the right edge and "start" the left one.
    for (const char* align : {"end", "right"}) {
        // ink() gives the leftmost and rightmost inked column, so the anchor at x = 20 splits the
        // cases: right-aligned ink ends before column 20, left-aligned ink begins at or after it.
        // Each script clears the canvas at its end, so that the next reading sees its own text
        // alone.
        harness->run(std::string("ctx.fillStyle = '#000'; ctx.textAlign = '") + align
                     + "'; ctx.fillText('H', 20, 22); var aligned = ink(); ctx.clearRect(0, 0, 40, 30);");
        EXPECT_LT(harness->number("aligned[1]"), 20) << align;
        EXPECT_GT(harness->number("aligned[0]"), 2) << align;
    }
    for (const char* align : {"start", "left"}) {
        harness->run(std::string("ctx.fillStyle = '#000'; ctx.textAlign = '") + align
                     + "'; ctx.fillText('H', 20, 22); var aligned = ink(); ctx.clearRect(0, 0, 40, 30);");
        EXPECT_GE(harness->number("aligned[0]"), 20) << align;
    }
}

// Text placed far past the canvas, or at an infinity, draws nothing: painted in memory as on the
// rasteriser (which a crossing outline in the top-left corner sends the frame to).
TEST_F(Canvas2DScriptTest, TextFarPastTheCanvasDrawsNothingOnEitherRoute)
{
    // The top-left 4 x 4 pixels are left out of the count because crossInCorner() draws there on
    // purpose. i / 160 is the row, as a row is 40 pixels of 4 bytes.
    harness->run(R"(
        function inkOutsideCorner() {
            var d = ctx.getImageData(0, 0, 40, 30).data, count = 0;
            for (var i = 0; i < d.length; i += 4) {
                var x = (i / 4) % 40, y = Math.floor(i / 160);
                if ((x > 3 || y > 3) && d[i + 3]) ++count;
            }
            return count;
        }
        function crossInCorner() {
            ctx.beginPath(); ctx.moveTo(0, 0); ctx.lineTo(3, 3); ctx.lineTo(3, 0); ctx.lineTo(0, 3); ctx.fill();
        }
        ctx.font = '20px sans-serif'; ctx.fillStyle = '#000';
    )");
    // Positions that neither the canvas nor a 32-bit integer can hold: 4294967808 is 2^32 + 512,
    // and the infinities have no integer value at all. Both axes are tried.
    const char* places[][2] = {
        {"Infinity", "22"}, {"1e30", "22"},      {"4294967808", "22"}, {"-4294967808", "22"},
        {"-1e30", "22"},    {"5", "4294967808"}, {"5", "-Infinity"},
    };
    // The route is a script prefix: the empty one keeps the frame painted in memory, the cross
    // sends it to the rasteriser. The draw counter further down checks that the prefix really took
    // its route.
    for (const char* route : {"", "crossInCorner();"}) {
        for (const auto& place : places) {
            SCOPED_TRACE(std::string(place[0]) + ", " + place[1] + (*route ? " rasterised" : " in memory"));
            harness->run(std::string("ctx.clearRect(0, 0, 40, 30);") + route + "ctx.fillText('HH', " + place[0] + ", "
                         + place[1] + "); var far = inkOutsideCorner();");
            EXPECT_EQ(harness->number("far"), 0);
        }
        // The same text on the canvas shows, on this route too.
        const std::int32_t draws = GlStateShadow::drawCallCount();
        harness->run(std::string("ctx.clearRect(0, 0, 40, 30);") + route
                     + "ctx.fillText('HH', 5, 22); var near = inkOutsideCorner();");
        EXPECT_GT(harness->number("near"), 0) << (*route ? "rasterised" : "in memory");
        // GL draws tell the two routes apart: the rasteriser adds some, while in memory the clear,
        // the text and the pixel read together add none.
        if (*route)
            EXPECT_GT(GlStateShadow::drawCallCount(), draws) << "rasterised";
        else
            EXPECT_EQ(GlStateShadow::drawCallCount(), draws) << "painted in memory";
    }
}

TEST_F(Canvas2DScriptTest, DrawsOfOneSourceInARowAreOneGLDraw)
{
    harness->run(R"(
        var small = ostrel_native.createCanvas(false); small.width = 4; small.height = 4;
        var sctx = small.getContext('2d'); sctx.fillStyle = '#00f'; sctx.fillRect(0, 0, 4, 4);
        // Written outside the painter, the source's pixels are on GL only: the draws are GL's.
        sctx.putImageData(sctx.getImageData(0, 0, 4, 4), 0, 0);
        ctx.drawImage(small, 0, 0);
        pixel(0, 0);
    )");
    // The source's texture is made now; what follows draws only the canvas.
    std::int32_t before = GlStateShadow::drawCallCount();
    // Ten draws at full alpha and ten at half make two runs. The reads stand at the end because a
    // read in between would end the frame and split a run. The last draw of each run starts at x =
    // 36: 4 wide it covers (37, 11), and 2 wide at y = 20 it covers (37, 21) but not (39, 21).
    harness->run(R"(
        for (var i = 0; i < 10; ++i) ctx.drawImage(small, i * 4, 10);
        ctx.globalAlpha = 0.5;
        for (var i = 0; i < 10; ++i) ctx.drawImage(small, i * 4, 20, 2, 2);
        var row = pixel(37, 11), faint = pixel(37, 21), past = pixel(39, 21);
    )");
    EXPECT_EQ(GlStateShadow::drawCallCount() - before, 2) << "one draw per alpha";
    EXPECT_EQ(harness->json("row"), "[0,0,255,255]");
    EXPECT_EQ(harness->json("faint"), "[0,0,255,128]");
    EXPECT_EQ(harness->json("past"), "[0,0,0,0]");
}

// A canvas drawn into another every frame, as a game's world or minimap is, is read where it
// is: no texture is made for it frame after frame. What the other canvas gets is the source as
// it was at the drawImage, though the source is drawn on before the frame lands; with its
// pixels in memory (painted there) and on GL only (written by putImageData), and with the
// other canvas's frame rasterised, which reads the source's texture: the rows the source
// painted in memory reach it first.
TEST_F(Canvas2DScriptTest, ACanvasDrawnIntoAnotherEveryFrameIsReadWhereItIs)
{
    // InMemory leaves the source as painted, OnGLOnly rewrites it through putImageData, and
    // ReaderRasterised puts a crossed fill into the frame of the canvas that reads it.
    enum class Route { InMemory, OnGLOnly, ReaderRasterised };
    for (Route route : {Route::InMemory, Route::OnGLOnly, Route::ReaderRasterised}) {
        const bool onGLOnly = route == Route::OnGLOnly, rasterised = route == Route::ReaderRasterised;
        SCOPED_TRACE(onGLOnly ? "source on GL only" : rasterised ? "reader rasterised" : "source in memory");
        // The two flags become page globals that frame() looks at. One call paints the source,
        // draws it, changes it and draws it again before ctx is read, so both drawImage calls fall
        // into one frame of ctx and must still show two different states of the source.
        harness->run(std::string("var glOnly = ") + (onGLOnly ? "true" : "false")
                     + ", rasterised = " + (rasterised ? "true" : "false") + ";" + R"(
            var world = ostrel_native.createCanvas(false); world.width = 32; world.height = 16;
            var wctx = world.getContext('2d');
            var colours = ['#f00', '#0f0', '#00f', '#ff0', '#0ff', '#f0f'];
            function frame(f) {
              // A crossed fill (under what follows) is rasterised, and with it the whole frame.
              if (rasterised) {
                ctx.beginPath(); ctx.moveTo(0, 0); ctx.lineTo(3, 3); ctx.lineTo(3, 0); ctx.lineTo(0, 3); ctx.fill();
              }
              wctx.fillStyle = colours[f % 6]; wctx.fillRect(0, 0, 32, 16);
              if (glOnly) wctx.putImageData(wctx.getImageData(0, 0, 32, 16), 0, 0);
              ctx.drawImage(world, 0, 0);
              // Drawn on after the draw above: only the draw below sees the white corner.
              wctx.fillStyle = '#fff'; wctx.fillRect(0, 0, 4, 4);
              ctx.drawImage(world, 0, 20, 16, 8);
              return [pixel(20, 5), pixel(1, 1), pixel(1, 21), pixel(10, 25)];
            }
            frame(0);
        )");
        // Taken after frame(0), so that textures made once for these canvases do not count against
        // the frames that follow.
        const std::uint64_t made = GlStateShadow::texturesMadeCount();
        // The script's colours in the script's order, written as pixel text, so that f % 6 picks
        // the same one on both sides.
        const char* colours[] = {"[255,0,0,255]",   "[0,255,0,255]",   "[0,0,255,255]",
                                 "[255,255,0,255]", "[0,255,255,255]", "[255,0,255,255]"};
        for (int f = 1; f < 12; ++f) {
            SCOPED_TRACE(f);
            const std::string colour = colours[f % 6];
            const std::int32_t draws = GlStateShadow::drawCallCount();
            // Of the four reads, (20, 5) and (1, 1) see the first draw, made before the white
            // corner was painted. The second draw halves 32 x 16 to 16 x 8 at (0, 20), so the 4 x
            // 4 corner shrinks to columns 0-1 and rows 20-21: (1, 21) is white and (10, 25) keeps
            // the frame's colour.
            EXPECT_EQ(harness->json("frame(" + std::to_string(f) + ")"),
                      "[" + colour + "," + colour + ",[255,255,255,255]," + colour + "]");
            if (rasterised) {
                EXPECT_GT(GlStateShadow::drawCallCount(), draws) << "the reader's frame rasterised";
            }
        }
        // Eleven frames lie between the two counts, so one texture made per frame would raise the
        // second by eleven.
        EXPECT_EQ(GlStateShadow::texturesMadeCount(), made) << "no texture made for the source frame after frame";
    }
}

// Every 2D context of one shared 2D context draws with one set of painter programs, made once;
// the view size is the programs' state, so canvases of other sizes drawn in turn each land their
// shapes where they asked.
TEST_F(Canvas2DScriptTest, CanvasesShareThePainterProgramsAndEachDrawsAtItsOwnSize)
{
    // Held for the whole test: it gives the later call something to compare with and adds one to
    // the use count checked at the end.
    std::shared_ptr<PainterPrograms> programs = shared->painterPrograms(7, 0);
    ASSERT_TRUE(programs);
    // The canvases take turns and the read after each disc ends a frame, so the programs' view
    // size has to switch at each turn. An arc from 0 to 7 radians passes the full turn of about
    // 6.28, which gives a whole disc.
    harness->run(R"(
        var other = ostrel_native.createCanvas(false); other.width = 200; other.height = 100;
        var octx = other.getContext('2d');
        function disc(c, x, y) { c.fillStyle = '#0f0'; c.beginPath(); c.arc(x, y, 4, 0, 7); c.fill(); }
        function opixel(x, y) { return Array.prototype.slice.call(octx.getImageData(x, y, 1, 1).data); }
        for (var i = 0; i < 3; ++i) {
          disc(ctx, 10 + 8 * i, 10); pixel(0, 0);
          disc(octx, 150 - 40 * i, 80); opixel(0, 0);
        }
    )");
    const std::string lime = "[0,255,0,255]", none = "[0,0,0,0]";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pixel(10 + 8 * i, 10), lime) << i;
        EXPECT_EQ(harness->json("opixel(" + std::to_string(150 - 40 * i) + ", 80)"), lime) << i;
    }
    EXPECT_EQ(pixel(20, 25), none);
    // Row 20 is where the disc at row 80 of 100 would land if the canvas were drawn upside down.
    EXPECT_EQ(harness->json("opixel(150, 20)"), none);
    // Asking again with the same arguments finds the same set. The pointer this call returns is
    // gone again before the count below.
    EXPECT_EQ(shared->painterPrograms(7, 0), programs);
    // The shared context's, this test's and the two painters'.
    EXPECT_EQ(programs.use_count(), 4);
}

TEST_F(Canvas2DScriptTest, AnImageAtItsOwnSizeOnWholePixelsGivesItsTexelsAndElsewhereIsFiltered)
{
    // Columns of red 0 and 200, five wide, as an image decoded from the canvas's PNG.
    harness->run(R"(
        var stripes = ostrel_native.createCanvas(false); stripes.width = 5; stripes.height = 1;
        var sctx = stripes.getContext('2d'), sdata = sctx.createImageData(5, 1);
        for (var i = 0; i < 5; ++i) { sdata.data[i * 4] = (i & 1) ? 200 : 0; sdata.data[i * 4 + 3] = 255; }
        sctx.putImageData(sdata, 0, 0);
        var loaded = false, img = new Image();
        img.onload = function () { loaded = true; };
        img.src = stripes.toDataURL();
    )");
    // The load ends some frames later, and its callback needs steps to run. The first ten go by
    // without a pause, then each waits 10 ms, which gives a slow machine about a minute before the
    // assertion below fails.
    for (int frame = 0; frame < 6000 && !harness->boolean("loaded"); ++frame) {
        harness->step();
        if (frame >= 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(harness->boolean("loaded"));
    // One frame: on whole pixels, half a pixel off, on whole pixels again.
    harness->run(R"(
        ctx.drawImage(img, 1, 0);
        ctx.drawImage(img, 10.5, 2);
        ctx.drawImage(img, 20, 4);
        function reds(x0, y, count) {
            var out = [];
            for (var x = x0; x < x0 + count; ++x) out.push(pixel(x, y)[0]);
            return out;
        }
        var first = reds(1, 0, 5), between = reds(11, 2, 4), last = reds(20, 4, 5);
    )");
    // Texel for texel: smoothing would pull the neighbouring 0 and 200 towards each other.
    EXPECT_EQ(harness->json("first"), "[0,200,0,200,0]");
    // This draw follows a filtered one in the same frame, so the choice of filtering must go with
    // the draw and not stay from the one before.
    EXPECT_EQ(harness->json("last"), "[0,200,0,200,0]");
    // Each pixel centre lies halfway between a dark and a light texel.
    for (int i = 0; i < 4; ++i) {
        // Drawn at x = 10.5, the image has pixel 11's centre, 11.5, at 1.0: the border between
        // texel 0 (red 0) and texel 1 (red 200), whose mean is 100. Pixels 10 and 15 are not read,
        // being only half covered by the image's ends.
        int red = static_cast<int>(harness->number("between[" + std::to_string(i) + "]"));
        EXPECT_NEAR(red, 100, 3) << "pixel " << 11 + i;
    }
}

TEST_F(Canvas2DScriptTest, StateLastsAcrossFramesAsInABrowser)
{
    harness->run("ctx.fillStyle = '#ff0000'; ctx.lineWidth = 4; ctx.fillRect(0, 0, 10, 10);");
    EXPECT_EQ(pixel(5, 5), "[255,0,0,255]");
    // What is drawn after this step relies on the fill style set before it; nothing sets it again.
    harness->step();
    harness->run("ctx.fillRect(20, 0, 10, 10);");
    EXPECT_EQ(pixel(25, 5), "[255,0,0,255]") << "the fill style of an earlier frame";
    harness->run("ctx.strokeStyle = 'lime';");
    harness->step();
    harness->run("ctx.beginPath(); ctx.moveTo(0, 20); ctx.lineTo(40, 20); ctx.stroke();");
    // A width of 4 about y = 20 covers rows 18 to 21. Row 21 is the outermost, so a width fallen
    // back to 1 would leave it empty.
    EXPECT_EQ(pixel(20, 21), "[0,255,0,255]") << "stroke style and width 4 of earlier frames";
    harness->run("ctx.fillStyle = 'transparent'; ctx.fillRect(30, 0, 10, 10);");
    EXPECT_EQ(pixel(35, 5), "[0,0,0,0]") << "transparent black, not white";
}

// A game that clips every frame without a restore: as in a browser each clip intersects the
// one in force, so a frame costs the same GL work at frame 300 as at frame 30, and draws as the
// intersection says. The clip alternates between two rectangles (cut into one) or repeats one.
TEST_F(Canvas2DScriptTest, AClipEveryFrameWithoutRestoreCostsTheSameEachFrame)
{
    // With same false the clip is columns 2-33 on even frames and 6-37 on odd ones, which leaves
    // 6-33 in common. There is no save or restore, so the clip can only shrink, and from frame 1
    // on it stays at that. The blue fill marks how far the clip reaches. The read at the end makes
    // the frame's drawing happen inside the span where draws are counted.
    harness->run(R"(
        function tick(frame, same) {
            ctx.beginPath();
            if (same) ctx.rect(2, 2, 36, 26); else ctx.rect(2 + (frame & 1) * 4, 2, 32, 26);
            ctx.clip();
            ctx.fillStyle = '#0000ff';
            ctx.fillRect(0, 0, 40, 30);
            // A notched square: concave, so only GL draws it (a convex fill may be painted in
            // memory, which makes no GL draw to count).
            ctx.fillStyle = '#ff0000';
            ctx.beginPath();
            ctx.moveTo(12, 7); ctx.lineTo(28, 7); ctx.lineTo(28, 23); ctx.lineTo(20, 18); ctx.lineTo(12, 23);
            ctx.closePath(); ctx.fill();
            return pixel(0, 0);
        }
    )");
    for (bool same : {true, false}) {
        SCOPED_TRACE(same ? "the same clip" : "two clips in turn");
        // Setting the width, even to the value it has, resets the canvas and drops the clip the
        // first pass left. Without it the second pass would start already clipped.
        harness->run("ctx.canvas.width = 40;");
        std::string flag = same ? "true" : "false";
        std::int32_t early = 0, late = 0;
        for (int frame = 0; frame <= 300; ++frame) {
            std::int32_t before = GlStateShadow::drawCallCount();
            harness->run("tick(" + std::to_string(frame) + ", " + flag + ");");
            harness->step();
            // Frame 30 and not frame 0 is the yardstick, so that one-time work of the first frames
            // is not in it.
            if (frame == 30)
                early = GlStateShadow::drawCallCount() - before;
            if (frame == 300)
                late = GlStateShadow::drawCallCount() - before;
        }
        // A zero here would let the comparison below hold without measuring anything.
        EXPECT_GT(early, 0);
        EXPECT_EQ(late, early);
        EXPECT_EQ(pixel(20, 15), "[255,0,0,255]");
        // The clip in force now: the intersection of all made.
        harness->run("ctx.fillStyle = '#00ff00'; ctx.fillRect(0, 0, 40, 30);");
        EXPECT_EQ(pixel(1, 15), "[0,0,0,0]") << "outside the clip";
        EXPECT_EQ(pixel(7, 3), "[0,255,0,255]");
        // With two clips in turn, (4, 3) lies only in the even frames' rectangle. Frame 0 painted
        // it blue while that was the sole clip; from frame 1 on nothing reaches it, so the blue
        // remains.
        EXPECT_EQ(pixel(4, 3), same ? "[0,255,0,255]" : "[0,0,255,255]") << "inside only one of the two rectangles";
        // (36, 3) lies only in the odd frames' rectangle. By frame 1 the clip was already cut to
        // the even one, so no frame painted it.
        EXPECT_EQ(pixel(36, 3), same ? "[0,255,0,255]" : "[0,0,0,0]");
    }
}

TEST_F(Canvas2DScriptTest, SharedTexturesAreReusedUntilTheCanvasDrawsAgain)
{
    // This test makes no other canvas, so last2d is still the context behind ctx.
    CanvasRenderingContext2D* context = last2d;
    ASSERT_NE(context, nullptr);
    harness->run("ctx.fillStyle = 'red'; ctx.fillRect(0, 0, 40, 30);");
    // Two calls with no drawing between them give the same object. first is held to the end of the
    // test, so the object made after the next fill cannot turn up at its address and pass for it.
    ObjectRef<BoundObject> first = context->getSharedTexture();
    ObjectRef<BoundObject> again = context->getSharedTexture();
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), again.get());
    harness->run("ctx.fillRect(0, 0, 1, 1);");
    ObjectRef<BoundObject> after = context->getSharedTexture();
    EXPECT_NE(after.get(), first.get());

    // Handing the canvas texture away leaves a fresh, transparent one at the next bind.
    GLuint own = context->textureId();
    ObjectRef<WebGLTexture> taken = context->renderToTexture({});
    ASSERT_TRUE(taken);
    // The canvas's own texture is handed over, not a copy: its name is the one read just before.
    // The context is left with name 0, and the pixel read below makes it bind a new, empty
    // texture.
    EXPECT_EQ(taken->glName(), own);
    EXPECT_EQ(context->textureId(), 0u);
    EXPECT_EQ(pixel(5, 5), "[0,0,0,0]");
}

TEST_F(Canvas2DScriptTest, ToDataURLIsAPngOfTheDrawnPixels)
{
    harness->run("ctx.fillStyle = 'red'; ctx.fillRect(0, 0, 20, 30);"
                 "ctx.fillStyle = 'rgba(0, 0, 255, 0.5)'; ctx.fillRect(20, 0, 20, 15);"
                 "var url = canvas.toDataURL();");
    std::string url = harness->string("url");
    const std::string prefix = "data:image/png;base64,";
    // Stops here on a wrong prefix, since the next step cuts that many characters off.
    ASSERT_EQ(url.compare(0, prefix.size(), prefix), 0) << url.substr(0, 40);
    // The test decodes the PNG and compares pixels, not the encoded bytes, which may differ from
    // one compressor to another.
    std::vector<std::uint8_t> png = base64Decode(std::string_view(url).substr(prefix.size()));
    DecodedImage image = decodeImage(png.data(), png.size(), GL_UNSIGNED_BYTE, 4, false, false);
    ASSERT_TRUE(image);
    ASSERT_EQ(image.width, 40);
    ASSERT_EQ(image.height, 30);
    auto at = [&](int x, int y) {
        // Row y starts y * 40 pixels in, which relies on the width asserted above.
        const std::uint8_t* p = image.pixels.data() + (std::size_t(y) * 40 + std::size_t(x)) * 4;
        return std::vector<int> {p[0], p[1], p[2], p[3]};
    };
    // Top row first, colour straight (not premultiplied), as a browser encodes it.
    EXPECT_EQ(at(5, 5), (std::vector<int> {255, 0, 0, 255}));
    EXPECT_EQ(at(19, 29), (std::vector<int> {255, 0, 0, 255}));
    std::vector<int> blue = at(30, 2);
    // Alpha 0.5 of 255 is 127.5 and may fall to either side. Blue near 255 is the check for
    // straight colour: premultiplied, it would be about 127.
    EXPECT_EQ(blue[0], 0);
    EXPECT_NEAR(blue[2], 255, 1);
    EXPECT_NEAR(blue[3], 127, 1);
    EXPECT_EQ(at(30, 20), (std::vector<int> {0, 0, 0, 0}));
}

// texImage2D with a 2D canvas: the canvas's top row is the texture's row 0, as in a browser
// without UNPACK_FLIP_Y, so a quad mapping t = 0 to the bottom shows the top row there.
TEST_F(Canvas2DScriptTest, A2DCanvasUploadedIntoWebGLDrawsItsPixels)
{
    // The vertex shader maps positions -1..1 to uv 0..1, so t = 0 is at the bottom of the target.
    // Source and target are both 8 x 8 and filtering is NEAREST, so one texel gives one pixel. The
    // minification filter has to be set for another reason too: the default one asks for mipmaps,
    // which this texture does not have. The target is cleared to red before the draw, so a quad
    // that failed to draw would read red.
    harness->run(R"(
        var source = ostrel_native.createCanvas(false); source.width = 8; source.height = 8;
        var s2d = source.getContext('2d');
        s2d.fillStyle = '#00ff00'; s2d.fillRect(0, 0, 8, 4);
        s2d.fillStyle = '#0000ff'; s2d.fillRect(0, 4, 8, 4);
        var target = ostrel_native.createCanvas(false); target.width = 8; target.height = 8;
        var gl = target.getContext('webgl');
        function shader(type, text) {
            var s = gl.createShader(type); gl.shaderSource(s, text); gl.compileShader(s); return s;
        }
        var program = gl.createProgram();
        gl.attachShader(program, shader(gl.VERTEX_SHADER,
            'attribute vec2 p; varying vec2 uv; void main() { uv = (p + 1.0) * 0.5; gl_Position = vec4(p, 0.0, 1.0); }'));
        gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
            'precision mediump float; varying vec2 uv; uniform sampler2D t; void main() { gl_FragColor = texture2D(t, uv); }'));
        gl.linkProgram(program);
        gl.useProgram(program);
        var buffer = gl.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
        var where = gl.getAttribLocation(program, 'p');
        gl.enableVertexAttribArray(where);
        gl.vertexAttribPointer(where, 2, gl.FLOAT, false, 0, 0);
        var texture = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D, texture);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, source);
        gl.clearColor(1, 0, 0, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
        gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
        function glPixel(x, y) {
            var out = new Uint8Array(4);
            gl.readPixels(x, y, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, out);
            return Array.prototype.slice.call(out);
        }
    )");
    // readPixels counts rows from the bottom, where t is near 0 and texture row 0, the canvas's
    // top, is shown.
    EXPECT_EQ(harness->json("glPixel(1, 1)"), "[0,255,0,255]") << "the canvas's top half";
    EXPECT_EQ(harness->json("glPixel(6, 6)"), "[0,0,255,255]") << "the canvas's bottom half";
    // The source canvas draws on afterwards as before.
    harness->run("s2d.fillStyle = 'red'; s2d.fillRect(0, 0, 1, 1);");
    EXPECT_EQ(harness->json("Array.prototype.slice.call(s2d.getImageData(0, 0, 1, 1).data)"), "[255,0,0,255]");
}

// The routes that the batched stream otherwise carries: sizes of the target alone, and the cut
// of a text at a width.
TEST_F(Canvas2DScriptTest, CanvasSizesAndTextCutsFromScript)
{
    harness->run("ctx.fillStyle = 'red'; ctx.fillRect(0, 0, 40, 30); ctx.setCanvasWidth(40);");
    EXPECT_EQ(pixel(5, 5), "[255,0,0,255]") << "the same size keeps the pixels";
    // The new 60 x 50 surface is larger than the element's 40 x 30, and the fill at (50, 40) lies
    // outside the old area. It comes out red without fillStyle being set again, so this way of
    // resizing keeps the drawing state.
    harness->run("ctx.setCanvasWidth(60); ctx.setCanvasHeight(50); ctx.fillRect(50, 40, 5, 5);");
    EXPECT_EQ(pixel(5, 5), "[0,0,0,0]") << "another size starts transparent";
    EXPECT_EQ(pixel(52, 42), "[255,0,0,255]") << "drawing reaches the new area";
    EXPECT_EQ(harness->number("canvas.width"), 40) << "the element keeps its own size";

    // The width of 'ab' is measured and not written down, as it depends on the font found for
    // sans-serif.
    harness->run("ctx.font = '20px sans-serif'; var ab = ctx.measureText('ab').width;");
    struct Case {
        const char* call;
        double expected;
    };
    // The result is the number of bytes that fit, or -1 where nothing has to be cut, which
    // includes the empty text. Half a pixel is added to the measured width so that rounding does
    // not push the last character out.
    const Case cases[] = {
        {"ctx.cutTextWithWidth('abcd', 1000)", -1},           // all of it fits
        {"ctx.cutTextWithWidth('abcd', ab + 0.5)", 2},        // the two that fit
        {"ctx.cutTextWithWidth('\u00e9\u00e9\u00e9', 1)", 0}, // not even the first
        {"ctx.cutTextWithWidth('', 100)", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(harness->number(c.call), c.expected);
    }
    harness->run("var wide = ctx.measureText('\u00e9').width;");
    // One accented letter fits, and it takes 2 bytes in UTF-8, so the cut is at 2 and not at 1.
    EXPECT_EQ(harness->number("ctx.cutTextWithWidth('\u00e9\u00e9\u00e9', wide + 0.5)"), 2) << "bytes, not characters";
    // With font size 0 there is nothing to measure by, so even a width of 1 gives -1.
    harness->run("ctx.nativeSetFontInfo(0, false, false);");
    EXPECT_EQ(harness->number("ctx.cutTextWithWidth('abcd', 1)"), -1) << "no size, no cut";
}

// Text draws its quad with GL calls of its own in the middle of the painter's frame: the
// record of the shared 2D context must still say what GL has afterwards.
TEST_F(Canvas2DScriptTest, TheStateRecordAgreesWithGLAfterFillText)
{
    harness->run("ctx.font = '20px sans-serif'; ctx.fillStyle = 'red'; ctx.fillText('Wg', 5, 22);");
    // Read back with the engine's own join, as the golden runner does: a script callback over
    // every byte would leave compiler threads busy as the process ends.
    std::istringstream bytes(harness->string("Array.prototype.join.call(ctx.getImageData(0, 0, 40, 30).data, ',')"));
    // The values come as r,g,b,a, so index % 4 == 3 picks the alphas. Without ink the comparisons
    // below would say nothing about text.
    bool inked = false;
    int index = 0;
    for (std::string value; std::getline(bytes, value, ','); ++index)
        inked = inked || (index % 4 == 3 && std::stoi(value) > 0);
    ASSERT_TRUE(inked) << "the text was drawn";
    // Both sides must speak of one context: the glGet calls below ask whichever is current now,
    // and the pixel read above has just used the shared 2D one.
    GlStateShadow* record = GlStateShadow::current();
    ASSERT_NE(record, nullptr);
    auto get = [](GLenum name) {
        GLint value = 0;
        glGetIntegerv(name, &value);
        return value;
    };
    EXPECT_EQ(get(GL_ARRAY_BUFFER_BINDING), GLint(record->arrayBuffer));
    EXPECT_EQ(get(GL_ELEMENT_ARRAY_BUFFER_BINDING), GLint(record->elementArrayBuffer));
    EXPECT_EQ(get(GL_CURRENT_PROGRAM), GLint(record->program));
    // The record counts units from 0, while GL names them from GL_TEXTURE0.
    EXPECT_EQ(get(GL_ACTIVE_TEXTURE), GLint(GL_TEXTURE0 + record->activeUnit));
    // GL answers for the active unit alone, so the record is looked up at that unit.
    EXPECT_EQ(get(GL_TEXTURE_BINDING_2D), GLint(record->textureUnits[record->activeUnit].texture2D));
    EXPECT_EQ(get(GL_UNPACK_ALIGNMENT), record->unpackAlignment);
    EXPECT_EQ(get(GL_FRAMEBUFFER_BINDING), GLint(record->framebuffer));
    for (GLuint index : {0u, 1u}) {
        SCOPED_TRACE(index);
        const VertexAttribState* attrib = record->vertexAttrib(index);
        ASSERT_NE(attrib, nullptr);
        GLint enabled = 0, buffer = 0;
        void* pointer = nullptr;
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        // The pointer has a query of its own because it would not fit a GLint on a 64-bit machine.
        // With a buffer bound to the attribute it is a byte offset into that buffer.
        glGetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        EXPECT_EQ(enabled != 0, attrib->enabled);
        EXPECT_EQ(buffer, GLint(attrib->buffer));
        EXPECT_EQ(pointer, attrib->pointer);
    }
}

TEST_F(Canvas2DScriptTest, GetImageDataRefusesAShortDestination)
{
    harness->clearLog();
    // 1000 x 1000 pixels need 4,000,000 bytes against the 4 given. The other two sizes would pass
    // a plain product check: 65536 x 65536 x 4 is 2^34, which is 0 in 32 bits, and -1 x -1 x 4 is
    // exactly the 4 bytes given. The 1 x 1 read at the end shows that a fitting request still
    // works after the refusals.
    harness->run("ctx.fillStyle = 'red'; ctx.fillRect(0, 0, 40, 30);"
                 "var four = new Uint8Array([1, 2, 3, 4]);"
                 "ctx.nativeGetImageData(0, 0, 1000, 1000, four);"
                 "var huge = new Uint8Array(4); ctx.nativeGetImageData(0, 0, 65536, 65536, huge);"
                 "ctx.nativeGetImageData(0, 0, -1, -1, huge);"
                 "var one = new Uint8Array(4); ctx.nativeGetImageData(5, 5, 1, 1, one);");
    EXPECT_EQ(harness->json("Array.prototype.slice.call(four)"), "[1,2,3,4]");
    EXPECT_EQ(harness->json("Array.prototype.slice.call(huge)"), "[0,0,0,0]");
    EXPECT_EQ(harness->json("Array.prototype.slice.call(one)"), "[255,0,0,255]");
    // putImageData with too few bytes or non-positive sizes draws nothing.
    harness->run("ctx.clearRect(0, 0, 40, 30);"
                 "ctx.nativePutImageData(new Uint8Array(16), 65536, 65536, 0, 0, 0, 0, 4, 4);"
                 "ctx.nativePutImageData(new Uint8Array([9,9,9,255]), -1, -1, 0, 0, 0, 0, 4, 4);");
    // The canvas was cleared just before, so a put that got through would show: the second one
    // carries an opaque near-black pixel, whose 4 bytes match -1 x -1 x 4.
    EXPECT_EQ(pixel(0, 0), "[0,0,0,0]");
    EXPECT_EQ(harness->string("ctx.toTempFilePathSync(0, 0, -5, 5, 5, 5, false, 1)"), "");
}

TEST_F(Canvas2DScriptTest, DrawImageThrowsForAMissingSourceOrAWrongCount)
{
    // message() turns a throw into its text and a quiet return into "none", so one array holds the
    // outcome of the six calls. The image has no src, yet with three arguments it is taken without
    // a throw. Four arguments are refused by their number, while null and the call with the image
    // alone give the state error.
    harness->run(R"(
        function message(f) { try { f(); } catch (e) { return e.message; } return "none"; }
        var image = new Image();
        var results = [
            message(function () { ctx.drawImage(null, 0, 0); }),
            message(function () { ctx.drawImage(image); }),
            message(function () { ctx.drawImage(image, 0, 0, 1); }),
            message(function () { ctx.drawImage(image, 0, 0); }),
            message(function () { ctx.drawImage({}, 0, 0); }),
            message(function () { ctx.drawImage(canvas, 0); }),
        ];
    )");
    EXPECT_EQ(harness->json("results"),
              R"(["INVALID_STATE_ERR","INVALID_STATE_ERR","ARGUMENTS_NUMBER_ERR","none","none","none"])");
}

// The page layer's setters: what they send and what the getters keep.
TEST_F(Canvas2DScriptTest, SettersSendAndCacheAsTheLayerSays)
{
    // The wrappers are put on ctx alone, so other contexts are not recorded. They note the name
    // and arguments and then pass the call on, which keeps the native state in step with the
    // page's. take() empties the list, which ties each check to the one assignment before it.
    harness->run(R"(
        var sent = [];
        ["nativeSetLineWidth", "nativeSetComposite", "nativeSetFontPath", "nativeSetFontInfo", "nativeSetFillStyle",
         "nativeSetLineCap"].forEach(function (name) {
            var original = ctx[name];
            ctx[name] = function () { sent.push(name + ":" + Array.prototype.slice.call(arguments).join("|"));
                                      return original.apply(this, arguments); };
        });
        function take() { var s = sent.join(" "); sent = []; return s; }
    )");
    struct Case {
        const char* set;
        // The setter calls expected, as name:arguments with | between arguments and a space
        // between calls; empty when nothing is sent.
        const char* sends;
        const char* getter;
        const char* keeps;
    };
    // Order matters, as a case starts from what the ones before left: lineWidth stays 3 through
    // three refused values, the second 'xor' sends nothing, and the repeated font sends its size
    // again but not its path. A getter may keep what was not understood: 'bogus' reads back
    // although cap 0 was sent. 4278190335 is 0xFF0000FF, red in the top byte and alpha in the
    // lowest.
    const Case cases[] = {
        {"ctx.lineWidth = '3'", "nativeSetLineWidth:3", "ctx.lineWidth", "3"},
        {"ctx.lineWidth = 0", "", "ctx.lineWidth", "3"},
        {"ctx.lineWidth = -1", "", "ctx.lineWidth", "3"},
        {"ctx.lineWidth = 'abc'", "", "ctx.lineWidth", "3"},
        {"ctx.lineWidth = [5]", "nativeSetLineWidth:5", "ctx.lineWidth", "5"},
        {"ctx.lineCap = 'round'", "nativeSetLineCap:1", "ctx.lineCap", "round"},
        {"ctx.lineCap = 'bogus'", "nativeSetLineCap:0", "ctx.lineCap", "bogus"},
        {"ctx.globalCompositeOperation = 'multiply'", "", "ctx.globalCompositeOperation", "source-over"},
        {"ctx.globalCompositeOperation = 'xor'", "nativeSetComposite:11", "ctx.globalCompositeOperation", "xor"},
        {"ctx.globalCompositeOperation = 'xor'", "", "ctx.globalCompositeOperation", "xor"},
        {"ctx.font = 'bold 20px Arial, sans-serif'",
         "nativeSetFontPath:Arial, sans-serif nativeSetFontInfo:20|true|false", "ctx.font",
         "bold 20px Arial, sans-serif"},
        {"ctx.font = 'bold 20px Arial, sans-serif'", "nativeSetFontInfo:20|true|false", "ctx.font",
         "bold 20px Arial, sans-serif"},
        {"ctx.font = '20pt Arial'", "", "ctx.font", "20pt Arial"},
        {"ctx.fillStyle = '#F00'", "nativeSetFillStyle:4278190335", "ctx.fillStyle", "#F00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        harness->run(c.set + std::string(";"));
        EXPECT_EQ(harness->string("take()"), c.sends);
        EXPECT_EQ(harness->string("String(" + std::string(c.getter) + ")"), c.keeps);
    }
    // The order counts: an empty ostrel object is there first, and registerFontMapping is on it
    // once a new 2D context has been made. ctx keeps its wrappers, so take() still sees its calls,
    // now with the mapped path in place of the family name.
    harness->run("var ostrel = {}; ostrel_native.createCanvas(false).getContext('2d');"
                 "ostrel.registerFontMapping('Game', '/fonts/game.ttf'); ctx.font = '12px Game';");
    EXPECT_EQ(harness->string("take()"), "nativeSetFontPath:/fonts/game.ttf nativeSetFontInfo:12|false|false");
    harness->clearLog();
    // An object of an unknown gradient type is reported once and dropped, which leaves the earlier
    // fill style in force.
    harness->run("ctx.fillStyle = {type: 7, buffer: function () {}};");
    EXPECT_EQ(harness->countLogLines("unsupport gradient type"), 1u);
    EXPECT_EQ(harness->string("ctx.fillStyle"), "#F00");
}

TEST_F(Canvas2DScriptTest, RestoreGivesBackTheValuesAsSetAtEachDepth)
{
    // The records saves keep are used again: each must hold what its own save saw.
    harness->run(R"(
        function values() { return [ctx.fillStyle, ctx.lineWidth, ctx.font, ctx.textAlign].join(" "); }
        var seen = [];
        ctx.fillStyle = "#010101"; ctx.lineWidth = 2;
        ctx.save(); ctx.fillStyle = "#020202"; ctx.textAlign = "center";
        ctx.save(); ctx.lineWidth = 4; ctx.font = "12px Arial";
        seen.push(values());
        ctx.restore(); seen.push(values());
        ctx.restore(); seen.push(values());
        ctx.restore(); seen.push(values());
        ctx.fillStyle = "#030303"; ctx.font = "14px Arial";
        ctx.save(); ctx.fillStyle = "#040404"; ctx.save(); ctx.textAlign = "right";
        ctx.restore(); seen.push(values());
        ctx.restore(); seen.push(values());
    )");
    // The third restore finds the stack empty and changes nothing, hence the two equal entries.
    // The second round of saves meets records used before: the inner one last held textAlign
    // center and must now give back left. 10px sans-serif and left are the defaults of a new
    // context.
    EXPECT_EQ(harness->string("seen.join(',')"),
              "#020202 4 12px Arial center,#020202 2 10px sans-serif center,#010101 2 10px sans-serif left,"
              "#010101 2 10px sans-serif left,#040404 2 14px Arial left,#030303 2 14px Arial left");
}

TEST_F(Canvas2DScriptTest, ColourStrings)
{
    harness->run("var parse = parseColorForTest;");
    struct Case {
        const char* text;
        // Red, green, blue and alpha from the top byte down. It is a double because script numbers
        // are, and 0xFF0000FF is past a signed 32-bit integer.
        double packed;
        bool warns;
    };
    // Fractions are cut, not rounded: 0.5 * 255 = 127.5 gives 0x7F. Channels out of range are
    // clamped, so 300 becomes 0xFF and -5 becomes 0. Text that fails to parse, such as the
    // five-digit #12345 or an hsl with a percent sign missing, gives opaque white and one warning.
    const Case cases[] = {
        {"#F00", 0xFF0000FF, false},
        {"red", 0xFF0000FF, false},
        {"#ff000080", 0xFF000080, false},
        {"rgba(0, 0, 255, 0.5)", 0x0000FF7F, false},
        {"hsl(120, 100%, 25%)", 0x007F00FF, false},
        {"hsl(0, 100, 50%)", 0xFFFFFFFF, true},
        {"magenta", 0xFF00FFFF, false},
        {"fuchsia", 0xFF00FFFF, false},
        {"transparent", 0x00000000, false},
        {"#12345", 0xFFFFFFFF, true},
        {"rgb(300, -5, 10)", 0xFF000AFF, false},
        {"TEAL", 0x008080FF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Cleared for each case, so the warning count below belongs to this text alone.
        harness->clearLog();
        EXPECT_EQ(harness->number(std::string("parse('") + c.text + "')"), c.packed);
        EXPECT_EQ(harness->countLogLines("parseColorString failed"), c.warns ? 1u : 0u);
    }
    // A value that is not a string falls back to the same opaque white as text that fails to
    // parse.
    EXPECT_EQ(harness->number("parse(5)"), double(0xFFFFFFFF));
}

// The browser-made 2D pictures: each case draws into a canvas of its size (images come as
// data URLs and load a frame later), which is read back with getImageData (top row first).
TEST_F(Canvas2DScriptTest, GoldenCanvas2DCasesMatchTheBrowser)
{
    // Run once, ahead of the loop: the assets global is handed to the draw() of each case.
    harness->run(test::goldenAssetsScript());
    // The harness page has no DOM behind document.createElement; off-screen canvases are what
    // the cases make with it.
    harness->run("document.createElement = function (name) {"
                 " return String(name).toLowerCase() === 'canvas' ? ostrel_native.createCanvas(false) : null; };");

    int ran = 0;
    for (const test::GoldenCase& golden : test::goldenCases()) {
        if (golden.webgl)
            continue;
        SCOPED_TRACE(golden.name);
        ++ran;
        // Brings in this case's draw(), which takes the place of the one before.
        harness->run(test::readGoldenFile("cases/" + golden.name + ".js"));
        // Calling draw() inside then() catches a plain throw as well as a rejected promise, and a
        // draw that returns no promise counts as done at once. Success and failure both set
        // finished, so a failing case ends the wait and shows its error text instead of running
        // out of time.
        harness->run(
            "var finished = false, failure = '';"
            "var target = ostrel_native.createCanvas(false);"
            "target.width = "
            + std::to_string(golden.width) + "; target.height = " + std::to_string(golden.height)
            + ";"
              "Promise.resolve().then(function () { return draw(target, assets); })"
              ".then(function () { finished = true; }, function (e) { failure = String(e); finished = true; });");
        // Images decode off the main thread: give a loaded machine time, not only frames.
        for (int frame = 0; frame < 6000 && !harness->boolean("finished"); ++frame) {
            harness->step();
            if (frame >= 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(harness->boolean("finished"));
        EXPECT_EQ(harness->string("failure"), "");
        // The pixels cross as one comma-separated string, joined by the engine and parsed below,
        // so no script callback runs for each byte.
        harness->run("var pixelText = Array.prototype.join.call(target.getContext('2d').getImageData(0, 0, "
                     "target.width, target.height).data, ',');");
        std::string text = harness->string("pixelText");
        platform::ScreenImage actual(golden.width, golden.height);
        std::istringstream in(text);
        std::size_t i = 0;
        for (std::string value; std::getline(in, value, ',') && i < actual.pixels().size(); ++i)
            actual.pixels()[i] = static_cast<std::uint8_t>(std::stoi(value));
        // Fewer values than the picture holds would leave part of it unfilled, and the comparison
        // would then blame the drawing for what the read left out.
        ASSERT_EQ(i, actual.pixels().size());
        test::expectGoldenMatches(actual, golden);
    }
    // A fixed count, so that cases missing from the list fail the test instead of going unnoticed.
    // Adding or removing a 2D case means changing it.
    EXPECT_EQ(ran, 34);
}
