/*
 * Gives a sprite a Graphics of its own and finds the Graphics that drawing commands for a node
 * reach.
 */
#include "runtime/nr/display/Sprite.h"

namespace ostrel::nr {

Sprite::Sprite(SceneTables& tables)
    : DisplayObjectContainer(tables, NodeKind::Sprite)
    , m_spriteId(id())
    , m_graphics(std::make_unique<Graphics>(tables))
{
    // The Graphics has a node id of its own, but its drawing must carry the sprite's.
    m_graphics->drawId = m_spriteId;
}

Sprite::~Sprite() = default;

Graphics* graphicsOf(DisplayObject* node)
{
    if (!node)
        return nullptr;
    if (node->kind() == NodeKind::Graphics)
        return static_cast<Graphics*>(node);
    if (node->kind() == NodeKind::Sprite)
        return &static_cast<Sprite*>(node)->graphics();
    return nullptr;
}

} // namespace ostrel::nr
