// A page that asks for more canvas, texture and image memory than a phone has, run by the
// player with the program's own start-up scripts and a graphics memory budget given as an
// option: oversized canvases get no context, uploads past the budget answer OUT_OF_MEMORY,
// and what the runtime holds never passes the budget.

#include "tests/ios/PageFixture.h"

#include "runtime/graphics/gl/GraphicsMemory.h"
#include "runtime/graphics/image/ImageEncoder.h"

using namespace ostrel;

namespace {

class PageGraphicsBudgetTest : public test::PageFixture {
protected:
    void TearDown() override
    {
        test::PageFixture::TearDown();
        GraphicsMemory::setBudget(GraphicsMemory::kDefaultBudget);
    }
};

constexpr std::uint64_t kBudget = 48ull << 20;

TEST_F(PageGraphicsBudgetTest, CanvasesTexturesAndImagesStayWithinTheBudget)
{
    // A picture of 4096 x 4096 transparent pixels (64 MB decoded) in a file of some kilobytes.
    std::vector<std::uint8_t> zeros(4096ull * 4096ull * 4ull, 0);
    ByteBuffer bomb = encodePng(false, zeros.data(), 4096, 4096);
    zeros = {};
    ASSERT_LT(bomb.size(), 1024 * 1024);
    serve("/game/bomb.png", std::string(reinterpret_cast<const char*>(bomb.data()), bomb.size()), "image/png");
    serve("/game/index.html",
          "<html><body><script>\n"
          "var img = new Image();\n"
          "img.onload = function () { window.loaded = 'yes'; };\n"
          "img.onerror = function () { window.loaded = 'error'; };\n"
          "img.src = 'bomb.png';\n"
          "</script></body></html>",
          "text/html");
    auto player = startPlayer({{"Entry", m_server.url("/game/index.html")}, {"graphics.memoryBudgetMB", "48"}});
    ASSERT_TRUE(stepUntil([&] { return !page("window.loaded || ''").empty(); }));
    ASSERT_EQ(page("window.loaded"), "yes");
    EXPECT_EQ(GraphicsMemory::budget(), kBudget) << "the option sets the budget";
    GraphicsMemory::setBudget(kBudget);

    // A canvas past the side limit keeps the size it was given, but no storage and no context.
    EXPECT_EQ(page("var huge = document.createElement('canvas'); huge.width = 100000; huge.height = 100000;"
                   "[huge.width, huge.height, huge.getContext('2d'), huge.getContext('webgl')].join()"),
              "100000,100000,,");

    // Thirty canvases of 2048 x 2048 (16 MB each): those past the budget get no context, and
    // shrunk, the others give their memory back.
    EXPECT_EQ(page("var made = []; for (var i = 0; i < 30; ++i) {"
                   " var c = document.createElement('canvas'); c.width = 2048; c.height = 2048;"
                   " var x = c.getContext('2d'); if (x) { made.push(c); x.fillRect(0, 0, 1, 1); } }"
                   "var count = made.length; made.forEach(function (c) { c.width = 0; c.height = 0; });"
                   "count > 0 && count < 30"),
              "true");
    EXPECT_LE(GraphicsMemory::peak(), kBudget);
    EXPECT_LT(GraphicsMemory::inUse(), 1u << 20);

    // Texture uploads past the budget fail with OUT_OF_MEMORY and leave the next small one alone.
    EXPECT_EQ(page("var gl = document.createElement('canvas').getContext('webgl');"
                   "var errors = [];"
                   "for (var i = 0; i < 12; ++i) {"
                   " var t = gl.createTexture(); gl.bindTexture(gl.TEXTURE_2D, t);"
                   " gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, img);"
                   " errors.push(gl.getError()); }"
                   "gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 4096, 4096, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);"
                   "errors.push(gl.getError());"
                   "gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 2, 2, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(16));"
                   "errors.push(gl.getError());"
                   "errors.join()"),
              "1285,1285,1285,1285,1285,1285,1285,1285,1285,1285,1285,1285,1285,0");

    // Drawing the picture decodes it (when the canvas is read back): the decoded pixels are
    // refused like a texture.
    EXPECT_EQ(page("var small = document.createElement('canvas').getContext('2d');"
                   "for (var i = 0; i < 12; ++i) { small.drawImage(img, 0, 0); small.getImageData(0, 0, 1, 1); }"
                   "small.getImageData(0, 0, 1, 1).data.length"),
              "4");
    for (int i = 0; i < 3; ++i)
        m_loop.step();
    EXPECT_LE(GraphicsMemory::peak(), kBudget);
    EXPECT_LE(GraphicsMemory::inUse(), kBudget);
}

// What the runtime makes for a page beside its canvases and textures is counted too: the copy
// of a canvas that another draws and a WebGL canvas's depth buffer; putImageData adds nothing.
TEST_F(PageGraphicsBudgetTest, CopiesTemporaryPixelsAndDepthBuffersCount)
{
    serve("/game/index.html", "<html><body></body></html>", "text/html");
    auto player = startPlayer({{"Entry", m_server.url("/game/index.html")}});
    ASSERT_TRUE(stepUntil([&] { return page("document.readyState") == "complete"; }));
    constexpr std::uint64_t kCanvas = 1024ull * 1024ull * 4ull;
    page("var a = document.createElement('canvas'); a.width = 1024; a.height = 1024;"
         "var ax = a.getContext('2d'); ax.fillStyle = 'red'; ax.fillRect(0, 0, 1024, 1024);"
         "var b = document.createElement('canvas'); b.width = 16; b.height = 16;"
         "var bx = b.getContext('2d'); bx.getImageData(0, 0, 1, 1); 0");
    std::uint64_t before = GraphicsMemory::inUse();
    EXPECT_EQ(page("bx.drawImage(a, 0, 0); bx.getImageData(0, 0, 1, 1).data.join()"), "255,0,0,255");
    EXPECT_GE(GraphicsMemory::inUse(), before + kCanvas) << "the copy of a drawn canvas is counted";

    before = GraphicsMemory::inUse();
    page("var gl = document.createElement('canvas');"
         "gl.width = 512; gl.height = 512;"
         "var g = gl.getContext('webgl', { depth: true, stencil: true });"
         "g.clear(g.COLOR_BUFFER_BIT | g.DEPTH_BUFFER_BIT); g.readPixels(0, 0, 1, 1, g.RGBA, g.UNSIGNED_BYTE,"
         " new Uint8Array(4)); 0");
    EXPECT_GE(GraphicsMemory::inUse(), before + 2 * 512 * 512 * 4) << "colour and depth/stencil storage";

    // putImageData writes into the canvas's own storage: even with the budget all but spent, a
    // put larger than the canvas lands, and nothing more is counted.
    GraphicsMemory::setBudget(GraphicsMemory::inUse() + kCanvas / 2);
    std::uint64_t beforePut = GraphicsMemory::inUse();
    EXPECT_EQ(page("var big = bx.createImageData(1024, 1024);"
                   "for (var i = 0; i < big.data.length; i += 4) { big.data[i + 1] = 255; big.data[i + 3] = 255; }"
                   "bx.putImageData(big, 0, 0); bx.getImageData(0, 0, 1, 1).data.join()"),
              "0,255,0,255");
    EXPECT_EQ(GraphicsMemory::inUse(), beforePut);
    EXPECT_EQ(page("var small = bx.createImageData(1, 1); small.data.set([0, 0, 255, 255]);"
                   "bx.putImageData(small, 0, 0); bx.getImageData(0, 0, 1, 1).data.join()"),
              "0,0,255,255");
    EXPECT_LE(GraphicsMemory::peak(), GraphicsMemory::budget());
}

// A WebGL canvas grown past what the budget or the size limits allow keeps the drawing buffer
// it has, and it still draws: no allocation past the budget, no error for the page.
TEST_F(PageGraphicsBudgetTest, AWebGLCanvasGrownPastTheBudgetKeepsItsDrawingBuffer)
{
    serve("/game/index.html", "<html><body></body></html>", "text/html");
    auto player = startPlayer({{"Entry", m_server.url("/game/index.html")}, {"graphics.memoryBudgetMB", "48"}});
    ASSERT_TRUE(stepUntil([&] { return page("document.readyState") == "complete"; }));
    GraphicsMemory::setBudget(kBudget);
    const char* grow = "var c = document.createElement('canvas'); c.width = 64; c.height = 64;"
                       "var g = c.getContext('webgl', { depth: true, stencil: true });"
                       "var sizes = [];"
                       "[[8192, 8192], [1700000000, 64], [64, 16777216], [512, 512]].forEach(function (s) {"
                       " c.width = s[0]; c.height = s[1];"
                       " g.clearColor(0, 1, 0, 1); g.clear(g.COLOR_BUFFER_BIT | g.DEPTH_BUFFER_BIT);"
                       " var px = new Uint8Array(4); g.readPixels(0, 0, 1, 1, g.RGBA, g.UNSIGNED_BYTE, px);"
                       " sizes.push(px[1] + ':' + g.getError()); });"
                       "sizes.join()";
    EXPECT_EQ(page(grow), "255:0,255:0,255:0,255:0");
    EXPECT_LE(GraphicsMemory::peak(), kBudget);
}

} // namespace
