/*
 * Builds, combines and inverts 2D affine transforms held as six floats in the caller's arrays,
 * keeping no state. Composition goes through multiply alone, which premultiply calls with its
 * operands swapped.
 */
#include "runtime/graphics/painter/PainterTransform.h"

#include <cmath>

namespace ostrel::painter_transform {

PainterTransform identity()
{
    return {1, 0, 0, 1, 0, 0};
}

PainterTransform translation(float x, float y)
{
    return {1, 0, 0, 1, x, y};
}

PainterTransform scale(float sx, float sy)
{
    return {sx, 0, 0, sy, 0, 0};
}

PainterTransform rotation(float angle)
{
    float c = std::cos(angle);
    float s = std::sin(angle);
    return {c, s, -s, c, 0, 0};
}

void multiply(PainterTransform& t, const PainterTransform& s)
{
    // a, c and e wait in locals because the lines for t[1], t[3] and t[5] still read the old t[0],
    // t[2] and t[4]. s must not be t itself: t[1] is written before s[1] is last read.
    float a = t[0] * s[0] + t[1] * s[2];
    float c = t[2] * s[0] + t[3] * s[2];
    float e = t[4] * s[0] + t[5] * s[2] + s[4];
    t[1] = t[0] * s[1] + t[1] * s[3];
    t[3] = t[2] * s[1] + t[3] * s[3];
    t[5] = t[4] * s[1] + t[5] * s[3] + s[5];
    t[0] = a;
    t[2] = c;
    t[4] = e;
}

void premultiply(PainterTransform& t, const PainterTransform& s)
{
    PainterTransform first = s;
    multiply(first, t);
    t = first;
}

bool inverse(PainterTransform& inv, const PainterTransform& t)
{
    double det = double(t[0]) * t[3] - double(t[2]) * t[1];
    // Negated so that a NaN determinant also ends in the identity. A scale of 0.0005 both ways
    // gives 2.5e-7 and is refused.
    if (!(std::fabs(det) >= 1e-6)) {
        inv = identity();
        return false;
    }
    double invdet = 1.0 / det;
    inv[0] = float(t[3] * invdet);
    inv[2] = float(-t[2] * invdet);
    inv[4] = float((double(t[2]) * t[5] - double(t[3]) * t[4]) * invdet);
    inv[1] = float(-t[1] * invdet);
    inv[3] = float(t[0] * invdet);
    inv[5] = float((double(t[1]) * t[4] - double(t[0]) * t[5]) * invdet);
    return true;
}

void apply(const PainterTransform& t, float x, float y, float& outX, float& outY)
{
    outX = x * t[0] + y * t[2] + t[4];
    outY = x * t[1] + y * t[3] + t[5];
}

bool isFinite(const PainterTransform& t)
{
    for (float v : t) {
        if (!std::isfinite(v))
            return false;
    }
    return true;
}

} // namespace ostrel::painter_transform
