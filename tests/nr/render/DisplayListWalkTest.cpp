// The walk over scenes built node by node: the words and vertices it writes, and the
// pixels the GL renderer then draws on the headless screen.

#include "runtime/nr/render/DisplayListWalk.h"
#include "runtime/nr/display/Bitmap.h"
#include "runtime/nr/display/BitmapNode.h"
#include "runtime/nr/display/DisplayObjectContainer.h"
#include "runtime/nr/display/Graphics.h"
#include "runtime/nr/display/Mesh.h"
#include "runtime/nr/display/ParticleSystem.h"
#include "runtime/nr/display/TextField.h"
#include "tests/graphics/LogCapture.h"
#include "tests/nr/render/RendererFixture.h"
#include "tests/support/PictureCompare.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

using namespace ostrel;
using namespace ostrel::nr;

namespace {

class DisplayListWalkTest : public RendererFixture {
protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        walk = std::make_unique<DisplayListWalk>(*renderer);
        root = std::make_unique<DisplayObjectContainer>(tables);
    }
    void TearDown() override
    {
        nodes.clear();
        root.reset();
        walk.reset();
        RendererFixture::TearDown();
    }

    // A bitmap of one solid texel stretched to w x h at (x, y) under `parent`.
    Bitmap& square(DisplayObjectContainer& parent, std::int32_t data, float x, float y, float w, float h)
    {
        auto made = std::make_unique<Bitmap>(tables);
        Bitmap& bitmap = *made;
        bitmap.setTexture(data);
        TextureRecord& r = bitmap.textureRecord;
        r.bitmapWidth = r.bitmapHeight = r.textureWidth = r.textureHeight = r.sourceWidth = r.sourceHeight = 1;
        bitmap.setWidth(w);
        bitmap.setHeight(h);
        bitmap.setX(x);
        bitmap.setY(y);
        parent.addChildAt(bitmap, -1);
        nodes.push_back(std::move(made));
        return bitmap;
    }
    DisplayObjectContainer& group(DisplayObjectContainer& parent)
    {
        auto made = std::make_unique<DisplayObjectContainer>(tables);
        DisplayObjectContainer& container = *made;
        parent.addChildAt(container, -1);
        nodes.push_back(std::move(made));
        return container;
    }
    void frame(DisplayObject& node, const Matrix2D& matrix = {})
    {
        begin();
        walk->pruneCaches();
        walk->render(node, matrix);
        end();
    }
    // The commands of the last frame as [id, words...], floats as floats.
    std::vector<std::vector<float>> dump()
    {
        std::vector<std::vector<float>> out;
        RenderCommandList& list = commands();
        for (std::int32_t at = 1; at < list.writeIndex();) {
            const std::int32_t id = list.intAt(at);
            const std::int32_t length = renderCommandLength(id);
            if (length <= 0)
                break;
            std::vector<float> command {static_cast<float>(id)};
            for (std::int32_t k = 1; k < length; ++k) {
                const bool isFloat = (id == 6 && k <= 4) || ((id == 4 || id == 5) && k >= 2);
                command.push_back(isFloat ? list.floatAt(at + k) : static_cast<float>(list.intAt(at + k)));
            }
            out.push_back(command);
            at += length;
        }
        return out;
    }
    std::vector<float> ids()
    {
        std::vector<float> out;
        for (const auto& command : dump())
            out.push_back(command[0]);
        return out;
    }
    std::size_t countOf(RenderCommand id)
    {
        std::vector<float> all = ids();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), static_cast<float>(id)));
    }
    std::uint32_t firstVertexColour() const { return std::bit_cast<std::uint32_t>(renderer->vertices()[1 + 4]); }

    std::unique_ptr<DisplayListWalk> walk;
    std::unique_ptr<DisplayObjectContainer> root;
    std::vector<std::unique_ptr<DisplayObject>> nodes;
};

TEST_F(DisplayListWalkTest, TransformedContainersPlaceQuadsOnWholePixels)
{
    const std::int32_t red = solid(255, 0, 0, 255);
    DisplayObjectContainer& scaled = group(*root);
    scaled.setScaleX(2);
    scaled.setScaleY(2);
    square(scaled, red, 5, 5, 10, 10);
    frame(*root);
    for (int at : {10, 29})
        EXPECT_TRUE(pixelNear(screenPixel(at, 15), {255, 0, 0, 255})) << at;
    for (int at : {9, 30})
        EXPECT_TRUE(pixelNear(screenPixel(at, 15), {0, 0, 0, 0})) << at;
    EXPECT_TRUE(pixelNear(screenPixel(15, 10), {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(screenPixel(15, 30), {0, 0, 0, 0}));
}

TEST_F(DisplayListWalkTest, AlphaMultipliesTintReplacesAndHalfBlackOverWhiteIsGrey)
{
    const std::int32_t white = solid(255, 255, 255, 255);
    const std::int32_t black = solid(0, 0, 0, 255);
    // Colour bytes 64: alpha 0.5 under alpha 0.5.
    DisplayObjectContainer& half = group(*root);
    half.alpha = 0.5f;
    square(half, white, 0, 0, 4, 4).alpha = 0.5f;
    frame(*root);
    EXPECT_EQ(firstVertexColour(), 0x40404040u);
    // A tint replaces the white's colour bytes (0xBBGGRR order).
    half.alpha = 1;
    static_cast<Bitmap&>(*nodes.back()).alpha = 1;
    static_cast<Bitmap&>(*nodes.back()).tint = 0x0000FF;
    frame(*root);
    EXPECT_EQ(firstVertexColour(), 0xFF0000FFu);

    auto scene = std::make_unique<DisplayObjectContainer>(tables);
    square(*scene, white, 0, 0, 40, 40);
    square(*scene, black, 0, 0, 40, 40).alpha = 0.5f;
    frame(*scene);
    EXPECT_TRUE(pixelNear(screenPixel(20, 20), {128, 128, 128, 255}, 2));
    nodes.clear();
}

TEST_F(DisplayListWalkTest, ScrollRectanglesScissorAndRotatedOnesUseTheStencil)
{
    const std::int32_t red = solid(255, 0, 0, 255);
    DisplayObjectContainer& clipped = group(*root);
    clipped.setX(5);
    clipped.scrollRect = {2, 3, 10, 10};
    square(clipped, red, 0, 0, 40, 40);
    frame(*root);
    std::vector<std::vector<float>> words = dump();
    auto scissor = std::find_if(words.begin(), words.end(), [](const auto& c) { return c[0] == 6; });
    ASSERT_NE(scissor, words.end());
    EXPECT_EQ(*scissor, (std::vector<float> {6, 5, -10, 10, 10}));
    EXPECT_TRUE(pixelNear(screenPixel(5, 5), {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(screenPixel(14, 9), {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(screenPixel(15, 5), {0, 0, 0, 0}));
    EXPECT_TRUE(pixelNear(screenPixel(5, 10), {0, 0, 0, 0}));
    EXPECT_EQ(countOf(RenderCommand::StencilOn), 0u);

    // Under a rotation the rectangle becomes a stencil quad: on, cleared, pushed, drawn, off.
    clipped.setRotation(90);
    frame(*root);
    const std::vector<float> sequence = ids();
    std::vector<float> stencil;
    for (float id : sequence) {
        if (id == 8 || id == 9 || id == 10 || id == 11 || id == 12 || id == 1)
            stencil.push_back(id);
    }
    EXPECT_EQ(stencil, (std::vector<float> {8, 12, 10, 1, 9})) << "on, cleared, the mask quad pushed, the content, off";
    EXPECT_EQ(countOf(RenderCommand::ScissorOn), 0u);
}

TEST_F(DisplayListWalkTest, MasksCachesAndFilters)
{
    const std::int32_t red = solid(255, 0, 0, 255);
    LogCapture log;
    // A mask node scaled to nothing hides what it masks.
    DisplayObjectContainer& masked = group(*root);
    square(masked, red, 0, 0, 10, 10);
    DisplayObjectContainer& maskParent = group(*root);
    Bitmap& mask = square(maskParent, red, 0, 0, 5, 5);
    maskParent.onAddedToStage();
    masked.setMask(&mask);
    mask.setScaleX(0);
    frame(*root);
    EXPECT_TRUE(pixelNear(screenPixel(2, 2), {0, 0, 0, 0}));
    // Unscaled, it shows its own square of the content.
    mask.setScaleX(1);
    frame(*root);
    EXPECT_TRUE(pixelNear(screenPixel(2, 2), {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(screenPixel(7, 7), {0, 0, 0, 0}));
    masked.setMask(nullptr);

    // A cached container draws into its buffer once, and again when a child moved.
    masked.cacheAsBitmap = true;
    masked.dirty = true;
    frame(*root);
    EXPECT_EQ(walk->cachedTargets(), 1u);
    EXPECT_EQ(countOf(RenderCommand::ResizeBuffer), 1u);
    EXPECT_TRUE(pixelNear(screenPixel(2, 2), {255, 0, 0, 255}));
    frame(*root);
    EXPECT_EQ(countOf(RenderCommand::ResizeBuffer), 0u);
    EXPECT_EQ(countOf(RenderCommand::DrawRenderBuffer), 1u);
    EXPECT_TRUE(pixelNear(screenPixel(2, 2), {255, 0, 0, 255}));
    static_cast<Bitmap&>(*nodes[1]).setX(20);
    frame(*root);
    EXPECT_EQ(countOf(RenderCommand::BindRenderTarget), 3u) << "the cache, back to the screen, and the frame's own";
    masked.cacheAsBitmap = false;
    frame(*root);
    EXPECT_EQ(walk->cachedTargets(), 0u);

    // One colour transform on a bitmap is drawn through directly; on a container, or two of
    // them, they go through offscreen targets.
    FilterData* colour = filter(1, "matrix ", {20, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0});
    nodes[1]->filters = {colour->id()};
    frame(*root);
    EXPECT_EQ(countOf(RenderCommand::DrawTextureFiltered), 1u);
    EXPECT_EQ(countOf(RenderCommand::DrawTexture), 1u) << "the other bitmap";
    EXPECT_EQ(countOf(RenderCommand::ResizeBuffer), 0u);
    nodes[1]->filters.clear();
    FilterData* second = filter(1, "matrix ", {20, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0});
    masked.filters = {colour->id(), second->id()};
    frame(*root);
    EXPECT_EQ(countOf(RenderCommand::DrawRenderBufferFiltered), 2u);
    EXPECT_TRUE(pixelNear(screenPixel(22, 2), {255, 0, 0, 255}));
}

TEST_F(DisplayListWalkTest, GraphicsAreRasterisedOnTheSpotAndDrawn)
{
    auto shape = std::make_unique<Graphics>(tables);
    shape->beginFill(0x00FF00, 1);
    shape->drawRect(4, 4, 12, 12);
    shape->setX(10);
    root->addChildAt(*shape, -1);
    frame(*root);
    EXPECT_EQ(shape->changed, 0);
    EXPECT_TRUE(shape->raster.ready);
    EXPECT_TRUE(pixelNear(screenPixel(20, 10), {0, 255, 0, 255}));
    EXPECT_TRUE(pixelNear(screenPixel(12, 10), {0, 0, 0, 0}));
    root->removeChild(*shape);
}

TEST_F(DisplayListWalkTest, TextMeshParticlesRepeatAndBlendModes)
{
    const std::int32_t red = solid(255, 0, 0, 255);
    const std::int32_t checker = bitmap({0, 0, 255, 255, 255, 255, 255, 255}, 2, 1);
    // A text field is prepared, rasterised and drawn; its texture is ready after the frame.
    auto field = std::make_unique<TextField>(tables);
    tables.textContext = renderer->getCanvasContext();
    std::uint32_t words[3] = {};
    std::memcpy(words, "MMMM", 4);
    field->setProperty(Text, words, 2);
    std::uint32_t white = 0xFFFFFF;
    field->setProperty(TextColor, &white, 1);
    root->addChildAt(*field, -1);
    frame(*root);
    EXPECT_EQ(field->textDirty, 0);
    EXPECT_TRUE(field->raster.ready);
    int lit = 0;
    for (int x = 0; x < 40; ++x) {
        for (int y = 0; y < 40; ++y)
            lit += screenPixel(x, y)[3] > 128 ? 1 : 0;
    }
    EXPECT_GT(lit, 60) << "the glyphs are drawn";
    root->removeChild(*field);
    tables.textContext = nullptr;

    // A mesh of two triangles over (0, 0)-(10, 10), one triangle naming a missing vertex dropped.
    auto mesh = std::make_unique<Mesh>(tables);
    mesh->setTexture(red);
    TextureRecord& record = mesh->textureRecord;
    record.bitmapWidth = record.bitmapHeight = record.textureWidth = record.textureHeight = 1;
    record.sourceWidth = record.sourceHeight = 1;
    const float vertices[] = {0, 0, 10, 0, 10, 10, 0, 10};
    const float uvs[] = {0, 0, 1, 0, 1, 1, 0, 1};
    const float indices[] = {0, 1, 2, 0, 2, 3, 0, 2, 9};
    mesh->setVertices(vertices, 8);
    mesh->setUVs(uvs, 8);
    mesh->setIndices(indices, 9);
    mesh->setWidth(1);
    mesh->setHeight(1);
    root->addChildAt(*mesh, -1);
    frame(*root);
    EXPECT_TRUE(pixelNear(screenPixel(2, 5), {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(screenPixel(8, 5), {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(screenPixel(12, 5), {0, 0, 0, 0}));
    root->removeChild(*mesh);

    // Repeat tiles a 2 x 1 texture across 6 pixels: blue, white, blue, white...
    Bitmap& tiles = square(*root, checker, 0, 20, 6, 1);
    tiles.textureRecord.bitmapWidth = tiles.textureRecord.textureWidth = tiles.textureRecord.sourceWidth = 2;
    tiles.fillMode = BitmapFillMode::Repeat;
    // Blend mode 1 adds: red over the white tile stays white, over the blue one is magenta.
    Bitmap& added = square(*root, red, 0, 20, 2, 1);
    added.blendMode = 1;
    frame(*root);
    EXPECT_TRUE(pixelNear(screenPixel(0, 20), {255, 0, 255, 255}));
    EXPECT_TRUE(pixelNear(screenPixel(1, 20), {255, 255, 255, 255}));
    EXPECT_TRUE(pixelNear(screenPixel(4, 20), {0, 0, 255, 255}));
    EXPECT_TRUE(pixelNear(screenPixel(5, 20), {255, 255, 255, 255}));
    EXPECT_TRUE(pixelNear(screenPixel(6, 20), {0, 0, 0, 0}));

    // Particles: one at the emitter, scaled to its start size.
    auto particles = std::make_unique<GravityParticleSystem>(tables);
    particles->setRandomSource([] { return 0.0; });
    particles->setBitmapData(red);
    TextureRecord& p = particles->textureRecord;
    p.bitmapWidth = p.bitmapHeight = p.textureWidth = p.textureHeight = p.sourceWidth = p.sourceHeight = 1;
    const float config[] = {0, 30, 1, 30, 3, 1, 10, 1000, 14, 4, 16, 4, 26, 1, 28, 1, 35, 1};
    particles->setConfig(std::size(config), config);
    root->addChildAt(*particles, -1);
    frame(*root);
    EXPECT_TRUE(pixelNear(screenPixel(30, 30), {255, 0, 0, 255}));
    // A one-texel frame turns about (0, 0): its four pixels start at the emitter.
    EXPECT_TRUE(pixelNear(screenPixel(33, 33), {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(screenPixel(29, 30), {0, 0, 0, 0}));
    EXPECT_TRUE(pixelNear(screenPixel(34, 30), {0, 0, 0, 0}));
    root->removeChild(*particles);
}

// A scene of every common kind at once, against a picture this renderer made and a
// reader checked by eye (tests/nr/expected/walk-scene.png). To remake it after a deliberate
// change: run this test, look at picture-failures/walk-scene.actual.png under the build
// tree, and copy it over the reference when it is right.
TEST_F(DisplayListWalkTest, ASceneOfEveryKindMatchesItsPicture)
{
    const std::int32_t red = solid(255, 0, 0, 255);
    const std::int32_t blue = solid(0, 0, 255, 255);
    DisplayObjectContainer& turned = group(*root);
    turned.setX(20);
    turned.setY(20);
    turned.setRotation(30);
    square(turned, red, -8, -8, 16, 16);
    DisplayObjectContainer& clipped = group(*root);
    clipped.scrollRect = {0, 0, 10, 10};
    square(clipped, blue, 0, 0, 20, 20).alpha = 0.5f;
    auto shape = std::make_unique<Graphics>(tables);
    shape->beginFill(0x00FF00, 1);
    shape->drawCircle(32, 32, 6);
    root->addChildAt(*shape, -1);
    frame(*root);
    platform::ScreenImage picture(40, 40);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            Pixel p = screenPixel(x, y);
            for (int k = 0; k < 4; ++k)
                picture.pixels()[static_cast<std::size_t>((y * 40 + x) * 4 + k)] = static_cast<std::uint8_t>(p[k]);
        }
    }
    const char* source = std::getenv("OSTREL_SOURCE_DIR");
    ostrel::test::expectPictureMatches(picture,
                                       std::string(source ? source : ".") + "/tests/nr/expected/walk-scene.png",
                                       "walk-scene");
    // Beside the picture, what it must show.
    EXPECT_TRUE(pixelNear(screenPixel(20, 20), {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(screenPixel(5, 5), {0, 0, 128, 128}, 2)) << "half blue, premultiplied";
    EXPECT_TRUE(pixelNear(screenPixel(32, 32), {0, 255, 0, 255}));
    EXPECT_TRUE(pixelNear(screenPixel(12, 2), {0, 0, 0, 0})) << "scrolled content is clipped";
    root->removeChild(*shape);
}

TEST_F(DisplayListWalkTest, NestedRectanglesBlendedContainersFilterChainsAndUnpreparedText)
{
    const std::int32_t white = solid(255, 255, 255, 255);
    // A rectangle inside a scissored one goes through the stencil: the inner box wins. The
    // test screen has no stencil buffer; a render buffer made active gets one.
    renderer->activeBuffer(renderBuffer(40, 40), 40, 40);
    DisplayObjectContainer& outer = group(*root);
    outer.maskRect = {0, 0, 20, 20};
    DisplayObjectContainer& inner = group(outer);
    inner.maskRect = {5, 5, 10, 30};
    square(inner, white, 0, 0, 40, 40);
    frame(*root);
    EXPECT_EQ(countOf(RenderCommand::ScissorOn), 1u);
    EXPECT_EQ(countOf(RenderCommand::PushMask), 1u);
    EXPECT_TRUE(pixelNear(screenPixel(7, 7), {255, 255, 255, 255}));
    EXPECT_TRUE(pixelNear(screenPixel(7, 22), {0, 0, 0, 0})) << "outside the outer box";
    EXPECT_TRUE(pixelNear(screenPixel(2, 7), {0, 0, 0, 0})) << "outside the inner box";
    root->removeChild(outer);

    // A container with children and blend mode 1 is drawn offscreen, then added.
    DisplayObjectContainer& added = group(*root);
    added.blendMode = 1;
    square(added, white, 0, 0, 10, 10).alpha = 0.5f;
    frame(*root);
    EXPECT_EQ(countOf(RenderCommand::ResizeBuffer), 1u);
    std::vector<std::vector<float>> words = dump();
    EXPECT_NE(std::find(words.begin(), words.end(), std::vector<float> {2, 1}), words.end()) << "setBlendMode(1)";
    EXPECT_TRUE(pixelNear(screenPixel(5, 5), {128, 128, 128, 128}, 2));
    root->removeChild(added);

    // A blur then a glow: two offscreen passes, the glow's red around the object.
    DisplayObjectContainer& filtered = group(*root);
    filtered.setX(12);
    filtered.setY(12);
    square(filtered, white, 0, 0, 8, 8);
    FilterData* blur = filter(2, "blur ", {2, 1, 0});
    FilterData* glow = filter(3, "dist angle color alpha blurX blurY strength inner knockout hideObject ",
                              {1, 0, 1, 0, 4, 1, 0, 0, 1, 1, 1, 1, 6, 1, 6, 1, 2, 1, 0, 1, 1, 1, 0});
    blur->setPadding(4, 4, 4, 4);
    glow->setPadding(6, 6, 6, 6);
    filtered.filters = {blur->id(), glow->id()};
    frame(*root);
    EXPECT_EQ(countOf(RenderCommand::DrawRenderBufferFiltered), 2u);
    EXPECT_GT(screenPixel(16, 16)[0], 200) << "the object";
    Pixel beside = screenPixel(22, 16);
    EXPECT_GT(beside[3], 20) << "blur and glow reach outside it";
    EXPECT_GT(beside[0], beside[2]) << "in the glow's red";
    EXPECT_LT(screenPixel(39, 39)[3], 8);
    root->removeChild(filtered);

    // A text field that never got a property is not prepared and draws nothing.
    auto field = std::make_unique<TextField>(tables);
    root->addChildAt(*field, -1);
    frame(*root);
    EXPECT_EQ(countOf(RenderCommand::DrawText), 0u);
    EXPECT_EQ(field->textDirty, -1);
    root->removeChild(*field);
}

// A 3 x 3 texture with a red frame and a white centre as a nine-slice grid: the frame stays
// one pixel wide at any size, the centre stretches.
TEST_F(DisplayListWalkTest, NineSliceKeepsItsFrame)
{
    std::vector<std::uint8_t> texels;
    for (int i = 0; i < 9; ++i) {
        bool centre = i == 4;
        texels.insert(texels.end(),
                      {255, static_cast<std::uint8_t>(centre ? 255 : 0), static_cast<std::uint8_t>(centre ? 255 : 0),
                       255});
    }
    const std::int32_t framed = bitmap(texels, 3, 3);
    Bitmap& nine = square(*root, framed, 0, 0, 9, 9);
    TextureRecord& r = nine.textureRecord;
    r.bitmapWidth = r.bitmapHeight = r.textureWidth = r.textureHeight = r.sourceWidth = r.sourceHeight = 3;
    nine.grid = {1, 1, 1, 1};
    nine.gridOn = true;
    nine.quadsStale = true;
    frame(*root);
    EXPECT_EQ(countOf(RenderCommand::DrawTexture), 1u) << "nine quads of one texture merge into one draw";
    for (auto [x, y] : {std::pair {0, 0}, {8, 8}, {4, 0}, {0, 4}, {8, 4}})
        EXPECT_TRUE(pixelNear(screenPixel(x, y), {255, 0, 0, 255})) << x << "," << y;
    for (auto [x, y] : {std::pair {1, 1}, {4, 4}, {7, 7}})
        EXPECT_TRUE(pixelNear(screenPixel(x, y), {255, 255, 255, 255})) << x << "," << y;
    EXPECT_TRUE(pixelNear(screenPixel(9, 4), {0, 0, 0, 0}));
}

TEST_F(DisplayListWalkTest, TwentyThousandQuadsStayClippedPastTheEarlyExecution)
{
    const std::int32_t red = solid(255, 0, 0, 255);
    DisplayObjectContainer& clipped = group(*root);
    clipped.scrollRect = {0, 0, 20, 20};
    auto batch = std::make_unique<BitmapNode>(tables);
    batch->resetQuads(red);
    for (int i = 0; i < 20000; ++i) {
        const float quad[10] = {0, 0, 1, 1, static_cast<float>(i % 40), static_cast<float>(i / 500 % 40), 1, 1, 1, 1};
        batch->appendQuad(quad);
    }
    clipped.addChildAt(*batch, -1);
    // A node released by script meanwhile waits for the frame's end.
    const std::int32_t releasedId = tables.nodes.make<DisplayObjectContainer>(tables)->id();
    list->releaseQueue().addNode(releasedId);
    frame(*root);
    EXPECT_TRUE(pixelNear(screenPixel(5, 5), {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(screenPixel(19, 19), {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(screenPixel(25, 5), {0, 0, 0, 0})) << "clipped after the early execution too";
    EXPECT_TRUE(pixelNear(screenPixel(5, 25), {0, 0, 0, 0}));
    EXPECT_EQ(tables.node(releasedId), nullptr) << "freed once the frame ended";
    clipped.removeChild(*batch);
}

TEST_F(DisplayListWalkTest, ADeepChainStopsWithOneWarning)
{
    LogCapture log;
    DisplayObjectContainer* parent = root.get();
    for (int i = 0; i < 1500; ++i)
        parent = &group(*parent);
    square(*parent, solid(255, 0, 0, 255), 0, 0, 4, 4);
    frame(*root);
    frame(*root);
    std::size_t warnings = std::count_if(log.lines().begin(), log.lines().end(), [](const std::string& line) {
        return line.find("deeper than 1024 levels") != std::string::npos;
    });
    EXPECT_EQ(warnings, 1u);
    EXPECT_TRUE(pixelNear(screenPixel(1, 1), {0, 0, 0, 0}));
}

// A mask that contains the node it masks (the root being drawn, the container handed to the
// walk, any ancestor) would draw the node again inside itself until the depth limit, every
// frame: the node is drawn without it, with one warning however many frames pass.
TEST_F(DisplayListWalkTest, AMaskThatContainsItsNodeIsSkippedWithOneWarning)
{
    const std::int32_t red = solid(255, 0, 0, 255);
    enum Mask { TheRoot, TheParent, TheGrandparent };
    for (Mask which : {TheRoot, TheParent, TheGrandparent}) {
        LogCapture log;
        DisplayObjectContainer& outer = group(*root);
        DisplayObjectContainer& inner = group(outer);
        Bitmap& node = square(inner, red, 0, 0, 10, 10);
        DisplayObjectContainer& mask = which == TheRoot ? *root : which == TheParent ? inner : outer;
        mask.onAddedToStage();
        node.setMask(&mask);
        // A mask serving as one is skipped among its siblings: the walk starts at it here.
        frame(mask);
        frame(mask);
        auto lines = [&log](const char* text) {
            return std::count_if(log.lines().begin(), log.lines().end(),
                                 [text](const std::string& line) { return line.find(text) != std::string::npos; });
        };
        EXPECT_EQ(lines("contains the node"), 1) << which;
        EXPECT_EQ(lines("deeper than"), 0) << which;
        EXPECT_EQ(countOf(RenderCommand::ResizeBuffer), 0u) << which << ": no offscreen target";
        EXPECT_TRUE(pixelNear(screenPixel(2, 2), {255, 0, 0, 255})) << which;
        node.setMask(nullptr);
        root->removeChild(outer);
    }
}

// A repeat fill of more tiles than are drawn warns once, not every frame.
TEST_F(DisplayListWalkTest, TooManyRepeatedTilesWarnOnce)
{
    LogCapture log;
    Bitmap& tiles = square(*root, solid(255, 0, 0, 255), 0, 0, 1000, 1000);
    tiles.fillMode = BitmapFillMode::Repeat;
    for (int i = 0; i < 3; ++i)
        frame(*root);
    EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                            [](const std::string& line) { return line.find("repeated tiles") != std::string::npos; }),
              1);
}

// Filter padding far past the target size limit used to move the content off its target
// (the node vanished) at the cost of the largest targets: the padding is cut to what one
// screen around the content and the limit leave, and the node is drawn.
TEST_F(DisplayListWalkTest, HugeFilterPaddingKeepsTheNodeOnABoundedTarget)
{
    struct Case {
        float padding;
        float side;
    };
    const std::vector<double> identity {20, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    for (Case c : {Case {1e6f, 1e6f}, Case {30, 8}, Case {1e6f, 9000}}) {
        DisplayObjectContainer& filtered = group(*root);
        filtered.setX(5);
        filtered.setY(5);
        square(filtered, solid(255, 0, 0, 255), 0, 0, c.side, 10);
        FilterData* first = filter(1, "matrix ", identity);
        FilterData* second = filter(1, "matrix ", identity);
        first->setPadding(c.padding, c.padding, c.padding, c.padding);
        filtered.filters = {first->id(), second->id()};
        frame(*root);
        EXPECT_TRUE(pixelNear(screenPixel(8, 8), {255, 0, 0, 255})) << c.padding << " " << c.side;
        const float screen = 40;
        const float widest = std::min(c.side + 2 * std::min(c.padding, screen), 8192.0f);
        for (const std::vector<float>& command : dump()) {
            if (command[0] != static_cast<float>(RenderCommand::ResizeBuffer))
                continue;
            EXPECT_LE(command[2], std::ceil(widest)) << c.padding << " " << c.side;
            EXPECT_LE(command[3], 10 + 2 * std::min(c.padding, screen)) << c.padding << " " << c.side;
        }
        root->removeChild(filtered);
    }
}

} // namespace
