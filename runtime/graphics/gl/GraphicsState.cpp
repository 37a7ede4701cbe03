/*
 * Keeps global draw-call counters and a tally of clearFontCaches calls.
 */
#include "runtime/graphics/gl/GraphicsState.h"

namespace ostrel {

std::int32_t drawCallCount = 0;
std::int32_t lastFrameDrawCallCount = 0;

namespace {
// Never reset, so a caller must compare two readings.
int s_fontCacheClears = 0;
}

void clearFontCaches()
{
    ++s_fontCacheClears;
}

int fontCacheClearCountForTesting()
{
    return s_fontCacheClears;
}

} // namespace ostrel
