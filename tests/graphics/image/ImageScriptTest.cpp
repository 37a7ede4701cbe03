// The image element and the native Image in a running page: loads answer in a
// later frame, paths outside the game's files and remote URLs fail with an
// event, a new src replaces the picture, dispose silences a load, one download
// serves every element waiting for a URL, and the graphics library's
// ostrel_native functions toDataUrl and saveToFile.

#include "runtime/core/ImageSystem.h"
#include "runtime/core/NativeContext.h"
#include "runtime/core/PlatformUtils.h"
#include "runtime/graphics/GraphicsLibrary.h"
#include "runtime/graphics/image/Image.h"
#include "runtime/graphics/image/ImageEncoder.h"
#include "tests/graphics/image/ImageFixtures.h"
#include "tests/web/loader/ScriptRequestTestFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ostrel::test {
namespace {

// Drives image elements from page scripts against a local HTTP server and checks which events they
// report. The script below gives the page a global events list, and track() hooks an image so that
// a load pushes its name and size and a failure its name. start() comes first in a test, since it
// builds the page, the libraries and the network and then runs that script. A test then sets a
// source, steps frames until enough events have arrived, and compares the list or looks up the
// native image by its number.
const char* kTracker = R"(
var events = [];
function track(name, image) {
    image.onload = function () { events.push(name + " load " + image.width + "x" + image.height); };
    image.onerror = function () { events.push(name + " error"); };
    return image;
}
)";

// Fills all four channels with 200, so a decoded byte has a known value, and the size tells
// pictures apart in the event text. The result starts with the 22 characters
// "data:image/png;base64,", which callers cut off with substr(22) to get the bare payload.
std::string dataUrlOf(std::int32_t width, std::int32_t height)
{
    Bytes pixels(static_cast<std::size_t>(width * height * 4), 200);
    return encodePngDataURL(pixels.data(), width, height, false, 0, 0);
}

class ImageScriptTest : public ScriptRequestFixture {
protected:
    void SetUp() override
    {
        ScriptRequestFixture::SetUp();
        Bytes png = base64Decode(dataUrlOf(3, 2).substr(22));
        m_png.assign(png.begin(), png.end());
        m_server.server().Get("/game/pic.png", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(m_png, "image/png");
        });
    }

    // The order matters: the libraries need the harness's context, so they are made in its
    // callback, and setNetwork uses the m_web created there, so it follows the harness's start.
    void start()
    {
        RuntimeHarness::Options options;
        options.url = m_server.url("/game/index.html");
        options.registerScript = [this](ScriptRegistry& registry, NativeContext& context) {
            m_web = std::make_unique<WebLibrary>(context);
            m_web->registerScript(registry);
            m_web->setPngDataUrlEncoder(m_graphics.pngDataUrlEncoder());
            m_graphics.registerScript(registry);
        };
        m_harness = std::make_unique<RuntimeHarness>(options);
        m_harness->start();
        m_network = std::make_unique<Network>(nullptr);
        ASSERT_TRUE(m_network->start());
        m_network->resourceLocator()->setGameUrl(options.url.c_str());
        m_web->setNetwork(m_network.get());
        run(kTracker);
    }

    std::string events() { return text("events.join()"); }

    // Steps frames until `count` events arrived; then a few more, so a late extra one shows.
    bool waitForEvents(int count)
    {
        if (!waitFor("events.length >= " + std::to_string(count)))
            return false;
        m_harness->step(3);
        return true;
    }

    std::string writeOutside(const std::string& name)
    {
        std::string path = m_container.path() + "/" + name;
        std::ofstream(path, std::ios::binary) << m_png;
        return path;
    }

    // Gives nullptr while the image is disposed. Script sees the id as a signed number but the
    // registry looks up an unsigned one, hence the cast.
    Image* registered(std::int32_t id)
    {
        return m_harness->context().imageSystem()->findImage(static_cast<std::uint32_t>(id));
    }

    GraphicsLibrary m_graphics;
    std::string m_png;
};

TEST_F(ImageScriptTest, ADataUrlImageLoadsInALaterFrameWithItsSize)
{
    start();
    // during is read in the same script that sets src, so a load answered inside the setter would
    // show as 1.
    run("var a = track('a', new Image()); a.src = '" + dataUrlOf(2, 2) + "'; var during = events.length;");
    EXPECT_EQ(number("during"), 0);
    EXPECT_FALSE(m_harness->boolean("a.complete"));
    // Engines draw an image only once its natural size says it is decoded.
    EXPECT_EQ(text("a.naturalWidth + 'x' + a.naturalHeight"), "0x0");
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events(), "a load 2x2");
    EXPECT_TRUE(m_harness->boolean("a.complete"));
    EXPECT_EQ(text("a.naturalWidth + 'x' + a.naturalHeight"), "2x2");
    EXPECT_TRUE(m_harness->boolean("a instanceof HTMLImageElement && Image === HTMLImageElement"));

    // The element's number names the native image, which knows how to decode it.
    auto id = static_cast<std::int32_t>(number("a.$nrImageId"));
    EXPECT_EQ(number("a.nativeImage.imageId"), id);
    EXPECT_FALSE(m_harness->boolean("a.nativeImage.isCompressed"));
    Image* image = registered(id);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->loaded());
    EXPECT_EQ(image->sourceKind(), Image::SourceMemory);
    EXPECT_EQ(image->getGLFormat(), static_cast<std::uint32_t>(GL_RGBA));
    DecodedImage pixels = image->decode(GL_UNSIGNED_BYTE, 4, false, false);
    ASSERT_TRUE(pixels);
    // Alpha is 200 too, so a premultiplied red would be 200 x 200 / 255, about 157; getting 200
    // shows the colour comes back as it was stored.
    EXPECT_EQ(pixels.pixels.data()[0], 200);

    // Listeners hear it too, and ImageData is a zeroed RGBA block.
    run("var b = new Image(); var heard = 0; b.addEventListener('load', function () { heard++; });"
        "b.src = '"
        + dataUrlOf(1, 1) + "'; var d = new ImageData(3, 2);");
    ASSERT_TRUE(waitFor("heard === 1"));
    EXPECT_EQ(text("d.width + ',' + d.height + ',' + d.data.length + ',' + (d.data instanceof Uint8ClampedArray)"),
              "3,2,24,true");
}

// Calls loadByPath on the native image directly, because the src setter would download a URL
// first. The inside case is the control: it has the same bytes as outside.png, so only the
// location decides the result.
TEST_F(ImageScriptTest, PathsOutsideTheGameAndMissingFilesFireError)
{
    start();
    std::string outside = writeOutside("outside.png");
    std::string inside = writeWork("inside.png", m_png);
    // The link itself lies among the game's files and only its target is outside, so a check of
    // the written path alone would let it through.
    std::filesystem::create_symlink(outside, m_work + "link.png");
    struct Case {
        const char* name;
        std::string path;
        const char* event;
    } cases[] = {
        {"inside", inside, "load 3x2"},         {"missing", m_work + "missing.png", "error"},
        {"outside", outside, "error"},          {"climbing", m_work + "sub/../../outside.png", "error"},
        {"link", m_work + "link.png", "error"}, {"remote", m_server.url("/game/pic.png"), "error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run("events = []; var x = track('x', new Image()); x.nativeImage.loadByPath('" + c.path + "');");
        EXPECT_EQ(events(), "") << "answered within the call";
        ASSERT_TRUE(waitForEvents(1));
        EXPECT_EQ(events(), std::string("x ") + c.event);
    }
    // Outside, climbing and link are the three refused for their location; missing fails without
    // this line, and remote has its own.
    EXPECT_EQ(m_harness->countLogLines("is outside the game's files"), 3u);
    EXPECT_EQ(m_harness->countLogLines("remote images are downloaded first"), 1u);
}

TEST_F(ImageScriptTest, ASecondSourceReplacesThePicture)
{
    start();
    run("var a = track('a', new Image()); a.src = '" + dataUrlOf(2, 2) + "';");
    ASSERT_TRUE(waitForEvents(1));
    run("a.src = '" + dataUrlOf(5, 1) + "';");
    EXPECT_FALSE(m_harness->boolean("a.complete"));
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(events(), "a load 2x2,a load 5x1");
    // A source that is no picture leaves no old one behind.
    run("a.src = 'data:image/png;base64,bm90IGFuIGltYWdl';");
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(events(), "a load 2x2,a load 5x1,a error");
    EXPECT_EQ(number("a.width"), 0);

    // Two sources set in one frame: only the last one answers.
    run("events = []; a.src = '" + dataUrlOf(4, 4) + "'; a.src = '" + dataUrlOf(1, 3) + "';");
    // The extra frames stepped after the first event would show a late answer for the 4 x 4
    // picture.
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events(), "a load 1x3");
}

TEST_F(ImageScriptTest, DisposeDuringALoadGivesNoEvent)
{
    start();
    run("var a = track('a', new Image()); a.src = '" + dataUrlOf(2, 2) + "'; a.nativeImage.dispose();");
    auto id = static_cast<std::int32_t>(number("a.$nrImageId"));
    EXPECT_EQ(registered(id), nullptr);
    // With no event to wait for, a fixed 20 frames give a stray one time to arrive.
    m_harness->step(20);
    EXPECT_EQ(events(), "");
    // A disposed image may load again and is found again.
    run("a.src = '" + dataUrlOf(3, 3) + "';");
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events(), "a load 3x3");
    // id was read before the second load, so finding it shows that the image keeps its number
    // through dispose.
    EXPECT_NE(registered(id), nullptr);
}

TEST_F(ImageScriptTest, ElementsOnOneUrlShareOneDownload)
{
    start();
    std::string url = m_server.url("/game/pic.png");
    run("var a = track('a', new Image()); var b = track('b', new Image());"
        "a.src = '"
        + url + "'; b.src = '" + url + "';");
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(text("events.slice().sort().join()"), "a load 3x2,b load 3x2");
    EXPECT_EQ(requestsTo("/game/pic.png"), 1u);
    // A downloaded picture is loaded from a file, unlike a data URL, which gives SourceMemory.
    EXPECT_EQ(registered(static_cast<std::int32_t>(number("b.$nrImageId")))->sourceKind(), Image::SourceFile);
}

TEST_F(ImageScriptTest, AFailedDownloadIsLoggedAndFailsEveryWaitingElement)
{
    start();
    std::string url = m_server.url("/game/none.png");
    run("var a = track('a', new Image()); var b = track('b', new Image());"
        "a.src = '"
        + url + "'; b.src = '" + url + "';");
    ASSERT_TRUE(waitForEvents(2));
    // Compared unsorted: the failures arrive in the order in which the elements asked.
    EXPECT_EQ(events(), "a error,b error");
    EXPECT_EQ(m_harness->countLogLines("Downloading " + url + " FAILED. errorCode: 404"), 1u);
    EXPECT_FALSE(m_harness->boolean("a.complete"));
}

TEST_F(ImageScriptTest, BinarySourcesNeedTheEngineBase64Coder)
{
    start();
    // Without a coder to turn the bytes into base64, the source is logged and dropped with no
    // event, which is why the list checked at the end holds a single entry.
    run("var a = track('a', new Image()); a.src = { data: new Uint8Array(4), type: 'image/png' };");
    EXPECT_EQ(m_harness->countLogLines("!!!load base64 unimplemented!!!"), 1u);
    std::string payload = dataUrlOf(2, 3).substr(22);
    // The stub ignores its input and returns the payload of a 2 x 3 picture, so that size in the
    // event proves the coder's answer was decoded, not the four zero bytes.
    run("window.ostrel = { Base64Util: { encode: function () { return '" + payload
        + "'; } } };"
          "a.src = { data: new Uint8Array(4) };");
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events(), "a load 2x3");
}

TEST_F(ImageScriptTest, PixelsBecomeAPngDataUrlThatCanBeSavedToTheAlbum)
{
    start();
    run("var url = ostrel_native.toDataUrl(new Uint8Array([255, 0, 0, 255, 0, 255, 0, 255]), 2, 1);");
    ASSERT_EQ(text("url.slice(0, 22)"), "data:image/png;base64,");
    // The payload is a PNG of the given size, not resized: width 2 and height 1 in its header.
    std::vector<std::uint8_t> png = base64Decode(text("url.slice(22)"));
    // A PNG opens with an 8-byte signature and 8 bytes of chunk length and type, so the big-endian
    // width fills bytes 16 to 19 and the height 20 to 23; the last byte of each holds these small
    // values.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png[1], 'P');
    EXPECT_EQ(png[19], 2);
    EXPECT_EQ(png[23], 1);

    std::string album = photosAlbumDirectory();
    // Goes through an error_code, so an album directory that does not exist yet counts as 0
    // instead of throwing.
    auto photos = [&album] {
        std::error_code error;
        std::size_t count = 0;
        for (auto it = std::filesystem::directory_iterator(album, error);
             !error && it != std::filesystem::directory_iterator(); ++it)
            ++count;
        return count;
    };
    run("ostrel_native.saveToFile('shots/one', 'data:text/plain;base64,aGVsbG8=');");
    EXPECT_EQ(photos(), 0u);
    run("ostrel_native.saveToFile('shots/one', url);");
    EXPECT_EQ(photos(), 1u);
    // The photo gets a numbered name; the shots/one passed in does not appear in it.
    EXPECT_TRUE(std::filesystem::exists(album + "/IMG_0001.png"));
}

TEST_F(ImageScriptTest, ACanvasWithoutContextEncodesATransparentPng)
{
    start();
    // The canvas gets a size but no context, so the check below expects 7 x 3 x 4 = 84 zero bytes,
    // alpha included.
    std::string url = text("var c = ostrel_native.createCanvas(false); c.width = 7; c.height = 3; c.toDataURL()");
    std::vector<std::uint8_t> png = base64Decode(url.substr(22));
    DecodedImage image = decodeImage(png.data(), png.size(), GL_UNSIGNED_BYTE, 4, false, false);
    ASSERT_TRUE(image) << url;
    EXPECT_EQ(image.width, 7);
    EXPECT_EQ(image.height, 3);
    for (std::uint64_t i = 0; i < image.pixels.size(); ++i)
        ASSERT_EQ(image.pixels.data()[i], 0);
}

TEST_F(ImageScriptTest, PixelBuffersAreCheckedAgainstTheirRealLength)
{
    start();
    // A 2 x 2 picture needs 2 x 2 x 4 = 16 bytes, so 15 are refused, while four floats pass as 16.
    // The product alone cannot decide: -2 x -2 x 4 is also 16, and 65536 x 65536 x 4 is 2^34,
    // which wraps to 0 in 32 bits and would seem to fit.
    struct Case {
        const char* script;
        bool encoded;
    } cases[] = {
        {"ostrel_native.toDataUrl(new Uint8Array(15), 2, 2)", false},
        {"ostrel_native.toDataUrl(new Uint8Array(16), 2, 2)", true},
        {"ostrel_native.toDataUrl(new Uint8Array(16).fill(3), 1, 4)", true},
        // A view's own length counts, not its buffer's.
        {"ostrel_native.toDataUrl(new Uint8Array(new ArrayBuffer(64), 0, 8), 2, 2)", false},
        {"ostrel_native.toDataUrl(new Float32Array(4), 2, 2)", true},
        {"ostrel_native.toDataUrl(new Uint8Array(16), -2, -2)", false},
        {"ostrel_native.toDataUrl(new Uint8Array(16), 65536, 65536)", false},
        {"ostrel_native.toDataUrl('not bytes', 1, 1)", false},
    };
    for (const Case& c : cases) {
        std::string url = text(c.script);
        // A refused buffer yields an empty string. rfind from position 0 can match only at the
        // start, so a result of 0 means the prefix is there.
        if (c.encoded)
            EXPECT_EQ(url.rfind("data:image/png;base64,", 0), 0u) << c.script;
        else
            EXPECT_EQ(url, "") << c.script;
    }
}

} // namespace
} // namespace ostrel::test
