#pragma once

// A container that also draws: it owns a Graphics (not a child, no parent)
// that takes the vector drawing commands sent to the sprite's id and renders
// under the sprite's id.

#include "runtime/nr/display/DisplayObjectContainer.h"
#include "runtime/nr/display/Graphics.h"

#include <memory>

namespace ostrel::nr {

class Sprite final : public DisplayObjectContainer {
public:
    explicit Sprite(SceneTables& tables);
    ~Sprite() override;

    std::int32_t spriteId() const { return m_spriteId; }
    Graphics& graphics() { return *m_graphics; }

    void measureContentBounds(Rect& rect) override { m_graphics->measureContentBounds(rect); }
    // The sprite's own drawing, while it has any.
    const RasterTexture* rasterTexture() const override
    {
        return m_graphics->paths().empty() ? nullptr : m_graphics->rasterTexture();
    }

private:
    std::int32_t m_spriteId;
    std::unique_ptr<Graphics> m_graphics;
};

// The Graphics a drawing command for node `node` reaches: the node itself, a sprite's own,
// or none.
Graphics* graphicsOf(DisplayObject* node);

} // namespace ostrel::nr
