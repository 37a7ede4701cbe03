// The executor on the headless screen: what each command draws, read back as pixels.

#include "runtime/core/DisplayMetrics.h"
#include "runtime/graphics/canvas/CanvasRenderingContext2D.h"
#include "runtime/graphics/canvas/Shared2dContext.h"
#include "runtime/graphics/image/Image.h"
#include "runtime/graphics/image/ImageEncoder.h"
#include "runtime/nr/display/DisplayObject.h"
#include "runtime/nr/render/ShaderSources.h"
#include "tests/graphics/LogCapture.h"
#include "tests/nr/render/RendererFixture.h"

#include <cmath>

using namespace ostrel;
using namespace ostrel::nr;

namespace {

using OpenGLRendererTest = RendererFixture;

// Counts matching lines, not occurrences: a line that holds the text twice adds one. The tests
// that expect a warning exactly once need this, since log.contains cannot tell one line from
// several.
std::size_t countLines(const LogCapture& log, const std::string& text)
{
    return static_cast<std::size_t>(std::count_if(log.lines().begin(), log.lines().end(), [&](const std::string& l) {
        return l.find(text) != std::string::npos;
    }));
}

// A node of a kind whose class arrives later, with a rasterised texture.
class RasterNode final : public DisplayObject {
public:
    // The kind is passed in, so one class can pose as a graphics node, a text field or a sprite.
    // The renderer tells them apart by kind and by what rasterTexture() returns.
    RasterNode(SceneTables& tables, NodeKind kind)
        : DisplayObject(tables, kind)
    {
    }
    // A null result means the node has no raster at all, which differs from a raster whose ready
    // flag is false: the first is logged as an error, the second is skipped quietly. The pointer
    // leads into the node and lives no longer than it does.
    const RasterTexture* rasterTexture() const override { return hasRaster ? &raster : nullptr; }
    RasterTexture raster;
    bool hasRaster = true;
};

} // namespace

TEST_F(OpenGLRendererTest, AQuadUnderTwiceTheScaleCoversExactlyItsPixels)
{
    // A 20 x 20 design shown on the 40 x 40 screen.
    DisplayMetrics::setDesignWidth(20);
    DisplayMetrics::setDesignHeight(20);
    ASSERT_EQ(DisplayMetrics::getScaleX(), 2.0f);
    // The renderer is sized in design units while the screen keeps its 40 x 40 pixels. The quad
    // from 5 to 15 is therefore scaled to 10 to 30, and since the far edge is exclusive, the last
    // covered pixel is 29.
    renderer->resize(20, 20);
    std::int32_t red = solid(255, 0, 0, 255);
    begin();
    drawQuad(red, 5, 5, 10, 10);
    end();
    const platform::ScreenImage& image = present();
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            // Pixels lie row by row, four bytes each. The cast to size_t comes before the
            // multiplication so that the offset is computed in that type.
            const std::uint8_t* p = image.pixels().data() + (std::size_t(y) * image.width() + x) * 4;
            bool inside = x >= 10 && x <= 29 && y >= 10 && y <= 29;
            // ASSERT ends the test at the first wrong pixel; EXPECT could report up to 1600 of
            // them.
            ASSERT_EQ(p[0], inside ? 255 : 0) << x << "," << y;
            ASSERT_EQ(p[3], inside ? 255 : 0) << x << "," << y;
        }
    }
}

// The quad of the previous test covers rows 10 to 29, which map onto themselves when a 40-row
// image is flipped. A band along one edge does show which way up the target is: row 2 must be
// green and row 30 empty.
TEST_F(OpenGLRendererTest, TargetRowsGrowDownwards)
{
    std::int32_t green = solid(0, 255, 0, 255);
    begin();
    drawQuad(green, 0, 0, 40, 10);
    end();
    EXPECT_TRUE(pixelNear(screenPixel(20, 2), {0, 255, 0, 255}));
    EXPECT_TRUE(pixelNear(screenPixel(20, 30), {0, 0, 0, 0}));
}

TEST_F(OpenGLRendererTest, BlendModesOverAKnownBackground)
{
    std::int32_t blue = solid(0, 0, 255, 255);
    std::int32_t halfRed = solid(128, 0, 0, 128);
    // Expected values follow from premultiplied half red over opaque blue. Mode 0 keeps 1 -
    // 128/255 of the blue, so 127 is left beside 128 red. Mode 1 adds, and alpha 128 + 255 is
    // capped at 255. Mode 2 leaves the background times one minus the source alpha (127), mode 3
    // the background times the source alpha (128).
    struct Row {
        std::int32_t mode;
        Pixel expected;
    } rows[] = {
        {0, {128, 0, 127, 255}}, {1, {128, 0, 255, 255}}, {2, {0, 0, 127, 127}},
        {3, {0, 0, 128, 128}},   {9, {128, 0, 127, 255}}, // unknown: the mode before stays
    };
    for (const Row& row : rows) {
        begin();
        // Drawn in mode 0 and opaque, so it replaces whatever the previous row left in the target.
        drawQuad(blue, 0, 0, 40, 40);
        commands().setBlendMode(row.mode);
        drawQuad(halfRed, 0, 0, 40, 40);
        // Puts mode 0 back before the next row. Row 9 depends on it: an unknown mode changes
        // nothing, so its expected result is that of mode 0.
        commands().setBlendMode(0);
        end();
        EXPECT_TRUE(pixelNear(readPixel(20, 20), row.expected, 2)) << "mode " << row.mode;
    }
}

TEST_F(OpenGLRendererTest, ColourTransformWorksOnStraightColour)
{
    // Premultiplied half-transparent red; the matrix moves red into green and adds half a blue.
    std::int32_t red = solid(128, 0, 0, 128);
    // Column-major: column j gives output channel j.
    FilterData* transform = filter(1, "matrix colorAdd ",
                                   {16, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 4, 0, 0, 0.5, 0});
    // The filter's numbers are read in groups, one per name in the string: a count, then that many
    // values. Here 16 values go to the matrix and 4 to colorAdd.
    begin();
    ASSERT_TRUE(quad(0, 0, 40, 40));
    commands().drawTextureFiltered(red, transform->id(), 0, 2);
    end();
    // Worked on straight colour, the input is (255, 0, 0) at alpha 128. Red moves to green and 0.5
    // is added to blue, giving (0, 255, 128); premultiplying by 128/255 gives (0, 128, 64).
    // Without that last step the added blue would come out near 128 instead of 64.
    EXPECT_TRUE(pixelNear(readPixel(20, 20), {0, 128, 64, 128}, 2));
}

TEST_F(OpenGLRendererTest, BlurAveragesElevenTexelsAlongItsDirection)
{
    // One white texel in the middle of an 11 x 1 render buffer, blurred across all of it.
    std::int32_t source = renderBuffer(11, 1);
    std::int32_t white = solid(255, 255, 255, 255);
    // The two values after the count are the direction, 5 across and 0 down, so the eleven samples
    // span five texels to either side.
    FilterData* blur = filter(2, "blur ", {2, 5, 0});
    begin();
    commands().bindRenderTarget(source, 11, 1);
    drawQuad(white, 5, 0, 1, 1);
    commands().bindRenderTarget(-1, 0, 0);
    // A filtered draw takes its vertices from the quad recorded just before it. The ASSERT stops
    // the test if the quad was refused, because the command would then have no vertices of its
    // own.
    ASSERT_TRUE(quad(0, 0, 11, 1));
    commands().drawRenderBufferFiltered(source, blur->id());
    end();
    // From x = 0 the samples reach right to texel 5, from x = 10 they reach left to it, so each of
    // the eleven pixels meets the white texel once: 255 / 11 is about 23. Row 39 is the top row of
    // the target, as readPixel counts from the bottom.
    for (int x = 0; x < 11; ++x)
        EXPECT_TRUE(pixelNear(readPixel(x, 39), {23, 23, 23, 23}, 3)) << x;
    EXPECT_TRUE(pixelNear(readPixel(11, 39), {0, 0, 0, 0}));
}

TEST_F(OpenGLRendererTest, GlowSurroundsTheObjectAndFadesAway)
{
    std::int32_t source = renderBuffer(32, 32);
    std::int32_t white = solid(255, 255, 255, 255);
    // dist, angle, color, alpha, blurX, blurY, strength, inner, knockout, hideObject
    FilterData* glow = filter(3, "dist angle color alpha blurX blurY strength inner knockout hideObject ",
                              {1, 0, 1, 0, 4, 1, 0, 0, 1, 1, 1, 1, 6, 1, 6, 1, 2, 1, 0, 1, 1, 1, 0});
    // The groups set distance 0, colour (1, 0, 0, 1), alpha 1, blur 6 both ways and strength 2.
    // With knockout 1 and hideObject 0 the object is still drawn, which the white centre confirms
    // below.
    begin();
    commands().bindRenderTarget(source, 32, 32);
    drawQuad(white, 12, 12, 8, 8);
    commands().bindRenderTarget(-1, 0, 0);
    ASSERT_TRUE(quad(0, 0, 32, 32));
    commands().drawRenderBufferFiltered(source, glow->id());
    end();
    // Rows of the screen: target row y is GL row 39 - y.
    Pixel centre = readPixel(16, 39 - 16);
    EXPECT_TRUE(pixelNear(centre, {255, 255, 255, 255}, 3)) << "the object itself stays";
    // The object covers columns 12 to 19, so column 22 is the third pixel outside it and well
    // within the blur of 6.
    Pixel beside = readPixel(22, 39 - 16);
    EXPECT_GT(beside[3], 40) << "glow just outside the object";
    EXPECT_GT(beside[0], beside[1] + 30) << "in the glow's red";
    // This corner lies 12 pixels from the object in both directions, beyond the reach of the blur.
    EXPECT_LT(readPixel(0, 39)[3], 8) << "nothing far away";
}

TEST_F(OpenGLRendererTest, AlphaMaskDiscardsBelowOneStep)
{
    std::int32_t blue = solid(0, 0, 255, 255);
    std::int32_t colour = bitmap({0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255}, 3, 1);
    ObjectRef<WebGLTexture> mask = texture({0, 0, 0, 255, 1, 0, 0, 255, 255, 0, 0, 255}, 3, 1);
    // The mask belongs to the texture, not to the draw command, so the ordinary drawTexture path
    // must notice it and switch programs by itself.
    list->bitmapData(colour)->texture()->setAlphaMask(mask.get());

    // ZERO, SRC_ALPHA keeps the background only where the mask let the fragment through.
    begin();
    drawQuad(blue, 0, 0, 3, 1);
    // This mode multiplies the background by the source alpha. A mask of 0 would turn the blue to
    // 0 if the fragment were drawn, so blue left at 255 proves a discard. A mask of 1/255 leaves
    // 255 * 1/255 = 1, and a full mask leaves it as it was.
    commands().setBlendMode(3);
    drawQuad(colour, 0, 0, 3, 1);
    commands().setBlendMode(0);
    end();
    EXPECT_TRUE(pixelNear(readPixel(0, 39), {0, 0, 255, 255})) << "red 0: discarded";
    EXPECT_TRUE(pixelNear(readPixel(1, 39), {0, 0, 1, 1})) << "red 1/255: drawn";
    EXPECT_TRUE(pixelNear(readPixel(2, 39), {0, 0, 255, 255}));

    // The masked draw is the last one of this frame, so the program still current after end() is
    // the one that drew it.
    begin();
    drawQuad(colour, 0, 0, 3, 1);
    end();
    EXPECT_TRUE(pixelNear(readPixel(2, 39), {0, 255, 0, 255})) << "the colour where the mask is full";
    EXPECT_EQ(renderer->currentProgram(), renderer->programs()->get(ProgramTable::EtcAlpha));
}

TEST_F(OpenGLRendererTest, DrawingIntoARenderBufferAndThatBufferOntoTheScreen)
{
    std::int32_t target = renderBuffer(8, 8);
    std::int32_t red = solid(255, 0, 0, 255);
    begin();
    commands().bindRenderTarget(target, 8, 8);
    commands().clear();
    drawQuad(red, 0, 0, 4, 8);
    commands().bindRenderTarget(0, 0, 0);
    // The 8 x 8 buffer is red in its left half, so on the screen columns 10 to 13 are red and 14
    // to 17 stay empty. The samples at 11 and 16 fall on either side.
    ASSERT_TRUE(quad(10, 10, 8, 8));
    commands().drawRenderBuffer(target);
    end();
    EXPECT_TRUE(pixelNear(screenPixel(11, 12), {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(screenPixel(16, 12), {0, 0, 0, 0}));
    EXPECT_EQ(renderer->boundRenderBufferId(), 0);

    // Outside a frame, activeBuffer picks the target that reads apply to. The call with 0 further
    // down selects the screen again.
    renderer->activeBuffer(target, 8, 8);
    EXPECT_TRUE(pixelNear(readPixel(1, 1), {255, 0, 0, 255})) << "script reads the active buffer";
    EXPECT_TRUE(pixelNear(readPixel(6, 1), {0, 0, 0, 0}));
    renderer->activeBuffer(0, 0, 0);
    EXPECT_EQ(renderer->boundRenderBufferId(), 0);
}

TEST_F(OpenGLRendererTest, AResizeDropsTheStencilAndStencilOnMakesItAgain)
{
    std::int32_t id = renderBuffer(8, 8);
    RenderBuffer* buffer = tables.renderBuffer(id);
    begin();
    commands().bindRenderTarget(id, 8, 8);
    // The stencil storage is made on demand by stencilOn, not when the buffer is created. Its
    // pointer can therefore be null until a frame with this command has run.
    commands().stencilOn();
    commands().stencilOff();
    end();
    ASSERT_NE(buffer->stencil(), nullptr);

    buffer->resize(0, 0);
    EXPECT_EQ(buffer->width(), 3) << "a side of 0 becomes 3";
    EXPECT_EQ(buffer->height(), 3);
    EXPECT_EQ(buffer->stencil(), nullptr);
    // The new size differs from both earlier ones, 8 x 8 and 3 x 3, so a stencil kept from before
    // would be caught by the size queries below.
    buffer->resize(16, 4);
    begin();
    commands().bindRenderTarget(id, 16, 4);
    commands().stencilOn();
    commands().stencilOff();
    end();
    ASSERT_NE(buffer->stencil(), nullptr);
    // GL answers the size queries for the renderbuffer that is bound at that moment, hence the
    // bind first.
    gl().bindRenderbuffer(GL_RENDERBUFFER, buffer->stencil());
    EXPECT_EQ(gl().getRenderbufferParameter(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH), 16);
    EXPECT_EQ(gl().getRenderbufferParameter(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT), 4);
}

TEST_F(OpenGLRendererTest, MasksDrawOnlyInsideTheStencilledQuad)
{
    std::int32_t id = renderBuffer(16, 16);
    std::int32_t red = solid(255, 0, 0, 255);
    begin();
    commands().bindRenderTarget(id, 16, 16);
    commands().clearBuffers(true, false, true);
    commands().stencilOn();
    ASSERT_TRUE(quad(0, 0, 8, 16));
    commands().pushMask(0);
    drawQuad(red, 0, 0, 16, 16);
    // popMask uses up a quad just as pushMask does, so the same shape has to be recorded a second
    // time. Without it the pop would have no vertices of its own.
    ASSERT_TRUE(quad(0, 0, 8, 16));
    commands().popMask(0);
    commands().stencilOff();
    end();
    renderer->activeBuffer(id, 16, 16);
    EXPECT_TRUE(pixelNear(readPixel(2, 8), {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(readPixel(12, 8), {0, 0, 0, 0}));
}

TEST_F(OpenGLRendererTest, ScissorBoxesAreGivenInTargetRows)
{
    std::int32_t red = solid(255, 0, 0, 255);
    begin();
    // The box (4, 4) to (12, 12): y is minus its bottom edge.
    commands().scissorOn(4, -12, 8, 8);
    drawQuad(red, 0, 0, 40, 40);
    commands().scissorOff();
    end();
    // The top edge is 12 - 8 = 4. Pixel 11 is the last one inside, 12 the first one outside, and
    // column 3 lies just left of the box.
    EXPECT_TRUE(pixelNear(screenPixel(5, 5), {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(screenPixel(11, 11), {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(screenPixel(12, 12), {0, 0, 0, 0}));
    EXPECT_TRUE(pixelNear(screenPixel(3, 5), {0, 0, 0, 0}));
}

// Five 4-pixel quads stand side by side, one per command, and a sixth follows. A command that
// draws nothing must still use up its quad; if it did not, the later draws would appear further
// left than they were placed.
TEST_F(OpenGLRendererTest, MissingTextAndGraphicsAreLoggedAndLaterDrawsStayAligned)
{
    LogCapture log;
    std::int32_t red = solid(255, 0, 0, 255);
    auto* graphics = tables.nodes.make<RasterNode>(tables, NodeKind::Graphics);
    graphics->raster.texture = texture({0, 0, 255, 255}, 1, 1);
    graphics->raster.ready = true;
    auto* text = tables.nodes.make<RasterNode>(tables, NodeKind::TextField);
    text->raster.texture = texture({0, 255, 0, 255}, 1, 1);
    // The texture is present and green but not ready, so a draw that ignored the flag would show
    // at x = 9.
    text->raster.ready = false;
    auto* sprite = tables.nodes.make<RasterNode>(tables, NodeKind::Sprite);
    sprite->hasRaster = false;

    begin();
    ASSERT_TRUE(quad(0, 0, 4, 4));
    commands().drawText(99999);
    ASSERT_TRUE(quad(4, 0, 4, 4));
    commands().drawText(graphics->id()); // not a text field
    ASSERT_TRUE(quad(8, 0, 4, 4));
    commands().drawText(text->id()); // not ready: skipped quietly
    ASSERT_TRUE(quad(12, 0, 4, 4));
    commands().drawGraphics(sprite->id()); // a sprite without graphics
    ASSERT_TRUE(quad(16, 0, 4, 4));
    commands().drawGraphics(graphics->id());
    drawQuad(red, 20, 0, 4, 4);
    end();
    EXPECT_TRUE(log.contains("draw text id error = 99999"));
    EXPECT_TRUE(log.contains("draw text id error = " + std::to_string(graphics->id())));
    EXPECT_FALSE(log.contains("draw text id error = " + std::to_string(text->id())));
    EXPECT_TRUE(log.contains("draw graphic id error = " + std::to_string(sprite->id())));
    // One sample in each quad whose command was refused or skipped.
    for (int x : {1, 5, 9, 13})
        EXPECT_TRUE(pixelNear(screenPixel(x, 1), {0, 0, 0, 0})) << x;
    EXPECT_TRUE(pixelNear(screenPixel(17, 1), {0, 0, 255, 255}));
    EXPECT_TRUE(pixelNear(screenPixel(21, 1), {255, 0, 0, 255})) << "the draw after them at its own quad";
}

TEST_F(OpenGLRendererTest, UnknownIdsArePrintedAndTheNextWordIsACommand)
{
    std::int32_t red = solid(255, 0, 0, 255);
    // These messages go to standard output, not to the log. Capture starts before the frame, and
    // the whole output is compared, so extra text would fail the test too.
    testing::internal::CaptureStdout();
    begin();
    // Each unknown word is skipped alone, without operands. The 13 after the 3 is thus reported as
    // a command itself, and the quad recorded next still draws.
    commands().appendRaw({3, 13, 30});
    drawQuad(red, 0, 0, 4, 4);
    end();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "openGLRender undefined cmd id: 3 \nopenGLRender undefined cmd id: 13 \n"
              "openGLRender undefined cmd id: 30 \n");
    EXPECT_TRUE(pixelNear(screenPixel(1, 1), {255, 0, 0, 255}));
}

TEST_F(OpenGLRendererTest, AMeshFrameUploadsIndicesAndTheNextFrameTakesTheQuadsBack)
{
    std::int32_t red = solid(255, 0, 0, 255);
    std::int32_t green = solid(0, 255, 0, 255);
    const RenderVertex triangle[3] = {{20, 0, 0, 0, 0xFFFFFFFF}, {40, 0, 1, 0, 0xFFFFFFFF}, {40, 20, 1, 1, 0xFFFFFFFF}};
    const std::uint16_t order[3] = {0, 1, 2};
    begin();
    drawQuad(red, 0, 0, 10, 10);
    ASSERT_TRUE(renderer->addMesh(triangle, 3, order, 3));
    // The last argument is 1 for this mesh of three indices, where the filtered quads pass 2.
    commands().drawTexture(green, 0, 1);
    end();
    EXPECT_FALSE(renderer->staticIndicesCurrent());
    EXPECT_TRUE(pixelNear(screenPixel(5, 5), {255, 0, 0, 255}));
    // The slanted edge runs from (20, 0) to (40, 20), so a point is inside where y is less than x
    // - 20. (38, 2) is inside, while (22, 18) is not.
    EXPECT_TRUE(pixelNear(screenPixel(38, 2), {0, 255, 0, 255}));
    EXPECT_TRUE(pixelNear(screenPixel(22, 18), {0, 0, 0, 0})) << "below the triangle's diagonal";

    begin();
    drawQuad(green, 0, 0, 10, 10);
    // The second quad takes the place the mesh had in the previous frame, so leftover mesh indices
    // would spoil its shape. The first quad alone might not reveal that.
    drawQuad(red, 20, 20, 10, 10);
    end();
    EXPECT_TRUE(renderer->staticIndicesCurrent());
    EXPECT_TRUE(pixelNear(screenPixel(5, 5), {0, 255, 0, 255}));
    EXPECT_TRUE(pixelNear(screenPixel(25, 25), {255, 0, 0, 255}));
}

TEST_F(OpenGLRendererTest, SmoothingSetsBothFilters)
{
    std::int32_t image = solid(255, 0, 0, 255);
    WebGLTexture* texture = renderer->getTexture(image);
    for (bool smooth : {true, false}) {
        begin();
        commands().setSmoothing(image, smooth);
        end();
        // GL reports parameters of the bound texture, so it is bound here directly. The texture
        // object's own smoothing flag is checked as well, since it must agree with GL.
        gl().bindTexture(GL_TEXTURE_2D, texture);
        GLint expected = smooth ? GL_LINEAR : GL_NEAREST;
        EXPECT_EQ(gl().getTexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), expected);
        EXPECT_EQ(gl().getTexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), expected);
        EXPECT_EQ(texture->smoothing(), smooth);
    }
}

TEST_F(OpenGLRendererTest, TexturesOfRenderBuffersAndWhatIsMissing)
{
    LogCapture log;
    std::int32_t bufferId = renderBuffer(4, 4);
    BitmapDataRef ref = list->createBitmapData();
    std::int32_t id = ref.entry()->id();
    // The first argument says what the second one names: 1 a render buffer, 0 an image by id. The
    // record holds an id, so the lookup is made anew and can fail later, once the buffer has been
    // released.
    ref.entry()->setSource(1, bufferId);
    EXPECT_EQ(renderer->getTexture(id), tables.renderBuffer(bufferId)->texture());

    tables.releaseRenderBuffer(bufferId);
    EXPECT_EQ(renderer->getTexture(id), nullptr) << "the buffer's texture went with it";
    EXPECT_TRUE(log.contains("getTexture getTexture id=" + std::to_string(id) + " type =1 error "));

    ref.entry()->setSource(0, 777);
    EXPECT_EQ(renderer->getTexture(id), nullptr) << "no image of that id: quietly none";
    ref.entry()->setSource(7, 1);
    EXPECT_EQ(renderer->getTexture(id), nullptr);
    EXPECT_TRUE(log.contains("getTexture getTexture id=" + std::to_string(id) + " type =7 error "));
    EXPECT_EQ(renderer->getTexture(-1), nullptr);
    EXPECT_EQ(renderer->getTexture(123456), nullptr);
}

TEST_F(OpenGLRendererTest, CompressedFormatsTheDriverLacksWarnOnce)
{
    LogCapture log;
    BitmapDataRef ref = list->createBitmapData();
    std::vector<std::uint8_t> bytes(32, 0);
    ref.entry()->setCompressedData(bytes.data(), bytes.size(), 8, 8, 0, 0x8C00);
    std::int32_t id = ref.entry()->id();
    EXPECT_EQ(renderer->getTexture(id), nullptr);
    // The failed lookup is repeated on purpose: it must give null again without a second warning.
    EXPECT_EQ(renderer->getTexture(id), nullptr);
    EXPECT_EQ(countLines(log, "needs GL_IMG_texture_compression_pvrtc"), 1u);
}

TEST_F(OpenGLRendererTest, AnEtc1BlockIsUploadedWithItsAlphaMask)
{
    if (!GLContext::hasExtension(reinterpret_cast<const char*>(GlStateShadow::getString(GL_EXTENSIONS)),
                                 "GL_OES_compressed_ETC1_RGB8_texture"))
        GTEST_SKIP() << "this GL has no ETC1";
    // One 4 x 4 block in individual mode: base colour (F, 0, 0) + 2 at every pixel.
    const std::uint8_t block[8] = {0xFF, 0x00, 0x00, 0x00, 0, 0, 0, 0};
    std::int32_t mask = solid(255, 0, 0, 255);
    BitmapDataRef ref = list->createBitmapData();
    ref.entry()->setCompressedData(block, sizeof block, 4, 4, 0, 0x8D64);
    ref.entry()->setSource(3, mask);
    std::int32_t id = ref.entry()->id();
    // Four-bit red F widens to 255, and adding 2 is capped there; green and blue become 0 + 2 = 2.
    // The mask's red of 255 supplies the full alpha.
    begin();
    drawQuad(id, 0, 0, 4, 4);
    end();
    EXPECT_EQ(ref.entry()->compressedData(), nullptr) << "freed once uploaded";
    ASSERT_NE(ref.entry()->texture().get(), nullptr);
    EXPECT_NE(ref.entry()->texture()->alphaMask(), nullptr);
    EXPECT_TRUE(pixelNear(screenPixel(1, 1), {255, 2, 2, 255}, 3));
}

TEST_F(OpenGLRendererTest, OversizedTargetsFromScriptAreRefused)
{
    LogCapture log;
    std::int32_t id = renderBuffer(8, 8);
    // With both sides this large the resize is refused and the buffer keeps its 8 x 8, yet it is
    // still selected, so the viewport follows the old size.
    renderer->activeBuffer(id, 100000, 100000);
    EXPECT_TRUE(log.contains("is too large"));
    RenderBuffer* buffer = tables.renderBuffer(id);
    EXPECT_EQ(buffer->width(), 8);
    EXPECT_EQ(buffer->height(), 8);
    EXPECT_EQ(renderer->scriptRenderBufferId(), id) << "still selected at its old size";
    EXPECT_EQ(renderer->viewportWidth(), 8);

    // One side at the GL limit and the other small is a target GL can hold.
    gl().makeCurrent();
    begin();
    commands().resizeBuffer(id, 100000, 2);
    end();
    // A single oversized side is cut down to the GL limit instead of being refused, and the other
    // side is kept as given.
    EXPECT_EQ(buffer->width(), gl().maxTextureSize());
    EXPECT_EQ(buffer->height(), 2);
    renderer->activeBuffer(0, 0, 0);
}

TEST_F(OpenGLRendererTest, TheReleaseQueueIsFlushedAfterTheFrameRan)
{
    std::int32_t id = renderBuffer(4, 4);
    // Queued before the frame that draws it, the buffer must outlive recording and running. The
    // release comes within end(), once the commands no longer need the id.
    list->releaseQueue().addRenderBuffer(id);
    begin();
    ASSERT_TRUE(quad(0, 0, 4, 4));
    commands().drawRenderBuffer(id);
    EXPECT_NE(tables.renderBuffer(id), nullptr);
    end();
    EXPECT_EQ(tables.renderBuffer(id), nullptr);
}

TEST_F(OpenGLRendererTest, ASizeGivenBeforeInitIsAppliedByInit)
{
    // This second renderer shares the list, tables and images of the fixture. Until init runs it
    // reports a 2 x 2 viewport, and the pending size does not take effect before then.
    OpenGLRenderer late(*list, tables, RendererEnvironment {{root.get(), cache.get(), false}, nullptr, &images, {}});
    EXPECT_EQ(late.viewportWidth(), 2);
    EXPECT_EQ(late.viewportHeight(), 2);
    late.setPendingSize(30, 20);
    late.init();
    EXPECT_FALSE(late.resizePending());
    EXPECT_EQ(late.viewportWidth(), 30);
    EXPECT_EQ(late.screenTarget().height, 20);
}

TEST_F(OpenGLRendererTest, WithoutAScreenContextNothingDrawsAndReleasesStillHappen)
{
    LogCapture log;
    SceneTables otherTables;
    DisplayList otherList(otherTables);
    // An empty environment gives no screen context. The frame calls must then do without GL, but
    // the release queue still has to be flushed or the buffers would pile up.
    OpenGLRenderer blind(otherList, otherTables, RendererEnvironment {});
    blind.init();
    blind.beginFrame();
    blind.clear();
    auto* buffer = otherTables.renderBuffers.make<RenderBuffer>(otherTables, nullptr);
    otherList.releaseQueue().addRenderBuffer(buffer->id());
    blind.endFrame();
    // The flush has released the buffer, so the local pointer must not be used from here on.
    EXPECT_EQ(otherTables.renderBuffer(1), nullptr);
    blind.resize(10, 10);
    blind.activeBuffer(0, 1, 1);
    std::uint8_t pixel[4];
    blind.getPixels(0, 0, 1, 1, pixel, 4);
    EXPECT_TRUE(log.contains("OpenGLRenderer::resize: gl context is null"));
    EXPECT_TRUE(log.contains("OpenGLRenderer::activeBuffer: gl context is null"));
    EXPECT_TRUE(log.contains("OpenGLRenderer::getPixels: gl context is null"));
    EXPECT_EQ(countLines(log, "no screen GL context"), 1u);
}

TEST_F(OpenGLRendererTest, TheOffscreen2dContextIsMadeByInitWithItsTextSettings)
{
    std::shared_ptr<Shared2dContext> shared2d = library->makeShared2dContext(root.get());
    ASSERT_NE(shared2d, nullptr);
    RendererEnvironment environment {{root.get(), cache.get(), false}, nullptr, &images, {}};
    int made = 0;
    // The lambda holds shared2d and made by reference. Both are declared before withText and so
    // are destroyed after it.
    environment.makeCanvasContext = [&] {
        ++made;
        return CanvasRenderingContext2D::create(nullptr, *shared2d, nullptr, &library->fontCache(), nullptr);
    };
    OpenGLRenderer withText(*list, tables, std::move(environment));
    CanvasRenderingContext2D* context = withText.getCanvasContext();
    ASSERT_NE(context, nullptr) << "the first call runs init";
    EXPECT_EQ(made, 1);
    EXPECT_EQ(context->textAlign(), 0);
    EXPECT_EQ(context->textBaseline(), 3) << "middle";
    // The second call returns the same context, and the counter staying at 1 shows the factory was
    // not run again.
    EXPECT_EQ(withText.getCanvasContext(), context);
    EXPECT_EQ(made, 1);
}

TEST_F(OpenGLRendererTest, AListThatCannotGrowDropsItsFrameButStillReleases)
{
    LogCapture log;
    std::int32_t red = solid(255, 0, 0, 255);
    std::int32_t id = renderBuffer(4, 4);
    list->releaseQueue().addRenderBuffer(id);
    // Makes each attempt to grow fail, as when memory runs out.
    commands().setReallocateForTesting([](void*, std::size_t) -> void* { return nullptr; });
    begin();
    drawQuad(red, 0, 0, 40, 40);
    // Cheap filler commands use up the 2000 words until growth is tried and fails, which sets
    // failed() and ends the loop. The red quad was recorded before that, yet it must not appear.
    while (!commands().failed())
        commands().stencilOff();
    end();
    EXPECT_TRUE(log.contains("resize cmd buffer: 2000 -> 3000 failed"));
    EXPECT_TRUE(log.contains("the frame is dropped"));
    EXPECT_TRUE(pixelNear(screenPixel(20, 20), {0, 0, 0, 0})) << "nothing of the frame ran";
    EXPECT_EQ(tables.renderBuffer(id), nullptr);

    // Null brings the normal allocation back. The frame after it also shows that begin() clears
    // the failure.
    commands().setReallocateForTesting(nullptr);
    begin();
    drawQuad(red, 0, 0, 40, 40);
    // Runs until the list has grown once. The quad was recorded before the move, so its red pixel
    // proves the old commands were carried over.
    while (commands().capacity() == 2000)
        commands().stencilOff();
    end();
    EXPECT_TRUE(pixelNear(screenPixel(20, 20), {255, 0, 0, 255})) << "the next frame grows and draws";
}

TEST_F(OpenGLRendererTest, AnImageIsUploadedPremultipliedOnFirstUse)
{
    // Straight half-transparent red, as a PNG holds it.
    std::vector<std::uint8_t> straight = {255, 0, 0, 128, 255, 0, 0, 128, 255, 0, 0, 128, 255, 0, 0, 128};
    ByteBuffer png = encodePng(false, straight.data(), 2, 2);
    ObjectRef<Image> image = Image::create(&images);
    ASSERT_TRUE(image->loadFromMemory(png.data(), png.size()));
    BitmapDataRef ref = list->createBitmapData();
    ref.entry()->setSource(0, image->imageId());
    std::int32_t id = ref.entry()->id();
    begin();
    drawQuad(id, 0, 0, 10, 10);
    end();
    WebGLTexture* texture = ref.entry()->texture().get();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(renderer->getTexture(id), texture) << "kept in the record";
    // The PNG holds straight red 255 at alpha 128; premultiplied on upload, it becomes 255 *
    // 128/255 = 128.
    EXPECT_TRUE(pixelNear(screenPixel(5, 5), {128, 0, 0, 128}, 2));
}

TEST_F(OpenGLRendererTest, AColourTransformOfAMaskedTextureTakesItsAlphaFromTheMask)
{
    std::int32_t colour = bitmap({255, 0, 0, 255, 255, 0, 0, 255}, 2, 1);
    ObjectRef<WebGLTexture> mask = texture({0, 0, 0, 255, 128, 0, 0, 255}, 2, 1);
    list->bitmapData(colour)->texture()->setAlphaMask(mask.get());
    // The identity: what is left is the mask's work.
    FilterData* identity = filter(1, "matrix colorAdd ",
                                  {16, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 4, 0, 0, 0, 0});
    std::int32_t blue = solid(0, 0, 255, 255);
    begin();
    drawQuad(blue, 0, 0, 2, 1);
    ASSERT_TRUE(quad(0, 0, 2, 1));
    commands().drawTextureFiltered(colour, identity->id(), 0, 2);
    end();
    EXPECT_EQ(renderer->currentProgram(), renderer->programs()->get(ProgramTable::ColorTransformEtcAlpha));
    EXPECT_TRUE(pixelNear(readPixel(0, 39), {0, 0, 255, 255})) << "mask 0: discarded";
    // The opaque red takes alpha 128 from the mask and becomes (128, 0, 0, 128) premultiplied.
    // Over blue, 255 * 127/255 = 127 of the blue remains.
    EXPECT_TRUE(pixelNear(readPixel(1, 39), {128, 0, 127, 255}, 2)) << "half the red over the blue";
}
