#pragma once

// The 2D affine maths of the display tree: float matrices (a, b, c, d, tx, ty)
// mapping (x, y) to (a*x + c*y + tx, b*x + d*y + ty), rectangles, and the one
// checked conversion from a script float to an integer. The float constants are
// the ones the engine's script side uses, so rotations and skews round the same.

#include <cstdint>

namespace ostrel::nr {

inline constexpr float kHalfPi = 1.5707964f;
inline constexpr float kPi = 3.1415927f;
inline constexpr float kTwoPi = 6.2831855f;
inline constexpr float kDegreesToRadians = 0.017453292f;

struct Matrix2D {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    bool isAxisAligned() const { return b == 0 && c == 0; }
    bool hasIdentityLinearPart() const { return a == 1 && b == 0 && c == 0 && d == 1; }
    static Matrix2D translation(float x, float y) { return {1, 0, 0, 1, x, y}; }
    bool operator==(const Matrix2D&) const = default;
};

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

// What paddedTransformedBounds answers: the box one unit wider on every side.
struct PaddedBounds {
    float minX = 0, minY = 0, maxX = 0, maxY = 0, width = 0, height = 0, area = 0;
};

// first then second: the map that applies `first`, then `second`.
Matrix2D concat(const Matrix2D& first, const Matrix2D& second);
// Singular matrices give the identity (general case) or all zeros (axis-aligned case).
Matrix2D invert(const Matrix2D& m);
// m = n then m, only the translation moving when n's linear part is the identity.
void prependMatrix(Matrix2D& m, float a, float b, float c, float d, float tx, float ty);
// The integer box around rect's four corners mapped by m.
Rect integerBounds(const Matrix2D& m, const Rect& rect);
PaddedBounds paddedTransformedBounds(const Rect& rect, const Matrix2D& m);

// Degrees folded into (-180, 180] by way of fmod, computed in double.
float foldDegrees(double degrees);

// Every script float that becomes a count, index or size in the renderer goes
// through here: NaN and negatives give 0, values beyond int32 clamp to its maximum.
std::int32_t checkedFloatToInt(double value);

} // namespace ostrel::nr
