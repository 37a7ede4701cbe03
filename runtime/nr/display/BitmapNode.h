#pragma once

// A batch of textured quads drawn from one bitmap data; the script replaces
// the whole batch at once.

#include "runtime/nr/display/BitmapData.h"
#include "runtime/nr/display/DisplayObject.h"
#include "runtime/nr/display/TextureRecord.h"

#include <vector>

namespace ostrel::nr {

class BitmapNode final : public DisplayObject {
public:
    explicit BitmapNode(SceneTables& tables);

    bool smoothing = true;

    const BitmapDataRef& texture() const { return m_texture; }
    const std::vector<QuadEntry>& quads() const { return m_quads; }

    // Empties the batch and takes bitmap data `bitmapDataId` (none for an id that names no entry).
    void resetQuads(std::int32_t bitmapDataId);
    // source x, y, w, h, target x, y, w, h, texture source w, h; kept only with a live texture.
    void appendQuad(const float values[10]);

    void measureContentBounds(Rect& rect) override;

private:
    BitmapDataRef m_texture;
    std::vector<QuadEntry> m_quads;
};

} // namespace ostrel::nr
