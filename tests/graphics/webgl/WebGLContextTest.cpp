/*
 * Drives WebGL contexts on a real GL screen by drawing, presenting and reading pixels back, and
 * checks the script classes and the extension lookup without a screen. The fixture builds one
 * screen and one image cache and hands both to the contexts through an environment struct, so
 * contexts within a test compete for the same screen. Results are read from script-visible
 * parameters, from GL and its shadow, or from the image the screen presents. The contexts are
 * locals of the test bodies, so they are gone before teardown drops the cache and then the screen.
 */
#include "runtime/core/DisplayMetrics.h"
#include "runtime/core/PlatformUtils.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GlStateShadow.h"
#include "runtime/graphics/image/DataUrl.h"
#include "runtime/graphics/image/ImageDecoder.h"
#include "runtime/graphics/webgl/ImageCache.h"
#include "runtime/graphics/webgl/WebGLBinding.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ValueConversions.h"
#include "runtime/web/dom/HTMLCanvasElement.h"
#include "tests/graphics/LogCapture.h"
#include "tests/graphics/ScreenFixture.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ostrel;

namespace {

// A driver string with four names the lookup knows and one, GL_EXT_other, that it does not. Its
// order differs from that of the supported list, so the list checks also show whose order wins.
constexpr const char* kAllExtensions = "GL_OES_standard_derivatives GL_IMG_texture_compression_pvrtc GL_EXT_other "
                                       "GL_OES_texture_float GL_OES_compressed_ETC1_RGB8_texture";

// Any kind other than Int32Buffer gives an empty vector, so a parameter of the wrong kind fails
// the comparison instead of having its bytes misread.
std::vector<std::uint32_t> bytesOf(const Variant& value)
{
    std::vector<std::uint32_t> out;
    if (value.kind() == Variant::Int32Buffer) {
        const auto* ints = static_cast<const std::int32_t*>(value.asBytes());
        for (std::uint32_t i = 0; i < value.count(); ++i)
            out.push_back(static_cast<std::uint32_t>(ints[i]));
    }
    return out;
}

} // namespace

// The lookup strips at most one vendor prefix, compares with case, and answers 29 for a name it
// cannot match. WEBKIT_MOZ_OES_texture_float loses only WEBKIT_, and the MOZ_ that is left makes
// it miss.
TEST(ExtensionInfoTest, NamesAreLookedUpAfterOneVendorPrefix)
{
    ExtensionInfo info = ExtensionInfo::fromString(kAllExtensions);
    struct Row {
        const char* name;
        std::int32_t id;
    } rows[] = {
        {"OES_texture_float", 12},
        {"WEBKIT_OES_texture_float", 12},
        {"MOZ_WEBGL_compressed_texture_pvrtc", 21},
        {"OP_WEBGL_compressed_texture_etc1", 20},
        {"OES_standard_derivatives", 10},
        {"oes_texture_float", 29},
        {"WEBKIT_MOZ_OES_texture_float", 29},
        {"EXT_other", 29},
        {"", 29},
    };
    for (const Row& row : rows)
        EXPECT_EQ(info.extensionIdOf(row.name), row.id) << row.name;
    // The list follows the runtime's own order, not the driver's: OES_standard_derivatives comes
    // first in the driver string and last here.
    EXPECT_EQ(info.supportedList(),
              (std::vector<std::string> {"WEBGL_compressed_texture_pvrtc", "WEBGL_compressed_texture_etc1",
                                         "OES_texture_float", "OES_standard_derivatives"}));

    // A known name is answered with its id only when the driver string has it; otherwise it gets
    // the same 29 as an unknown one.
    ExtensionInfo some = ExtensionInfo::fromString("GL_OES_texture_float");
    EXPECT_EQ(some.supportedList(), (std::vector<std::string> {"OES_texture_float"}));
    EXPECT_EQ(some.extensionIdOf("OES_standard_derivatives"), 29);
    // glGetString returns null when no GL context is current, so a null string has to count as an
    // empty list.
    EXPECT_EQ(ExtensionInfo::fromString(nullptr).supportedList().size(), 0u);
}

TEST(WebGLClassesTest, NoClassCanBeConstructedAndExtensionsSayTheirName)
{
    ScriptEngine::prepareThread();
    JSGlobalContextRef ctx = JSGlobalContextCreate(nullptr);
    JSObjectRef target = JSObjectMake(ctx, nullptr, nullptr);
    // The classes are installed on an ordinary object rather than on the global one; the scripts
    // below reach them as properties of gl.
    installWebGLClasses(ctx, target);
    JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), JSStringCreateWithUTF8CString("gl"), target,
                        kJSPropertyAttributeNone, nullptr);
    // Gives the exception's text when the script throws and the result's text otherwise, so an
    // unexpected error shows up in the comparison that fails.
    auto run = [&](const char* source) {
        JSStringRef script = JSStringCreateWithUTF8CString(source);
        JSValueRef exception = nullptr;
        JSValueRef result = JSEvaluateScript(ctx, script, nullptr, nullptr, 1, &exception);
        JSStringRelease(script);
        JSStringRef text = JSValueToStringCopy(ctx, exception ? exception : result, nullptr);
        std::string out = jsStringToStdString(text);
        JSStringRelease(text);
        return out;
    };
    // The script catches the error itself and returns its text. If a constructor did work, the
    // answer would be 'made'.
    for (const char* name :
         {"WebGLBuffer", "WebGLTexture", "WebGLExtension", "OES_texture_float", "WebGLRenderingContext"})
        EXPECT_EQ(run((std::string("try { new gl.") + name + "(); 'made' } catch (e) { String(e) }").c_str()),
                  "TypeError: function is not a constructor")
            << name;

    // The extension object is created directly instead of through getExtension, so this test needs
    // no screen and no GL.
    ObjectRef<WebGLExtension> pvrtc = WebGLExtension::create(WebGLExtension::CompressedTexturePVRTC, nullptr);
    JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), JSStringCreateWithUTF8CString("ext"),
                        toScriptValue(ctx, pvrtc.get()), kJSPropertyAttributeNone, nullptr);
    EXPECT_EQ(run("ext.getExtensionName()"), "WEBGL_compressed_texture_pvrtc");
    EXPECT_EQ(run("ext instanceof gl.WebGLExtension"), "true");
    // A plain object has no native extension behind it. The method must answer undefined; if it
    // threw, run would return the error's text instead.
    EXPECT_EQ(run("gl.WebGLExtension.prototype.getExtensionName.call({})"), "undefined");
    pvrtc.reset();
    // The bindings are released while the script context they were made in still exists.
    releaseAllScriptBindings();
    JSGlobalContextRelease(ctx);
}

// Each test gets a fresh screen whose canvas rectangle is 64 x 48 at offset (8, 4) of the
// presented image. Pixel checks add that offset, and whatever lies outside the rectangle is
// letterbox.
class WebGLContextTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        // The base goes first, since the screen, the cache built on it and the environment depend
        // on its setup.
        ScreenFixture::SetUp();
        makeScreen(64, 48, 8, 4);
        cache = std::make_unique<ImageCache>(root.get());
        environment.screen = root.get();
        environment.imageCache = cache.get();
    }
    void TearDown() override
    {
        // The cache was given a raw pointer to the screen, so it goes before the base tears the
        // screen down.
        cache.reset();
        ScreenFixture::TearDown();
    }

    // The main mark and the size are set before a context is created from the element, because the
    // context takes its drawing size from there.
    ObjectRef<HTMLCanvasElement> canvas(bool main, std::int32_t width, std::int32_t height)
    {
        ObjectRef<HTMLCanvasElement> element = HTMLCanvasElement::create(false, nullptr);
        element->setMainMark(main);
        element->setWidth(width);
        element->setHeight(height);
        return element;
    }

    std::unique_ptr<ImageCache> cache;
    // Holds raw pointers to the screen and the cache and owns neither. A test that changes a mode
    // must do so before it creates its context.
    WebGLEnvironment environment;
};

TEST_F(WebGLContextTest, TheMainCanvasDrawsAtItsOwnSizeAndTheScreenPresentsIt)
{
    // A canvas of a quarter of its rectangle on the screen: script speaks in canvas pixels,
    // and the one mapping is the present's.
    ObjectRef<HTMLCanvasElement> mainCanvas = canvas(true, 16, 12);
    ObjectRef<WebGLRenderingContext> first = WebGLRenderingContext::create(mainCanvas.get(), 9, environment);
    // The context owns the screen without drawing on it: it renders into its own colour texture,
    // which the screen then presents. That is why onScreen and presentedOnScreen differ.
    EXPECT_FALSE(first->onScreen());
    EXPECT_TRUE(first->presentedOnScreen());
    EXPECT_EQ(root->renderContext(), first.get());
    ASSERT_NE(first->colorTexture(), nullptr);
    EXPECT_EQ(bytesOf(first->getParameter(GL_VIEWPORT)), (std::vector<std::uint32_t> {0, 0, 16, 12}));
    // The right half red, by a scissored clear in canvas pixels.
    first->clearColor(0, 0, 1, 1);
    // With the scissor test still off this clear covers the whole canvas. The scissored one after
    // it repaints only columns 8 to 15.
    first->clear(GL_COLOR_BUFFER_BIT);
    first->enable(GL_SCISSOR_TEST);
    first->scissor(8, 0, 8, 12);
    first->clearColor(1, 0, 0, 1);
    first->clear(GL_COLOR_BUFFER_BIT);
    first->disable(GL_SCISSOR_TEST);
    // The flag is reset so that the next check sees only what commit does.
    root->clearFrameSubmitted();
    first->commit();
    EXPECT_TRUE(root->frameSubmitted()) << "a frame that drew is presented";
    root->presentDrawingBuffer();
    const platform::ScreenImage& blit = present();
    // Four bytes a pixel, rows one after another: pixel (x, y) starts at byte (y * width + x) * 4.
    auto at = [&](int x, int y) { return blit.pixels().data() + (std::size_t(y) * blit.width() + x) * 4; };
    // The 16 x 12 canvas is stretched by 4 on each axis. Column 2 of the rectangle shows canvas
    // column 0 (2 / 4), which is blue; column 62 shows canvas column 15, in the red half.
    EXPECT_EQ(at(8 + 2, 4 + 2)[2], 255) << "left of the canvas rectangle: blue";
    EXPECT_EQ(at(8 + 62, 4 + 46)[0], 255) << "right of it, to its corner: red";
    EXPECT_EQ(at(2, 2)[3], 0) << "the letterbox stays clear";
    root->clearFrameSubmitted();
    // The same call as before, but no draw came between, so commit must leave the flag down.
    first->commit();
    EXPECT_FALSE(root->frameSubmitted()) << "nothing drawn since: nothing new to present";
    // The box was set for a 16 x 12 canvas and the scissor test has been switched off since;
    // neither that nor the new size may alter it.
    first->resize(32, 16);
    EXPECT_EQ(first->drawingBufferWidth(), 32);
    EXPECT_EQ(bytesOf(first->getParameter(GL_SCISSOR_BOX)), (std::vector<std::uint32_t> {8, 0, 8, 12}))
        << "a new size leaves the rectangles script set";

    ObjectRef<HTMLCanvasElement> other = canvas(false, 20, 10);
    ObjectRef<WebGLRenderingContext> second = WebGLRenderingContext::create(other.get(), 9, environment);
    // A context for another canvas gets its GL context only when it is first made current, so
    // until then there is no drawing buffer to ask for.
    EXPECT_EQ(second->drawingBufferContext(), nullptr) << "set up at its first use";
    second->makeCurrent();
    ASSERT_NE(second->drawingBufferContext(), nullptr);
    EXPECT_FALSE(second->onScreen());
    EXPECT_EQ(second->drawingBufferContext()->parent(), root.get());
    ASSERT_NE(second->colorTexture(), nullptr);

    // The child's framebuffer renders into the colour texture at the canvas size.
    second->clearColor(0, 1, 0, 1);
    second->clear(GL_COLOR_BUFFER_BIT);
    std::uint8_t pixel[4] = {};
    // (19, 9) is the last pixel of the 20 x 10 canvas, so a buffer of a smaller size would not
    // give green here. The read goes past the WebGL context and takes whatever framebuffer it left
    // bound.
    GlStateShadow::readPixels(19, 9, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));

    // Shown while the main canvas's context owns the screen: its texture is presented.
    second->drawToDrawingBuffer();
    EXPECT_EQ(root->renderContext(), second.get());
    EXPECT_TRUE(root->frameSubmitted());
    root->presentDrawingBuffer();
    const platform::ScreenImage& shown = present();
    // The middle of the canvas rectangle, (32, 24), moved by the letterbox offset (8, 4).
    const std::uint8_t* centre = shown.pixels().data() + (std::size_t(4 + 24) * shown.width() + 8 + 32) * 4;
    EXPECT_EQ(centre[0], 0);
    EXPECT_EQ(centre[1], 255);

    // Gone, it leaves the screen without an owner and nothing of it to present.
    second.reset();
    EXPECT_EQ(root->renderContext(), nullptr);
    EXPECT_FALSE(root->frameSubmitted());
    first.reset();
}

TEST_F(WebGLContextTest, ADestroyedScreenOwnerFreesTheScreenForTheNext)
{
    // With no canvas given, the context draws straight onto the screen instead of into a texture
    // of its own.
    ObjectRef<WebGLRenderingContext> first = WebGLRenderingContext::create(nullptr, 11, environment);
    EXPECT_TRUE(first->onScreen());
    first.reset();
    // The screen keeps only a pointer to its owner, so the dying context has to clear it;
    // otherwise the next one would meet a stale owner.
    EXPECT_EQ(root->renderContext(), nullptr);
    ObjectRef<WebGLRenderingContext> next = WebGLRenderingContext::create(nullptr, 0, environment);
    EXPECT_TRUE(next->onScreen());
}

TEST_F(WebGLContextTest, OffScreenOnlyModeShowsTheMainCanvasOnlyThroughDrawToDrawingBuffer)
{
    // Set before create, which is where the context is handed the environment.
    environment.offScreenOnly = true;
    ObjectRef<HTMLCanvasElement> mainCanvas = canvas(true, 16, 16);
    ObjectRef<WebGLRenderingContext> context = WebGLRenderingContext::create(mainCanvas.get(), 0, environment);
    EXPECT_FALSE(context->onScreen());
    // In this mode the main mark alone does not claim the screen; the claim waits for
    // drawToDrawingBuffer.
    EXPECT_EQ(root->renderContext(), nullptr);
    context->drawToDrawingBuffer();
    EXPECT_FALSE(context->onScreen()) << "a canvas keeps drawing at its own size";
    EXPECT_TRUE(context->presentedOnScreen());
    EXPECT_EQ(root->renderContext(), context.get());
    EXPECT_TRUE(root->frameSubmitted());
}

TEST_F(WebGLContextTest, ACanvasAboveTheMaximumTextureSizeIsClampedWithAWarning)
{
    // Pinned so that 5000 is above the limit whatever the driver's own maximum is.
    root->setMaxTextureSizeForTesting(4096);
    // Alive for the whole test, so the screen has an owner other than the canvas being resized.
    ObjectRef<WebGLRenderingContext> mainContext = WebGLRenderingContext::create(nullptr, 0, environment);
    ObjectRef<HTMLCanvasElement> big = canvas(false, 16, 16);
    ObjectRef<WebGLRenderingContext> context = WebGLRenderingContext::create(big.get(), 0, environment);
    context->makeCurrent();
    LogCapture log;
    context->resize(5000, 5000);
    // The message is matched letter for letter. It names the size asked for, 5000, while the
    // buffer ends up at 4096 on both sides.
    EXPECT_TRUE(log.contains("CanvasResize(5000, 5000) exceeds the limitted size(4096) of this device."));
    EXPECT_EQ(context->drawingBufferWidth(), 4096);
    EXPECT_EQ(context->drawingBufferHeight(), 4096);
}

TEST_F(WebGLContextTest, GetParameterAnswers)
{
    ObjectRef<HTMLCanvasElement> mainCanvas = canvas(true, 64, 48);
    ObjectRef<WebGLRenderingContext> context = WebGLRenderingContext::create(mainCanvas.get(), 0, environment);

    // Script sees the driver's version string wrapped in the WebGL form, so the expected text is
    // built from what GL reports.
    Variant version = context->getParameter(GL_VERSION);
    ASSERT_EQ(version.kind(), Variant::String);
    EXPECT_EQ(version.toString(),
              std::string("WebGL 1.0 (") + reinterpret_cast<const char*>(glGetString(GL_VERSION)) + ")");

    // Before any call: the canvas's own size, however it sits on the screen.
    EXPECT_EQ(bytesOf(context->getParameter(GL_VIEWPORT)), (std::vector<std::uint32_t> {0, 0, 64, 48}));
    EXPECT_EQ(bytesOf(context->getParameter(GL_SCISSOR_BOX)), (std::vector<std::uint32_t> {0, 0, 64, 48}));
    context->viewport(0, 0, 32, 24);
    EXPECT_EQ(bytesOf(context->getParameter(GL_VIEWPORT)), (std::vector<std::uint32_t> {0, 0, 32, 24}));

    // A parameter the context does not know is Undefined, while a binding with nothing in it is a
    // null object. The two must stay distinct.
    EXPECT_EQ(context->getParameter(0x84FF /* MAX_TEXTURE_MAX_ANISOTROPY_EXT */).kind(), Variant::Undefined);
    // Null stands for the canvas's own drawing buffer, though that is rendered through a
    // framebuffer too; script is not shown it.
    EXPECT_EQ(context->getParameter(GL_FRAMEBUFFER_BINDING).asObject(), nullptr);
    ObjectRef<WebGLFramebuffer> framebuffer = context->createFramebuffer();
    context->bindFramebuffer(GL_FRAMEBUFFER, framebuffer.get());
    EXPECT_EQ(context->getParameter(GL_FRAMEBUFFER_BINDING).asObject(), framebuffer.get());
    // Switching framebuffers must not touch the viewport script set, neither on the way in nor on
    // the way back.
    EXPECT_EQ(bytesOf(context->getParameter(GL_VIEWPORT)), (std::vector<std::uint32_t> {0, 0, 32, 24}));
    context->bindFramebuffer(GL_FRAMEBUFFER, nullptr);
    EXPECT_EQ(context->getParameter(GL_FRAMEBUFFER_BINDING).asObject(), nullptr);
    EXPECT_EQ(bytesOf(context->getParameter(GL_VIEWPORT)), (std::vector<std::uint32_t> {0, 0, 32, 24}));
    // Asked of GL itself, since getParameter could answer from the context's own record and hide a
    // mapping.
    GLint given[4] = {};
    glGetIntegerv(GL_VIEWPORT, given);
    EXPECT_EQ(std::vector<GLint>(given, given + 4), (std::vector<GLint> {0, 0, 32, 24})) << "GL has it unmapped";

    ObjectRef<WebGLTexture> texture = context->createTexture();
    context->bindTexture(GL_TEXTURE_2D, texture.get());
    EXPECT_EQ(context->getParameter(GL_TEXTURE_BINDING_2D).asObject(), texture.get());
    // The 2D and cube map bindings of one unit are separate slots, so filling the first leaves the
    // second empty.
    EXPECT_EQ(context->getParameter(GL_TEXTURE_BINDING_CUBE_MAP).asObject(), nullptr);
    // A bind through the context is also noted in the shared image cache.
    EXPECT_EQ(cache->boundTexture(), texture.get());

    context->setFlipY(true);
    EXPECT_TRUE(context->getParameter(0x9240).toBool());
    EXPECT_FALSE(context->getParameter(GL_BLEND).toBool());
    EXPECT_EQ(context->getParameter(GL_UNPACK_ALIGNMENT).toDouble(), 4);
    EXPECT_EQ(context->getParameter(GL_MAX_TEXTURE_SIZE).toDouble(), root->maxTextureSize());
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    // The driver's number is capped at 8: a driver with 16 units is reported as 8, one with 8 as
    // 8.
    EXPECT_EQ(context->getParameter(GL_MAX_TEXTURE_IMAGE_UNITS).toDouble(), std::min(units, 8))
        << "the least WebGL 1 allows, whatever the driver has";
}

TEST_F(WebGLContextTest, ExtensionsAreNewObjectsAndPvrtcAddsItsFormatsOnce)
{
    ObjectRef<WebGLRenderingContext> context = WebGLRenderingContext::create(nullptr, 0, environment);
    // Replaces the driver's list before the first getExtension, so the compressed formats can be
    // tested on a driver without them.
    context->setExtensionInfoForTesting(ExtensionInfo::fromString(kAllExtensions));

    // Both vendor spellings lead to the same extension. Each call returns an object of its own,
    // but the four formats are listed once, not eight times.
    ObjectRef<WebGLExtension> a = context->getExtension("WEBKIT_WEBGL_compressed_texture_pvrtc");
    ObjectRef<WebGLExtension> b = context->getExtension("MOZ_WEBGL_compressed_texture_pvrtc");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_STREQ(a->extensionName(), "WEBGL_compressed_texture_pvrtc");
    EXPECT_EQ(context->compressedTextureFormats(), (std::vector<std::uint32_t> {0x8C00, 0x8C01, 0x8C02, 0x8C03}));
    ObjectRef<WebGLExtension> etc1 = context->getExtension("WEBGL_compressed_texture_etc1");
    ASSERT_TRUE(etc1);
    // The ETC1 extension is granted without adding to the format list, which stays at the four
    // PVRTC entries.
    EXPECT_EQ(context->compressedTextureFormats().size(), 4u);

    // Opened only now, so the log holds nothing from the requests that succeeded.
    LogCapture log;
    EXPECT_FALSE(context->getExtension("EXT_texture_filter_anisotropic"));
    EXPECT_TRUE(log.contains("gl.getExtension(EXT_texture_filter_anisotropic) not implemented!"));
    EXPECT_EQ(context->getSupportedExtensions().front(), "WEBGL_compressed_texture_pvrtc");
}

TEST_F(WebGLContextTest, TheDriversOwnListDecidesWithoutAnOverride)
{
    ObjectRef<WebGLRenderingContext> context = WebGLRenderingContext::create(nullptr, 0, environment);
    const char* driver = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // The expectation is worked out from the driver's string, so this check holds on drivers with
    // and without float textures. The PVRTC check below is tied to the software driver.
    bool hasFloat = GLContext::hasExtension(driver, "GL_OES_texture_float");
    EXPECT_EQ(static_cast<bool>(context->getExtension("OES_texture_float")), hasFloat);
    EXPECT_FALSE(context->getExtension("WEBGL_compressed_texture_pvrtc")) << "the software driver has no PVRTC";
}

TEST_F(WebGLContextTest, ToDataURLOfALetterboxedMainCanvasIsThatCanvasAtItsSize)
{
    ObjectRef<HTMLCanvasElement> mainCanvas = canvas(true, 64, 48);
    // PreserveDrawingBuffer is needed because the screen presents before toDataURL is called;
    // without it the present would leave the buffer cleared and the picture empty.
    ObjectRef<WebGLRenderingContext> context =
        WebGLRenderingContext::create(mainCanvas.get(), WebGLRenderingContext::PreserveDrawingBuffer, environment);
    // The whole canvas blue, then its top half red (GL's y goes up).
    context->clearColor(0, 0, 1, 1);
    context->clear(GL_COLOR_BUFFER_BIT);
    context->enable(GL_SCISSOR_TEST);
    // Rows 24 to 47 counted from the bottom, which is the upper half of the 48 rows.
    context->scissor(0, 24, 64, 24);
    context->clearColor(1, 0, 0, 1);
    context->clear(GL_COLOR_BUFFER_BIT);
    context->disable(GL_SCISSOR_TEST);
    // A frame presented meanwhile shows the canvas without changing it.
    root->presentDrawingBuffer();

    std::string url = context->toDataURL();
    // rfind with position 0 can match only at the start, so this is a prefix test.
    ASSERT_EQ(url.rfind("data:image/png;base64,", 0), 0u);
    std::vector<std::uint8_t> png = base64Decode(splitDataURL(url));
    DecodedImage image = decodeImage(png.data(), png.size(), GL_UNSIGNED_BYTE, 4, false, false);
    ASSERT_TRUE(image);
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 48);
    const std::uint8_t* top = image.pixels.data();
    // The first pixel of the last row, at byte 47 * 64 * 4 = 12032. The decoded picture runs top
    // to bottom, so red at byte 0 shows that GL's rows were turned over for the PNG.
    const std::uint8_t* bottom = image.pixels.data() + (std::size_t(47) * 64) * 4;
    EXPECT_EQ(top[0], 255) << "no letterbox blue in the picture";
    EXPECT_EQ(top[2], 0);
    EXPECT_EQ(bottom[2], 255);
    EXPECT_EQ(bottom[0], 0);
}

TEST_F(WebGLContextTest, WithoutPreserveDrawingBufferAPresentLeavesTheBufferCleared)
{
    ObjectRef<HTMLCanvasElement> mainCanvas = canvas(true, 8, 8);
    ObjectRef<WebGLRenderingContext> context = WebGLRenderingContext::create(mainCanvas.get(), 0, environment);
    context->clearColor(1, 1, 0, 1);
    // The scissor stays on through the present. The clear that follows a present must still cover
    // the whole buffer and then hand this state back.
    context->enable(GL_SCISSOR_TEST);
    context->scissor(0, 0, 4, 4);
    context->clear(GL_COLOR_BUFFER_BIT);
    context->commit();
    root->presentDrawingBuffer();
    // Filled with 9 so that a read that writes nothing is not mistaken for a cleared pixel.
    std::uint8_t pixel[4] = {9, 9, 9, 9};
    context->readPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel, sizeof pixel, 1);
    // Cleared to transparent black, not to the yellow that script had set as its clear colour.
    EXPECT_EQ(std::vector<std::uint8_t>(pixel, pixel + 4), (std::vector<std::uint8_t> {0, 0, 0, 0}));
    // Script's state is as it left it.
    EXPECT_TRUE(context->getParameter(GL_SCISSOR_TEST).toBool());
    // Yellow after this clear shows that script's clear colour also came back after the present.
    context->clear(GL_COLOR_BUFFER_BIT);
    context->readPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel, sizeof pixel, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(pixel, pixel + 4), (std::vector<std::uint8_t> {255, 255, 0, 255}));
    // (6, 6) lies outside the 4 x 4 scissor box, so it keeps the zeros the present left.
    context->readPixels(6, 6, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel, sizeof pixel, 1);
    EXPECT_EQ(pixel[3], 0) << "the scissor still holds";
}

TEST_F(WebGLContextTest, EverySharedTextureIsANewOneWithTheCanvasPixels)
{
    ObjectRef<HTMLCanvasElement> other = canvas(false, 8, 8);
    ObjectRef<WebGLRenderingContext> context = WebGLRenderingContext::create(other.get(), 0, environment);
    // Gives the screen another owner, so the canvas being copied is not the one on the screen.
    ObjectRef<WebGLRenderingContext> screenOwner = WebGLRenderingContext::create(nullptr, 0, environment);
    context->clearColor(1, 1, 0, 1);
    context->clear(GL_COLOR_BUFFER_BIT);
    ObjectRef<BoundObject> a = context->getSharedTexture();
    ObjectRef<BoundObject> b = context->getSharedTexture();
    // The call returns the base type; the cast relies on its always handing out a texture.
    auto* first = static_cast<WebGLTexture*>(a.get());
    auto* second = static_cast<WebGLTexture*>(b.get());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->glName(), second->glName());
    // The copies are not listed in the image cache, so they live only as long as someone holds a
    // reference to them.
    EXPECT_EQ(std::find(cache->textures().begin(), cache->textures().end(), first), cache->textures().end());

    // Read the copy back through a framebuffer of our own.
    root->makeCurrent();
    GLuint fb = GlStateShadow::genFramebuffer();
    GlStateShadow::bindFramebuffer(GL_FRAMEBUFFER, fb);
    GlStateShadow::framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, second->glName(), 0);
    std::uint8_t pixel[4] = {};
    GlStateShadow::readPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[2], 0);
    // Deleting a bound framebuffer makes GL fall back to name 0, which need not be the screen's
    // default one, so that is bound again first.
    GlStateShadow::bindFramebuffer(GL_FRAMEBUFFER, root->getDefaultFramebuffer());
    GlStateShadow::deleteFramebuffer(fb);
}
