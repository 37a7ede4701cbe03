#pragma once

// Process-wide values and caches of the graphics layer that the native context
// resets at start and stop.

#include <cstdint>

namespace ostrel {

// Draw calls issued in the running frame, and in the last presented one (the FPS board shows it).
extern std::int32_t drawCallCount;
extern std::int32_t lastFrameDrawCallCount;

// Deletes every cached font face, the shared glyph texture and the font-file cache. Nothing is
// cached yet, so this only counts its calls.
void clearFontCaches();
int fontCacheClearCountForTesting();

} // namespace ostrel
