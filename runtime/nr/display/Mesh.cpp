/*
 * Copies in the arrays and texture handle a mesh is drawn from, and derives its size and its
 * single quad from the texture record. A change of arrays, texture or size sets meshChanged, which
 * rebuildQuad clears. Array and matrix changes also flag an ArmatureDisplay parent to measure
 * itself again.
 */
#include "runtime/nr/display/Mesh.h"

#include "runtime/nr/display/ArmatureDisplay.h"
#include "runtime/nr/display/DisplayList.h"
#include "runtime/nr/display/SceneTables.h"

namespace ostrel::nr {

Mesh::Mesh(SceneTables& tables)
    : DisplayObject(tables, NodeKind::Mesh)
{
    // -1 marks a size as unset; getWidth and getHeight then fall back to the texture record, or to
    // 0 without a live texture.
    explicitWidth = -1;
    explicitHeight = -1;
}

void Mesh::remeasureArmatureParent()
{
    // The kind check is what makes the downcast valid; under another kind of parent, or none,
    // nothing is flagged.
    if (parent() && parent()->kind() == NodeKind::ArmatureDisplay)
        static_cast<ArmatureDisplay*>(parent())->remeasure = true;
}

void Mesh::geometryChanged()
{
    markDirty(true);
    meshChanged = true;
    remeasureArmatureParent();
}

void Mesh::setVertices(const float* values, std::size_t count)
{
    vertices.assign(values, values + count);
    geometryChanged();
}

void Mesh::setUVs(const float* values, std::size_t count)
{
    uvs.assign(values, values + count);
    geometryChanged();
}

void Mesh::setIndices(const float* values, std::size_t count)
{
    indices.assign(values, values + count);
    geometryChanged();
}

void Mesh::setTexture(std::int32_t bitmapDataId)
{
    DisplayList* list = tables().displayList;
    m_texture = list ? list->getHandle(bitmapDataId) : BitmapDataRef();
    markDirty(true);
    meshChanged = true;
}

void Mesh::rebuildQuad()
{
    m_quads.clear();
    markDirty(true);
    if (BitmapDataEntry* entry = m_texture.entry()) {
        const TextureRecord& r = textureRecord;
        // With textureWidth 100 and a mesh width of 200, scaleX is 2, so the quad's x offset and
        // drawn width double while its source rectangle stays in bitmap pixels.
        float scaleX = getWidth() / r.textureWidth;
        float scaleY = getHeight() / r.textureHeight;
        m_quads.push_back({entry->id(), r.bitmapX, r.bitmapY, r.bitmapWidth, r.bitmapHeight, r.offsetX * scaleX,
                           r.offsetY * scaleY, r.bitmapWidth * scaleX, r.bitmapHeight * scaleY, r.sourceWidth,
                           r.sourceHeight});
        markDirty(true);
    }
    // Cleared even when the texture has no entry; the quad list is then left empty.
    meshChanged = false;
}

void Mesh::setMatrix(float a, float b, float c, float d, float tx, float ty)
{
    DisplayObject::setMatrix(a, b, c, d, tx, ty);
    remeasureArmatureParent();
}

void Mesh::setWidth(float width)
{
    DisplayObject::setWidth(width);
    meshChanged = true;
}

void Mesh::setHeight(float height)
{
    DisplayObject::setHeight(height);
    meshChanged = true;
}

float Mesh::getWidth() const
{
    if (explicitWidth != -1)
        return explicitWidth;
    return m_texture.live() ? textureRecord.bitmapWidth : 0;
}

float Mesh::getHeight() const
{
    if (explicitHeight != -1)
        return explicitHeight;
    return m_texture.live() ? textureRecord.bitmapHeight : 0;
}

void Mesh::measureContentBounds(Rect& rect)
{
    rect = {0, 0, getWidth(), getHeight()};
}

} // namespace ostrel::nr
