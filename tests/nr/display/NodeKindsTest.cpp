/*
 * Checks how bitmaps, meshes, bitmap nodes and armatures turn a texture record and a live bitmap
 * data into sizes, bounds and quads. A test builds a Scene, creates nodes on its tables, links
 * them to a bitmap data by id and compares the results with values worked out by hand. Nodes look
 * the id up through the shared tables, so an id without an entry leaves them with no texture. Some
 * results are cached behind flags such as quadsStale and remeasure, hence the order of change,
 * rebuild or measure, then compare.
 */
#include "runtime/nr/display/ArmatureDisplay.h"
#include "runtime/nr/display/Bitmap.h"
#include "runtime/nr/display/BitmapNode.h"
#include "runtime/nr/display/DisplayList.h"
#include "runtime/nr/display/FilterData.h"
#include "runtime/nr/display/Mesh.h"
#include "runtime/nr/display/SceneTables.h"

#include <gtest/gtest.h>

using namespace ostrel::nr;

namespace {

// Member order matters: the list is built on the tables and the data comes from the list, so
// destruction releases the data first and the tables last.
struct Scene {
    SceneTables tables;
    DisplayList list {tables};
    // The script object's reference to a bitmap data the tests draw from.
    BitmapDataRef data = list.createBitmapData();
    std::int32_t dataId() const { return data.entry()->id(); }
};

// Fields without a parameter, such as offsetX and offsetY, keep their defaults; the mesh test sets
// those itself.
TextureRecord record(float x, float y, float w, float h, float textureW, float textureH, float sourceW, float sourceH)
{
    TextureRecord r;
    r.bitmapX = x;
    r.bitmapY = y;
    r.bitmapWidth = w;
    r.bitmapHeight = h;
    r.textureWidth = textureW;
    r.textureHeight = textureH;
    r.sourceWidth = sourceW;
    r.sourceHeight = sourceH;
    return r;
}

} // namespace

TEST(DisplayBitmapTest, NineSliceGridAgainstHandComputedQuads)
{
    Scene scene;
    Bitmap bitmap(scene.tables);
    bitmap.setTexture(scene.dataId());
    bitmap.textureRecord = record(10, 20, 30, 30, 30, 30, 100, 100);
    // The grid starts 10 pixels in and is 10 wide and high, so the 30 pixel texture keeps 30 - 10
    // - 10 = 10 pixels for the right and bottom borders.
    bitmap.grid = {10, 10, 10, 10};
    bitmap.gridOn = true;
    bitmap.setWidth(60);
    bitmap.setHeight(90);
    EXPECT_TRUE(bitmap.quadsStale);
    bitmap.buildNineSliceQuads();
    EXPECT_FALSE(bitmap.quadsStale);
    // A quad is source rectangle, destination rectangle, source size. Borders keep their 10
    // pixels, so the middle column is 60 - 20 = 40 wide and the middle row 90 - 20 = 70 high.
    const std::vector<NineSliceQuad> expected = {
        {10, 20, 10, 10, 0, 0, 10, 10, 100, 100},   {20, 20, 10, 10, 10, 0, 40, 10, 100, 100},
        {30, 20, 10, 10, 50, 0, 10, 10, 100, 100},  {10, 30, 10, 10, 0, 10, 10, 70, 100, 100},
        {20, 30, 10, 10, 10, 10, 40, 70, 100, 100}, {30, 30, 10, 10, 50, 10, 10, 70, 100, 100},
        {10, 40, 10, 10, 0, 80, 10, 10, 100, 100},  {20, 40, 10, 10, 10, 80, 40, 10, 100, 100},
        {30, 40, 10, 10, 50, 80, 10, 10, 100, 100},
    };
    EXPECT_EQ(bitmap.quads(), expected);
    EXPECT_EQ(bitmap.quadCount(), 9);

    // Narrower than the fixed borders: one stretched quad of the whole source.
    bitmap.setWidth(15);
    // The two borders need 20 pixels and the width is 15, so slicing is given up for both axes.
    bitmap.buildNineSliceQuads();
    EXPECT_EQ(bitmap.quads(), (std::vector<NineSliceQuad> {{10, 20, 30, 30, 0, 0, 15, 90, 100, 100}}));

    // A grid touching the top-left corner leaves out the first row and column.
    bitmap.setWidth(60);
    bitmap.grid = {0, 0, 20, 20};
    // Left and top borders are now 0 and the right and bottom ones 30 - 20 = 10, so the stretched
    // cell is 60 - 10 = 50 by 90 - 10 = 80.
    bitmap.buildNineSliceQuads();
    ASSERT_EQ(bitmap.quadCount(), 4);
    EXPECT_EQ(bitmap.quads()[0], (NineSliceQuad {10, 20, 20, 20, 0, 0, 50, 80, 100, 100}));
    EXPECT_EQ(bitmap.quads()[3], (NineSliceQuad {30, 40, 10, 10, 50, 80, 10, 10, 100, 100}));
}

TEST(DisplayBitmapTest, SizeFollowsTheTextureRecordWhileTheTextureLives)
{
    Scene scene;
    Bitmap bitmap(scene.tables);
    EXPECT_EQ(bitmap.getWidth(), 0) << "no texture, width -1";
    EXPECT_EQ(bitmap.getHeight(), 0);
    bitmap.setWidth(5);
    EXPECT_EQ(bitmap.getWidth(), 5);
    // Back to -1, the automatic size; the explicit 5 would otherwise win over the texture record.
    bitmap.setWidth(-1);
    bitmap.textureRecord = record(0, 0, 8, 8, 32, 16, 32, 16);
    bitmap.setTexture(scene.dataId());
    EXPECT_EQ(bitmap.getWidth(), 32);
    EXPECT_EQ(bitmap.getHeight(), 16);
    EXPECT_EQ(bitmap.getBounds(false), (Rect {0, 0, 32, 16}));
    // An id the list doesn't know drops the old texture, and the automatic width falls back to 0
    // although the record still says 32.
    bitmap.setTexture(12345);
    EXPECT_FALSE(bitmap.texture());
    EXPECT_EQ(bitmap.getWidth(), 0);
}

TEST(DisplayBitmapTest, BitmapDataUsersDisposalAndHandles)
{
    Scene scene;
    DisplayObjectContainer stage(scene.tables);
    // Puts the container on the stage by hand. Users are nodes on the stage, so hidden, which has
    // no parent, holds a reference but isn't listed.
    stage.onAddedToStage();
    Bitmap shown(scene.tables);
    Bitmap hidden(scene.tables);
    shown.setTexture(scene.dataId());
    hidden.setTexture(scene.dataId());
    stage.addChildAt(shown, 0);
    BitmapDataEntry* entry = scene.data.entry();
    EXPECT_EQ(entry->users(), (std::vector<std::int32_t> {shown.id()}));
    EXPECT_EQ(scene.data.handle()->count(), 4) << "entry, script object and two bitmaps";

    // A second texture moves the registration.
    BitmapDataRef other = scene.list.createBitmapData();
    shown.setTexture(other.entry()->id());
    EXPECT_TRUE(entry->users().empty());
    EXPECT_EQ(other.entry()->users(), (std::vector<std::int32_t> {shown.id()}));
    stage.removeChild(shown);
    EXPECT_TRUE(other.entry()->users().empty());
    stage.addChildAt(shown, 0);
    shown.setTexture(scene.dataId());

    entry->setSource(0, 7);
    // Kind 3 sets the alpha mask id and leaves the source kind and id from the call before it.
    entry->setSource(3, 2);
    EXPECT_EQ(entry->sourceKind(), 0);
    EXPECT_EQ(entry->sourceId(), 7);
    EXPECT_EQ(entry->alphaMaskId(), 2);
    // Kind -1 clears the source: the id becomes -1 too, not the 0 passed in.
    entry->setSource(-1, 0);
    EXPECT_EQ(entry->sourceKind(), -1);
    EXPECT_EQ(entry->sourceId(), -1);
    const std::uint8_t bytes[3] = {1, 2, 3};
    entry->setCompressedData(bytes, 3, 4, 4, 0, 0x8C00);
    EXPECT_EQ(entry->sourceKind(), 2);
    EXPECT_EQ(entry->compressedData()->bytes.size(), 3u);

    // Cleared so that the flags seen after dispose() can only come from it.
    shown.dirty = stage.dirty = false;
    // Copied first, because dispose() ends the entry dataId() reads the id from, and the id is
    // needed again below.
    std::int32_t id = scene.dataId();
    scene.list.dispose(id);
    EXPECT_EQ(scene.list.bitmapData(id), nullptr);
    EXPECT_TRUE(shown.dirty) << "a node that showed it redraws";
    EXPECT_TRUE(stage.dirty);
    EXPECT_FALSE(scene.data.live());
    EXPECT_FALSE(shown.texture().live());
    EXPECT_EQ(shown.getWidth(), 0);
    EXPECT_EQ(scene.data.handle()->count(), 3) << "the entry's own reference went with it";
    // The id has no entry any more; disposing of it again and adding a user to it must simply
    // return.
    scene.list.dispose(id);
    scene.list.addUser(id, 1);
}

TEST(DisplayBitmapTest, FilterPaddingWidensBoundsAndChildrenUnite)
{
    Scene scene;
    FilterData blur(scene.tables.filters);
    // The order is top, bottom, left, right: a 10 by 10 bitmap grows to 10 + 4 + 5 = 19 by 10 + 2
    // + 3 = 15 and starts at (-4, -2).
    blur.setPadding(2, 3, 4, 5);
    EXPECT_TRUE(blur.hasPadding());
    Bitmap bitmap(scene.tables);
    bitmap.setWidth(10);
    bitmap.setHeight(10);
    // Filter id 0 names no filter here and adds no padding.
    bitmap.filters = {0, blur.id()};
    EXPECT_EQ(bitmap.getBounds(false), (Rect {-4, -2, 19, 15}));

    DisplayObjectContainer group(scene.tables);
    Bitmap second(scene.tables);
    second.setWidth(4);
    second.setHeight(4);
    second.setX(20);
    // The anchor offset is subtracted from the position, so the left edge is at 20 - 2 = 18 and
    // the right edge at 22, which makes the union 22 + 4 = 26 wide.
    second.anchorOffsetX = 2;
    group.addChildAt(bitmap, -1);
    group.addChildAt(second, -1);
    // (-4, -2, 19, 15) and (18, 0, 4, 4).
    EXPECT_EQ(group.getBounds(false), (Rect {-4, -2, 26, 15}));
    DisplayObjectContainer empty(scene.tables);
    EXPECT_EQ(empty.getBounds(true), (Rect {}));
}

TEST(DisplayMeshTest, SizeQuadAndArmatureMeasurement)
{
    Scene scene;
    ArmatureDisplay armature(scene.tables);
    Mesh mesh(scene.tables);
    Bitmap bitmap(scene.tables);
    // Has no texture and so no size. If it counted, its origin at (0, 0) would pull the left edge
    // of the armature's content from 5 to 0.
    Bitmap textureless(scene.tables);
    armature.addChildAt(bitmap, -1);
    armature.addChildAt(mesh, -1);
    armature.addChildAt(textureless, -1);

    mesh.textureRecord = record(4, 6, 20, 10, 40, 20, 64, 64);
    mesh.textureRecord.offsetX = 2;
    mesh.textureRecord.offsetY = 1;
    EXPECT_EQ(mesh.getWidth(), 0);
    mesh.setTexture(scene.dataId());
    EXPECT_EQ(mesh.getWidth(), 20) << "width -1 with a live texture reports bitmapWidth";
    EXPECT_EQ(mesh.getHeight(), 10);
    // Three x, y pairs; the count passed below is of floats, not of points.
    const float vertices[] = {-10, -10, 10, 0, 0, 20};
    mesh.setVertices(vertices, 6);
    mesh.setX(100);
    bitmap.textureRecord = record(0, 0, 30, 20, 30, 20, 30, 20);
    bitmap.setTexture(scene.dataId());
    bitmap.setX(5);
    bitmap.setY(5);

    armature.remeasure = true;
    Rect content;
    armature.measureContentBounds(content);
    // Bitmap (5, 5, 30, 20) and mesh box (-10, -10, 20, 30) moved to x 100.
    EXPECT_EQ(content, (Rect {5, -10, 105, 35}));
    EXPECT_FALSE(armature.remeasure);
    // Moving a bitmap doesn't raise remeasure, so the next measurement answers from the cache.
    bitmap.setX(0);
    armature.measureContentBounds(content);
    EXPECT_EQ(content.x, 5) << "cached until a mesh asks for a new measurement";
    // The matrix puts the mesh box at 40 to 60 across. The new measurement also picks up the
    // bitmap's move to x 0, giving a width of 60.
    mesh.setMatrix(1, 0, 0, 1, 50, 0);
    EXPECT_TRUE(armature.remeasure);
    armature.measureContentBounds(content);
    EXPECT_EQ(content, (Rect {0, -10, 60, 35}));

    DisplayObjectContainer plain(scene.tables);
    // Adding the mesh to another container takes it out of the armature, so its later changes no
    // longer concern the armature.
    plain.addChildAt(mesh, 0);
    armature.remeasure = false;
    mesh.setMatrix(1, 0, 0, 1, 0, 0);
    EXPECT_FALSE(armature.remeasure) << "only the armature that holds the mesh re-measures";

    mesh.setWidth(40);
    mesh.setHeight(20);
    mesh.rebuildQuad();
    ASSERT_EQ(mesh.quads().size(), 1u);
    // The destination is the record's 20 by 10 bitmap size at its offset (2, 1), while the mesh's
    // own size of 40 by 20 equals the record's texture size.
    EXPECT_EQ(mesh.quads()[0], (QuadEntry {scene.dataId(), 4, 6, 20, 10, 2, 1, 20, 10, 64, 64}));
    EXPECT_FALSE(mesh.meshChanged);
    mesh.setTexture(0);
    mesh.rebuildQuad();
    EXPECT_TRUE(mesh.quads().empty());
}

TEST(DisplayBitmapNodeTest, QuadsNeedALiveTextureAndBoundsUseTheLastQuad)
{
    Scene scene;
    BitmapNode node(scene.tables);
    node.setWidth(50);
    node.setHeight(60);
    node.resetQuads(scene.dataId());
    for (int i = 0; i < 3; ++i) {
        // Same layout as a NineSliceQuad; the destination moves by (10, 20) a step and ends at
        // (20, 40).
        const float quad[10] = {0, 0, 8, 8, float(i * 10), float(i * 20), 8, 8, 64, 64};
        node.appendQuad(quad);
    }
    ASSERT_EQ(node.quads().size(), 3u);
    for (const QuadEntry& quad : node.quads())
        EXPECT_EQ(quad.bitmapDataId, scene.dataId());
    // The position comes from the last quad, the size from setWidth() and setHeight(), not from
    // the quad's 8 by 8.
    EXPECT_EQ(node.getBounds(false), (Rect {20, 40, 50, 60}));

    // No entry has this id, so the old quads go, the appended one is dropped and the bounds return
    // to the origin.
    node.resetQuads(999);
    const float quad[10] = {0, 0, 8, 8, 1, 1, 8, 8, 64, 64};
    node.appendQuad(quad);
    EXPECT_TRUE(node.quads().empty());
    EXPECT_EQ(node.getBounds(false), (Rect {0, 0, 50, 60}));
}
