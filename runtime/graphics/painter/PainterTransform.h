#pragma once

// 2D affine transforms of the vector painter, shared with its back end:
// (a, b, c, d, e, f) maps (x, y) to (a x + c y + e, b x + d y + f).

#include <array>

namespace ostrel {

using PainterTransform = std::array<float, 6>;

namespace painter_transform {

PainterTransform identity();
PainterTransform translation(float x, float y);
PainterTransform scale(float sx, float sy);
PainterTransform rotation(float angle);
// Replaces t by the transform that applies t first and then s.
void multiply(PainterTransform& t, const PainterTransform& s);
// Replaces t by the transform that applies s first and then t.
void premultiply(PainterTransform& t, const PainterTransform& s);
// False, with `inverse` the identity, when the determinant's magnitude (in double
// precision) is below 1e-6.
bool inverse(PainterTransform& inverse, const PainterTransform& t);
void apply(const PainterTransform& t, float x, float y, float& outX, float& outY);
bool isFinite(const PainterTransform& t);

} // namespace painter_transform

} // namespace ostrel
