#pragma once

// Draw calls counted by the GL wrappers: the running frame's, and the last
// presented frame's, which the FPS board shows. One record per root context.

#include <cstdint>

namespace ostrel {

struct GLStats {
    std::int32_t drawCalls = 0;
    std::int32_t lastFrameDrawCalls = 0;

    // A presented frame: its count becomes the last frame's and counting starts afresh.
    void finishFrame()
    {
        lastFrameDrawCalls = drawCalls;
        drawCalls = 0;
    }
    void reset() { *this = {}; }
};

} // namespace ostrel
