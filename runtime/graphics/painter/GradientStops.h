#pragma once

// The 2D context's gradient buffer read once for every drawing that paints with it: shapes
// through the painter's gradient texture and text through the ramp laid onto its glyphs, so
// both show the same colours.

#include <array>
#include <cstddef>
#include <cstdint>

namespace ostrel {

// Texels in a gradient's colour ramp, four RGBA bytes each.
constexpr std::int32_t gradientRampTexels = 1024;

// The buffer holds, as float32 words, a header for type 0 linear (x0, y0, x1, y1) or any other
// type radial (x0, y0, r0, x1, y1, r1), then per stop its offset (float32) and packed RGBA
// colour (uint32). Only bytes below byteLength are read: a header that does not fit leaves its
// missing values 0, and a stop with an offset that is not finite is skipped. False when the
// header holds a number that is not finite. Otherwise `header` gets the six values (0 past a
// linear gradient's four) and `texels` (gradientRampTexels x 4 bytes, straight RGBA) the stops
// baked in their given order, from (0, first colour) to (1, last colour); with no stops the
// ramp is transparent.
bool decodeGradient(std::int32_t type, const std::uint8_t* data, std::size_t byteLength, std::array<float, 6>& header,
                    std::uint8_t* texels);

} // namespace ostrel
