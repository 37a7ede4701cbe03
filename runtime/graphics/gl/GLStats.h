#pragma once

// Draw calls counted by the GL wrappers: the running frame's, and the last
// presented frame's, which the FPS board shows. One record per root context.

#include <cstdint>

namespace ostrel {

struct GLStats {
    std::int32_t drawCalls = 0;
    std::int32_t lastFrameDrawCalls = 0;
    // Every draw call and clear made on the screen's storage through the root's state record
    // since the root was made, and drawing the records do not see (the start-up splash). It
    // only grows: the frame loop compares it with its value at the last present, and a frame
    // that left it as it was has nothing new to show. Drawing into off-screen canvases is not
    // counted: a frame of it alone shows nothing new, and presenting it would put the older
    // picture of the storage behind the screen on view.
    std::uint64_t drawWork = 0;
    // Texture names made through the records since the root was made: a frame loop that
    // makes one a frame allocates storage a frame.
    std::uint64_t texturesMade = 0;
    // Texels written into textures from memory (texSubImage2D) through the records.
    std::uint64_t texelsUploaded = 0;

    // A presented frame: its count becomes the last frame's and counting starts afresh.
    void finishFrame()
    {
        lastFrameDrawCalls = drawCalls;
        drawCalls = 0;
    }
    void reset()
    {
        drawCalls = 0;
        lastFrameDrawCalls = 0;
    }
    void noteDrawing() { ++drawWork; }
};

} // namespace ostrel
