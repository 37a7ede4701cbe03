#pragma once

// The node types script asks NrNode for: one list, each row
//   X(type, name, node class)
// type: the NrNode constructor's argument; name: the writer's name for it (native-display.js
// keeps the same names, and a test holds the two lists together); node class: the display
// node it makes. The stage is a container that becomes the display list's root.

#include <cstdint>
#include <span>

namespace ostrel::nr {

// clang-format off
#define OSTREL_NODE_TYPES(X) \
    X(0, container, DisplayObjectContainer) \
    X(1, bitmap, Bitmap) \
    X(7, textField, TextField) \
    X(8, graphics, Graphics) \
    X(9, sprite, Sprite) \
    X(10, particleSystem, GravityParticleSystem) \
    X(11, bitmapNode, BitmapNode) \
    X(12, mesh, Mesh) \
    X(13, stage, DisplayObjectContainer) \
    X(14, armatureDisplay, ArmatureDisplay)
// clang-format on

constexpr std::int32_t kStageType = 13;

struct NodeType {
    std::int32_t type;
    const char* name;
};

// Every row, in the list's order.
std::span<const NodeType> nodeTypes();

} // namespace ostrel::nr
