/*
 * Collects textured quads for one bitmap data: resetQuads picks the texture and appendQuad then
 * fills the batch, dropping quads while no live texture is held.
 */
#include "runtime/nr/display/BitmapNode.h"

#include "runtime/nr/display/DisplayList.h"
#include "runtime/nr/display/SceneTables.h"

namespace ostrel::nr {

BitmapNode::BitmapNode(SceneTables& tables)
    : DisplayObject(tables, NodeKind::BitmapNode)
{
}

void BitmapNode::resetQuads(std::int32_t bitmapDataId)
{
    // Kept quads carry the id of the entry they were appended under, so they must go before the
    // texture changes.
    m_quads.clear();
    markDirty(true);
    DisplayList* list = tables().displayList;
    m_texture = list ? list->getHandle(bitmapDataId) : BitmapDataRef();
}

void BitmapNode::appendQuad(const float v[10])
{
    BitmapDataEntry* entry = m_texture.entry();
    if (!entry)
        return;
    m_quads.push_back({entry->id(), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]});
    markDirty(true);
}

void BitmapNode::measureContentBounds(Rect& rect)
{
    if (m_quads.empty())
        rect = {0, 0, explicitWidth, explicitHeight};
    else
        rect = {m_quads.back().targetX, m_quads.back().targetY, explicitWidth, explicitHeight};
}

} // namespace ostrel::nr
