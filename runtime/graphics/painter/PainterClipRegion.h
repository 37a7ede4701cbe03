#pragma once

// A clip's region as its outlines in device space, and what a clip made at the same save level
// as the one in force does to it: as in a browser, the two intersect into one region, so a clip
// repeated every frame without a restore does not pile up.

#include "runtime/graphics/painter/PathCache.h"

#include <optional>
#include <span>
#include <vector>

namespace ostrel {

// Each outline a polygon of the clip path (winding round, nonzero), kept so that a later frame
// can set the same clip again.
using PainterClipRegion = std::vector<std::vector<PainterVertex>>;

namespace clip_region {

// One outline that turns one way at every corner and winds round once: a convex polygon.
bool convex(std::span<const PainterVertex> outline);

// The same outlines, point for point.
bool same(const PainterClipRegion& a, const PainterClipRegion& b);

// The pixels both regions let through, as outlines, when that can be had exactly: when either
// region is one convex outline (a rectangle, a circle, a rotated rectangle), the other's outlines
// are cut by it. Nothing when both are of another shape.
std::optional<PainterClipRegion> intersection(const PainterClipRegion& a, const PainterClipRegion& b);

} // namespace clip_region

} // namespace ostrel
