#pragma once

// The in-memory painter's inner loops, a row of pixels a call. Each loop comes in a reference
// form that works one pixel at a time and in forms that work on several pixels at once in the
// processor's vector registers: SSE2 on every x86-64 processor, AVX2 where the processor has
// it, chosen once when the program starts. Every form gives the same bytes as the reference for
// every input: the integer sums are the same sums, and the float and double steps are the same
// operations in the same order (no fused multiply-add), so speed never moves a pixel.

#include <cstdint>

namespace ostrel {

namespace pixel {

// x * y / 255, rounded to nearest, exactly for every pair of bytes: how an 8-bit colour
// buffer multiplies.
inline std::uint32_t mul255(std::uint32_t x, std::uint32_t y)
{
    std::uint32_t t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

// A texel byte times the alpha (0 to 1), rounded as the colour buffer stores the product.
inline std::uint8_t scaleByte(std::uint8_t value, float alpha)
{
    return std::uint8_t(float(value) * alpha + 0.5f);
}

// a + (b - a) x weight / 256, rounded to the nearest, as the rasteriser's filter blends two
// 8-bit values.
inline std::uint8_t lerpByte(std::int32_t a, std::int32_t b, std::int32_t weight)
{
    return std::uint8_t(a + ((weight * (b - a) + 128) >> 8));
}

} // namespace pixel

// The rasteriser's 8-bit bilinear filter along one axis: the first of the two texels (each
// clamped to the edge), the second, and the weight of the second (0 to 255).
struct FilterTap {
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::int32_t weight = 0;
};

// The taps of a row's columns, each field in its own array.
struct ColumnTaps {
    const std::int32_t* first = nullptr;
    const std::int32_t* second = nullptr;
    const std::int32_t* weight = nullptr;
};

// The tap of a coordinate counted in 1/256 of a texel (t x size x 256), less half a texel,
// rounded to the nearest.
FilterTap fixedTap(double scaled, std::int32_t size);

// An edge fade across a triangle (its two shading coordinates as planes through its corners, in
// doubles as the rasteriser interpolates them) and the colour it scales.
struct EdgeRow {
    double originX = 0;
    double u = 0, dudx = 0;
    double v = 0, dvdx = 0;
    // dudy x (y - originY) and dvdy x (y - originY) of the row's centre line.
    double uRow = 0, vRow = 0;
    float strokeMult = 1;
    float threshold = -1;
    // Premultiplied, 0 to 1.
    const float* colour = nullptr;
};

// A run of a row's pixels, the columns [from, to), coloured by an edge fade: the edge's planes
// with the run's own row terms (the edge's are not read).
struct EdgeRun {
    std::int32_t from = 0;
    std::int32_t to = 0;
    const EdgeRow* edge = nullptr;
    double uRow = 0, vRow = 0;
};

// A picture the loops read texels from: premultiplied RGBA, rows top first.
struct TexelSource {
    const std::uint8_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct PixelRowLoops {
    const char* name;
    // count source pixels, scaled by alpha (1: unscaled), over as many destination pixels.
    void (*over)(std::uint8_t* d, const std::uint8_t* s, std::int32_t count, float alpha);
    // count source pixels, scaled by alpha (1: unscaled), added to as many destination pixels,
    // each channel saturated at 255.
    void (*add)(std::uint8_t* d, const std::uint8_t* s, std::int32_t count, float alpha);
    // The filtered texels of count pixels of one row of a stretched picture: the row's taps
    // (rows top and bottom of the picture, weight down) and each pixel's column taps. columns
    // holds count + 7 taps (the last ones any within the picture) and out has room for count + 7
    // pixels, whose last ones may be written.
    void (*filterColumns)(const std::uint8_t* top, const std::uint8_t* bottom, const ColumnTaps& columns,
                          std::int32_t down, std::int32_t count, std::uint8_t* out);
    // The filtered texels of count pixels along a line through the picture: the coordinates of
    // pixel i counted as fixedTap counts them, uFirst + uStep x i and vFirst + vStep x i. out has
    // room for count + 7 pixels, whose last ones may be written.
    void (*filterLine)(const TexelSource& picture, double uFirst, double uStep, double vFirst, double vStep,
                       std::int32_t count, std::uint8_t* out);
    // filterLine's texels of count pixels, scaled by alpha (1: unscaled), over as many
    // destination pixels d, without a row between: what over gives on filterLine's row. room
    // (at least count): the pixels of the row from d on, which may be read and written back
    // unchanged.
    void (*filterLineOver)(const TexelSource& picture, double uFirst, double uStep, double vFirst, double vStep,
                           std::int32_t count, float alpha, std::int32_t room, std::uint8_t* d);
    // The colour of the pixels x, x + 1, ... x + count - 1 of the row (x + 0.5 their centres)
    // at their edge fade, min(1, (1 - |2u - 1|) x strokeMult) x min(1, v), rounded to bytes;
    // keep[i] = 0 for a pixel whose fade is below the threshold (its colour then 0), else 1.
    // Answers whether any pixel is below the threshold. out has room for count + 7 pixels, and
    // keep for count + 7 bytes, whose last ones may be written.
    // edgeOver of each run on one row of width pixels, d its first: the runs left to right and
    // apart (no pixel in two), within the row, each with its own planes but all of the first's
    // colour, stroke multiple and threshold. A row that several triangles of a stroke cross is
    // drawn in one call, its runs several at a time.
    void (*edgeOverRuns)(const EdgeRun* runs, std::int32_t count, std::int32_t width, std::uint8_t* d);
    bool (*edgeColours)(const EdgeRow& edge, std::int32_t x, std::int32_t count, std::uint8_t* out, std::uint8_t* keep);
    // The colours edgeColours gives, none left out for the threshold, and each pixel's fade (the
    // threshold is not read): for a caller that weighs one fade against two thresholds. out has
    // room for count + 7 pixels, and fades for count + 7 floats, whose last ones may be written.
    void (*edgeFades)(const EdgeRow& edge, std::int32_t x, std::int32_t count, std::uint8_t* out, float* fades);
    // The same colours over the count destination pixels d, those below the threshold left as
    // they were. room (at least count): the pixels of the row from d on, which may be read and
    // written back unchanged.
    void (*edgeOver)(const EdgeRow& edge, std::int32_t x, std::int32_t count, std::int32_t room, std::uint8_t* d);
    // edgeOver on the pixels whose mark (a byte a pixel, marks[0] d's) is clear; with mark,
    // the pixels drawn are marked. room counts the marks that may be read too.
    void (*edgeOverUnmarked)(const EdgeRow& edge, std::int32_t x, std::int32_t count, std::int32_t room,
                             std::uint8_t* d, std::uint8_t* marks, bool mark);
};

// The loops for this processor, chosen on first use.
const PixelRowLoops& pixelRowLoops();
// One pixel at a time: what every other form must equal.
const PixelRowLoops& referencePixelRowLoops();
// Every form this processor can run, the reference first; count gives how many.
const PixelRowLoops* const* availablePixelRowLoops(int& count);

} // namespace ostrel
