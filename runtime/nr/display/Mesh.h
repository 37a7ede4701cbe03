#pragma once

// A textured triangle mesh whose arrays the script sends whole; skeletal
// animations put them inside an ArmatureDisplay, which re-measures whenever a
// mesh's geometry or placement changes.

#include "runtime/nr/display/BitmapData.h"
#include "runtime/nr/display/DisplayObject.h"
#include "runtime/nr/display/TextureRecord.h"

#include <vector>

namespace ostrel::nr {

class Mesh final : public DisplayObject {
public:
    explicit Mesh(SceneTables& tables);

    // x y pairs in node space.
    std::vector<float> vertices;
    // u v pairs matching the vertices.
    std::vector<float> uvs;
    // Whole-number vertex indices, three per triangle, as the script sends them.
    std::vector<float> indices;
    TextureRecord textureRecord;
    bool meshChanged = true;

    const BitmapDataRef& texture() const { return m_texture; }
    const std::vector<QuadEntry>& quads() const { return m_quads; }

    void setVertices(const float* values, std::size_t count);
    void setUVs(const float* values, std::size_t count);
    void setIndices(const float* values, std::size_t count);
    // The texture for bitmap data `bitmapDataId` (none for an id that names no entry).
    void setTexture(std::int32_t bitmapDataId);
    // One quad mapping the texture record onto the mesh's size.
    void rebuildQuad();

    void setMatrix(float a, float b, float c, float d, float tx, float ty) override;
    void setWidth(float width) override;
    void setHeight(float height) override;
    float getWidth() const override;
    float getHeight() const override;
    void measureContentBounds(Rect& rect) override;

private:
    void geometryChanged();
    void remeasureArmatureParent();

    BitmapDataRef m_texture;
    std::vector<QuadEntry> m_quads;
};

} // namespace ostrel::nr
