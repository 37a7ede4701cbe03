/*
 * Does the stateless matrix and rectangle maths of the display tree, with angle folding and a
 * clamped conversion to integer. The matrix functions take shorter paths when there is no rotation
 * or skew. The two bounds functions share a four-corner box, which one rounds outwards and the
 * other pads by one unit.
 */
#include "runtime/nr/display/Geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ostrel::nr {

Matrix2D concat(const Matrix2D& first, const Matrix2D& second)
{
    const Matrix2D& A = first;
    const Matrix2D& B = second;
    if (A.b == 0 && A.c == 0 && B.b == 0 && B.c == 0)
        return {A.a * B.a, 0, 0, A.d * B.d, A.tx * B.a + B.tx, A.ty * B.d + B.ty};
    return {
        A.a * B.a + A.b * B.c, A.a * B.b + A.b * B.d,          A.c * B.a + A.d * B.c,
        A.c * B.b + A.d * B.d, A.tx * B.a + A.ty * B.c + B.tx, A.tx * B.b + A.ty * B.d + B.ty,
    };
}

Matrix2D invert(const Matrix2D& m)
{
    if (m.b != 0 || m.c != 0) {
        float det = m.a * m.d - m.b * m.c;
        if (det == 0)
            return {};
        // The new translation is the old one mapped through the inverted linear part and negated,
        // so that the two matrices cancel.
        return {m.d / det,
                -m.b / det,
                -m.c / det,
                m.a / det,
                -(m.tx * m.d - m.ty * m.c) / det,
                -(m.ty * m.a - m.tx * m.b) / det};
    }
    if (m.a == 0 || m.d == 0)
        return {0, 0, 0, 0, 0, 0};
    return {1 / m.a, 0, 0, 1 / m.d, -m.tx / m.a, -m.ty / m.d};
}

void prependMatrix(Matrix2D& m, float a, float b, float c, float d, float tx, float ty)
{
    if (a == 1 && b == 0 && c == 0 && d == 1) {
        // The added translation goes through m's linear part first: with a scale of 2 and tx 5,
        // prepending a move of 3 gives tx 11.
        float dx = tx * m.a + ty * m.c;
        float dy = tx * m.b + ty * m.d;
        m.tx += dx;
        m.ty += dy;
        return;
    }
    m = concat({a, b, c, d, tx, ty}, m);
}

namespace {

struct Box {
    float minX, minY, maxX, maxY;
};

Box transformedBox(const Matrix2D& m, const Rect& r)
{
    const float xs[4] = {r.x, r.x + r.width, r.x, r.x + r.width};
    const float ys[4] = {r.y, r.y, r.y + r.height, r.y + r.height};
    // Starts inside out, so that the first corner sets all four sides.
    Box box {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
             -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (int i = 0; i < 4; ++i) {
        float x = m.a * xs[i] + m.c * ys[i] + m.tx;
        float y = m.b * xs[i] + m.d * ys[i] + m.ty;
        box.minX = std::min(box.minX, x);
        box.minY = std::min(box.minY, y);
        box.maxX = std::max(box.maxX, x);
        box.maxY = std::max(box.maxY, y);
    }
    return box;
}

} // namespace

Rect integerBounds(const Matrix2D& m, const Rect& rect)
{
    Box box = transformedBox(m, rect);
    float x = std::floor(box.minX);
    float y = std::floor(box.minY);
    // The size is measured from the floored corner, not the real one. A box from 0.5 to 2.2 gives
    // x 0 and width 3; rounding up its own width of 1.7 would stop short at 2.
    return {x, y, std::ceil(box.maxX - x), std::ceil(box.maxY - y)};
}

PaddedBounds paddedTransformedBounds(const Rect& rect, const Matrix2D& m)
{
    // An empty rectangle gives all zeros, without the padding.
    if (rect.width == 0 || rect.height == 0)
        return {};
    Box box;
    if (m.hasIdentityLinearPart())
        box = {m.tx + rect.x, m.ty + rect.y, m.tx + rect.x + rect.width, m.ty + rect.y + rect.height};
    else
        box = transformedBox(m, rect);
    PaddedBounds out {box.minX - 1, box.minY - 1, box.maxX + 1, box.maxY + 1, 0, 0, 0};
    out.width = out.maxX - out.minX;
    out.height = out.maxY - out.minY;
    out.area = out.width * out.height;
    return out;
}

float foldDegrees(double degrees)
{
    // fmod leaves less than a full turn with the sign of the input, so one correction is enough:
    // 270 gives -90, while 180 and -180 stay.
    double v = std::fmod(degrees, 360.0);
    if (v > 180)
        v -= 360;
    else if (v < -180)
        v += 360;
    return static_cast<float>(v);
}

std::int32_t checkedFloatToInt(double value)
{
    // Both tests must precede the cast, since converting a NaN or an out-of-range double to an
    // integer is undefined. The negated test is what catches NaN.
    if (!(value > 0))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

} // namespace ostrel::nr
