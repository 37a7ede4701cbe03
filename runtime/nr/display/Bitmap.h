#pragma once

// A node that shows one region of a bitmap data, stretched, repeated or
// clipped, optionally as a nine-slice grid.

#include "runtime/nr/display/BitmapData.h"
#include "runtime/nr/display/DisplayObject.h"
#include "runtime/nr/display/TextureRecord.h"

#include <vector>

namespace ostrel::nr {

// One nine-slice piece: source rectangle, target rectangle, texture source size.
struct NineSliceQuad {
    float sourceX, sourceY, sourceWidth, sourceHeight;
    float targetX, targetY, targetWidth, targetHeight;
    float textureSourceWidth, textureSourceHeight;
    bool operator==(const NineSliceQuad&) const = default;
};

enum class BitmapFillMode : std::int32_t { Scale = 0, Repeat = 1, Clip = 2 };

class Bitmap final : public DisplayObject {
public:
    explicit Bitmap(SceneTables& tables);
    ~Bitmap() override;

    TextureRecord textureRecord;
    Rect grid;
    bool gridOn = false;
    bool smoothing = true;
    bool quadsStale = true;
    BitmapFillMode fillMode = BitmapFillMode::Scale;

    const BitmapDataRef& texture() const { return m_texture; }
    // Shows bitmap data `bitmapDataId` (none when it names no entry), moving
    // this node's registration as a user while on stage.
    void setTexture(std::int32_t bitmapDataId);
    const std::vector<NineSliceQuad>& quads() const { return m_quads; }
    std::int32_t quadCount() const { return static_cast<std::int32_t>(m_quads.size()); }
    void buildNineSliceQuads();

    void setWidth(float width) override;
    void setHeight(float height) override;
    float getWidth() const override;
    float getHeight() const override;
    void onAddedToStage() override;
    void onRemovedFromStage() override;
    void measureContentBounds(Rect& rect) override;

private:
    BitmapDataRef m_texture;
    std::vector<NineSliceQuad> m_quads;
};

} // namespace ostrel::nr
