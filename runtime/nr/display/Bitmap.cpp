/*
 * Shows one texture region and keeps the node's entry in the texture's user list in step with its
 * stage membership. A texture set while off stage is only referenced; the user entry is made when
 * the node joins the stage and withdrawn when it leaves or is destroyed. Changing texture or size
 * just sets quadsStale, and the nine-slice pieces stay as they were until buildNineSliceQuads runs
 * and clears the flag.
 */
#include "runtime/nr/display/Bitmap.h"

#include "runtime/nr/display/DisplayList.h"
#include "runtime/nr/display/SceneTables.h"

namespace ostrel::nr {

Bitmap::Bitmap(SceneTables& tables)
    : DisplayObject(tables, NodeKind::Bitmap)
{
    // -1 means no size was set, so the texture's own size applies; 0 is a real, explicit size.
    explicitWidth = -1;
    explicitHeight = -1;
}

// The virtual call resolves to this class's override here; by the time the base destructor runs,
// m_texture is gone and the entry could no longer be found.
Bitmap::~Bitmap()
{
    // Leave the user list of the bitmap data while this node still knows it.
    if (onStage())
        onRemovedFromStage();
}

void Bitmap::setTexture(std::int32_t bitmapDataId)
{
    // Null once the entry is disposed, so setting the same id again then takes a fresh handle
    // instead of returning early.
    BitmapDataEntry* current = m_texture.entry();
    if (current && current->id() == bitmapDataId) {
        markDirty(true);
        quadsStale = true;
        return;
    }
    DisplayList* list = tables().displayList;
    BitmapDataRef next = list ? list->getHandle(bitmapDataId) : BitmapDataRef();
    if (onStage() && list) {
        if (current)
            list->removeUser(current->id(), id());
        if (BitmapDataEntry* entry = next.entry())
            list->addUser(entry->id(), id());
    }
    m_texture = std::move(next);
    markDirty(true);
    quadsStale = true;
}

void Bitmap::setWidth(float width)
{
    DisplayObject::setWidth(width);
    quadsStale = true;
}

void Bitmap::setHeight(float height)
{
    DisplayObject::setHeight(height);
    quadsStale = true;
}

float Bitmap::getWidth() const
{
    if (m_texture.live())
        return explicitWidth == -1 ? textureRecord.textureWidth : explicitWidth;
    return explicitWidth == -1 ? 0 : explicitWidth;
}

float Bitmap::getHeight() const
{
    if (m_texture.live())
        return explicitHeight == -1 ? textureRecord.textureHeight : explicitHeight;
    return explicitHeight == -1 ? 0 : explicitHeight;
}

// addUser does not look for duplicates, so each registration here must be matched by one removal.
void Bitmap::onAddedToStage()
{
    DisplayObject::onAddedToStage();
    DisplayList* list = tables().displayList;
    if (BitmapDataEntry* entry = m_texture.entry(); entry && list)
        list->addUser(entry->id(), id());
}

void Bitmap::onRemovedFromStage()
{
    DisplayObject::onRemovedFromStage();
    DisplayList* list = tables().displayList;
    if (BitmapDataEntry* entry = m_texture.entry(); entry && list)
        list->removeUser(entry->id(), id());
}

void Bitmap::measureContentBounds(Rect& rect)
{
    rect = {0, 0, getWidth(), getHeight()};
}

void Bitmap::buildNineSliceQuads()
{
    m_quads.clear();
    quadsStale = false;
    const TextureRecord& r = textureRecord;
    const float sx = r.bitmapX, sy = r.bitmapY, sw = r.bitmapWidth, sh = r.bitmapHeight;
    const float ox = r.offsetX, oy = r.offsetY;
    const float srcW = r.sourceWidth, srcH = r.sourceHeight;

    // The margin between texture size and bitmap region is not stretched: with textureWidth 40,
    // bitmapWidth 30 and a node width of 100, W is 90.
    const float W = getWidth() - (r.textureWidth - sw);
    const float H = getHeight() - (r.textureHeight - sh);
    const float left = grid.x - ox;
    const float top = grid.y - oy;
    float sl = left;
    float st = top;
    float gw = grid.width;
    float gh = grid.height;
    // A zero-width grid still needs a source column to stretch. With sw 30 and left 30, sl becomes
    // 29 and right 0, so the middle column samples the last pixel.
    if (gw == 0) {
        gw = 1;
        if (left >= sw)
            sl = left - 1;
    }
    if (gh == 0) {
        gh = 1;
        if (top >= sh)
            st = top - 1;
    }
    const float right = sw - sl - gw;
    const float bottom = sh - st - gh;

    // Too small for the fixed borders, so the whole region is squeezed into a single quad.
    if (W < sl + right || H < st + bottom) {
        m_quads.push_back({sx, sy, sw, sh, ox, oy, W, H, srcW, srcH});
        return;
    }
    // Only the middle takes up the extra size: for sw 30, grid x 10 and width 10, no offset and W
    // 100, the target columns start at 0, 10 and 90 with widths 10, 80 and 10.
    const float cw = W - left - right;
    const float ch = H - top - bottom;
    const float columnSourceX[3] = {sx, sx + sl, sx + sl + gw};
    const float columnTargetX[3] = {ox, ox + left, ox + W - right};
    const float columnSourceWidth[3] = {sl, gw, right};
    const float columnTargetWidth[3] = {left, cw, right};
    // Empty source columns and rows give no quad, so there can be fewer than nine.
    const bool columnOn[3] = {sl > 0, gw > 0, right > 0};
    const float rowSourceY[3] = {sy, sy + st, sy + st + gh};
    const float rowTargetY[3] = {oy, oy + top, oy + H - bottom};
    const float rowSourceHeight[3] = {st, gh, bottom};
    const float rowTargetHeight[3] = {top, ch, bottom};
    const bool rowOn[3] = {st > 0, gh > 0, bottom > 0};
    for (int row = 0; row < 3; ++row) {
        if (!rowOn[row])
            continue;
        for (int column = 0; column < 3; ++column) {
            if (!columnOn[column])
                continue;
            m_quads.push_back({columnSourceX[column], rowSourceY[row], columnSourceWidth[column], rowSourceHeight[row],
                               columnTargetX[column], rowTargetY[row], columnTargetWidth[column], rowTargetHeight[row],
                               srcW, srcH});
        }
    }
}

} // namespace ostrel::nr
