// Images in a page run by the player with the program's own start-up scripts:
// the composition root gives the page the Image class, a relative src is
// downloaded beside the page and loaded, and canvas pixels become a data URL.

#include "tests/ios/PageFixture.h"

#include "runtime/graphics/image/ImageEncoder.h"

using namespace ostrel;

namespace {

class PageImageTest : public test::PageFixture { };

TEST_F(PageImageTest, APageLoadsARelativeImageAndEncodesPixels)
{
    std::vector<std::uint8_t> pixels(4 * 3 * 4, 90);
    ByteBuffer png = encodePng(false, pixels.data(), 4, 3);
    serve("/game/pic.png", std::string(reinterpret_cast<const char*>(png.data()), png.size()), "image/png");
    serve("/game/index.html",
          "<html><body><script>\n"
          "var img = new Image();\n"
          "img.onload = function () { window.loaded = img.width + 'x' + img.height; };\n"
          "img.onerror = function () { window.loaded = 'error'; };\n"
          "img.src = 'pic.png';\n"
          "</script></body></html>",
          "text/html");
    auto player = startPlayer({{"Entry", m_server.url("/game/index.html")}});
    ASSERT_TRUE(stepUntil([&] { return !page("window.loaded || ''").empty(); }));
    EXPECT_EQ(page("window.loaded"), "4x3");
    EXPECT_EQ(page("typeof HTMLImageElement + ',' + (new ImageData(2, 2)).data.length"), "function,16");
    EXPECT_EQ(page("ostrel_native.toDataUrl(new Uint8Array(4), 1, 1).slice(0, 22)"), "data:image/png;base64,");
}

} // namespace
