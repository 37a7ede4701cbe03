// The words a frame records, read back without GL: the frame's opening words,
// draw merging, upload segments, the index source of mesh frames and growth.

#include "runtime/core/Log.h"
#include "runtime/nr/display/DisplayList.h"
#include "runtime/nr/display/SceneTables.h"
#include "runtime/nr/render/DisplayListRenderer.h"
#include "tests/graphics/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace ostrel;
using namespace ostrel::nr;

namespace {

class RenderCommandListTest : public ::testing::Test {
protected:
    // The words from 1 to the end, as the executor would walk them.
    std::vector<std::int32_t> dump()
    {
        // Word 0 is read as the exclusive end of the list, so seal has to come before the loop.
        // Call this after endFrame, when the frame's words are complete.
        RenderCommandList& list = renderer.commands();
        list.seal();
        std::vector<std::int32_t> words;
        for (std::int32_t k = 1; k < list.intAt(0); ++k)
            words.push_back(list.intAt(k));
        return words;
    }
    // Returns a reference to an array of four, in the order top left, top right, bottom right,
    // bottom left. The array is static and the next call overwrites it, so hand it to addQuad
    // before asking for another.
    static RenderVertex (&quad(float x))[4]
    {
        static RenderVertex corners[4];
        corners[0] = {x, 0, 0, 0, 0xFFFFFFFF};
        corners[1] = {x + 1, 0, 1, 0, 0xFFFFFFFF};
        corners[2] = {x + 1, 1, 1, 1, 0xFFFFFFFF};
        corners[3] = {x, 1, 0, 1, 0xFFFFFFFF};
        return corners;
    }

    SceneTables tables;
    DisplayList list {tables};
    DisplayListRenderer renderer {list};
};

} // namespace

TEST_F(RenderCommandListTest, AnEmptyFrameUploadsNothingAndClears)
{
    renderer.beginFrame();
    renderer.clear();
    renderer.endFrame();
    // 25 carries the index source, 0 for a frame without meshes. 14 and 26 carry the vertex and
    // index ranges, start included and end excluded; both start at 1, so 1 to 1 is empty. The last
    // three words come from clear.
    EXPECT_EQ(dump(), (std::vector<std::int32_t> {25, 0, 14, 1, 1, 26, 1, 1, 0, 1, 1}));
}

TEST_F(RenderCommandListTest, SameTextureDrawsMergeUntilAnotherCommandComesBetween)
{
    renderer.beginFrame();
    ASSERT_TRUE(renderer.addQuad(quad(0)));
    renderer.commands().drawTexture(7, 0, 2);
    ASSERT_TRUE(renderer.addQuad(quad(1)));
    renderer.commands().drawTexture(7, 0, 2);
    ASSERT_TRUE(renderer.addQuad(quad(2)));
    renderer.commands().drawTexture(8, 0, 2);
    renderer.commands().setBlendMode(1);
    ASSERT_TRUE(renderer.addQuad(quad(3)));
    renderer.commands().drawTexture(8, 0, 2);
    renderer.endFrame();
    // A draw is 1, texture, triangle count, 0. The two draws of texture 7 become one with 2 + 2 =
    // 4 triangles. The two draws of texture 8 stay apart, because the blend mode words 2, 1 lie
    // between them.
    EXPECT_EQ(dump(), (std::vector<std::int32_t> {25, 0, 14, 1, 81, 26, 1, 25, // 4 quads: 80 floats, 24 indices
                                                  1,  7, 4,  0, 1,  8,  2, 0,  2, 1, 1, 8, 2, 0}));
    // Each quad's indices count from its segment's first vertex.
    const std::uint16_t* indices = renderer.indices();
    // The fourth quad's six indices start at 1 + 3 * 6 = 19, and its first vertex is 3 * 4 = 12.
    EXPECT_EQ(std::vector<std::uint16_t>(indices + 19, indices + 25),
              (std::vector<std::uint16_t> {12, 13, 14, 12, 14, 15}));
}

TEST_F(RenderCommandListTest, TheQuadAfterAFullSegmentOpensTheNextUploadPair)
{
    renderer.beginFrame();
    for (int k = 0; k < DisplayListRenderer::kQuadsPerSegment; ++k) {
        ASSERT_TRUE(renderer.addQuad(quad(0)));
        renderer.commands().drawTexture(3, 0, 2);
    }
    ASSERT_TRUE(renderer.addQuad(quad(0)));
    renderer.commands().drawTexture(3, 0, 2);
    renderer.endFrame();
    std::int32_t floats = 4096 * 20;
    std::int32_t indices = 4096 * 6;
    // A full segment holds 81920 floats and 24576 indices, and its merged draw has 4096 * 2 = 8192
    // triangles. The second pair starts where the first ends and covers one quad: 20 floats, 6
    // indices.
    EXPECT_EQ(
        dump(),
        (std::vector<std::int32_t> {25,   0, 14, 1,          1 + floats,      26, 1,           1 + indices,     1, 3,
                                    8192, 0, 14, 1 + floats, 1 + floats + 20, 26, 1 + indices, 1 + indices + 6, 1, 3,
                                    2,    0}))
        << "one merged draw per segment: the pair comes between them";
    const std::uint16_t* written = renderer.indices() + 1 + indices;
    EXPECT_EQ(std::vector<std::uint16_t>(written, written + 6), (std::vector<std::uint16_t> {0, 1, 2, 0, 2, 3}));
}

TEST_F(RenderCommandListTest, AMeshFrameUploadsItsIndicesAndTheNextFrameDoesNot)
{
    const RenderVertex vertices[3] = {{0, 0, 0, 0, 0}, {1, 0, 1, 0, 0}, {0, 1, 0, 1, 0}};
    const std::uint16_t meshIndices[3] = {2, 1, 0};
    renderer.beginFrame();
    ASSERT_TRUE(renderer.addQuad(quad(0)));
    renderer.commands().drawTexture(4, 0, 2);
    ASSERT_TRUE(renderer.addMesh(vertices, 3, meshIndices, 3));
    renderer.commands().drawTexture(4, 0, 1);
    renderer.endFrame();
    // The ranges cover (4 + 3) vertices * 5 floats = 35 and 6 + 3 = 9 indices. Quad and mesh share
    // a texture, so they merge into one draw of 2 + 1 = 3 triangles. The mesh turns the word after
    // 25 to 1 for this frame.
    EXPECT_EQ(dump(), (std::vector<std::int32_t> {25, 1, 14, 1, 36, 26, 1, 10, 1, 4, 3, 0}));
    const std::uint16_t* written = renderer.indices() + 7;
    EXPECT_EQ(std::vector<std::uint16_t>(written, written + 3), (std::vector<std::uint16_t> {6, 5, 4}))
        << "mesh indices follow the quad's four vertices";

    renderer.beginFrame();
    ASSERT_TRUE(renderer.addQuad(quad(0)));
    renderer.commands().drawTexture(4, 0, 2);
    renderer.endFrame();
    EXPECT_EQ(dump(), (std::vector<std::int32_t> {25, 0, 14, 1, 21, 26, 1, 7, 1, 4, 2, 0}));
}

TEST_F(RenderCommandListTest, TheListGrowsByHalvesAndPastItsLimitByWhatItNeeds)
{
    // The resize message needs the Debug level. The level is set to Warning again before the
    // growth assertions, so a fatal failure there cannot leave Debug on for later tests.
    setLogLevel(static_cast<std::int32_t>(LogLevel::Debug));
    LogCapture log;
    RenderCommandList& list = renderer.commands();
    renderer.beginFrame();
    EXPECT_EQ(list.capacity(), 2000);
    // Ten spare words are kept behind the write index, so passing 1990 must already have grown the
    // list from 2000 by half, to 3000.
    while (list.writeIndex() <= 1990)
        list.stencilOn();
    EXPECT_EQ(list.capacity(), 3000);
    EXPECT_TRUE(log.contains("resize cmd buffer: 2000 -> 3000"));

    // (capacity, write index) after each growth.
    std::vector<std::pair<std::int32_t, std::int32_t>> growths;
    while (list.writeIndex() < 800000 + 100) {
        std::int32_t before = list.capacity();
        list.scissorOn(1, 2, 3, 4);
        if (list.capacity() != before)
            growths.emplace_back(list.capacity(), list.writeIndex());
    }
    setLogLevel(static_cast<std::int32_t>(LogLevel::Warning));
    ASSERT_GE(growths.size(), 3u);
    EXPECT_EQ(growths[0].first, 4500);
    // Growth by half goes 4500, 6750, 10125 and so on to about 584000. Half more would be about
    // 876000, so that step is cut to the limit of 800000.
    auto limit = std::find_if(growths.begin(), growths.end(), [](auto& g) { return g.first >= 800000; });
    ASSERT_NE(limit, growths.end());
    EXPECT_EQ(limit->first, 800000);
    ASSERT_NE(limit + 1, growths.end());
    for (auto g = limit + 1; g != growths.end(); ++g)
        EXPECT_EQ(g->first, g->second + 10) << "past the limit only the spare words are added";
    EXPECT_FALSE(list.failed());
    // scissorOn ends with its four arguments as floats, so the word two before the write index is
    // the third one, 3.
    EXPECT_EQ(list.floatAt(list.writeIndex() - 2), 3.0f) << "the words survive every move";
}

TEST(VertexColourTest, TintIsPremultipliedByTheRoundedAlpha)
{
    // The tint and the word both keep red in the low byte; the word adds alpha on top. For
    // 0xFF0000 at 0.5 the alpha is 128 and blue becomes 255 * 128 / 255 = 128, hence 0x80800000.
    // An alpha of 2 is held to 1, and an alpha of 0 clears the colour as well.
    struct Row {
        std::uint32_t tint;
        float alpha;
        std::uint32_t word;
    } rows[] = {
        {0xFFFFFF, 1.0f, 0xFFFFFFFF}, {0x0000FF, 1.0f, 0xFF0000FF}, // red is the low byte
        {0xFF0000, 0.5f, 0x80800000},                               // blue at round(127.5) = 128
        {0xFFFFFF, 0.0f, 0x00000000}, {0x123456, 2.0f, 0xFF123456},
    };
    for (const Row& row : rows)
        EXPECT_EQ(vertexColour(row.tint, row.alpha), row.word) << std::hex << row.tint << " " << row.alpha;
}
