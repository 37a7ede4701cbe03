#pragma once

// One entry of the painter's state stack.

#include "runtime/graphics/painter/PaintStyle.h"

#include <cstdint>

namespace ostrel {

enum PainterLineCap : std::int32_t { LineCapButt = 0, LineCapRound = 1, LineCapSquare = 2 };
enum PainterLineJoin : std::int32_t { LineJoinRound = 1, LineJoinBevel = 3, LineJoinMiter = 4 };

struct PainterState {
    BlendState blend;
    PaintStyle fillPaint = PaintStyle::solid(0xFFFFFFFF);
    PaintStyle strokePaint = PaintStyle::solid(0x000000FF);
    float strokeWidth = 1;
    float miterLimit = 10;
    std::int32_t lineJoin = LineJoinMiter;
    std::int32_t lineCap = LineCapButt;
    float alpha = 1;
    PainterTransform transform {1, 0, 0, 1, 0, 0};
    Scissor scissor;
    // Clips set while this state is the top one; restore resets exactly these,
    // so the clips of the states below stay in force. A saved state starts with none.
    std::int32_t clip = 0;
};

} // namespace ostrel
