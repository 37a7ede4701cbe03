/*
 * Blends, adds and filters rows of four-byte pixels, and shades the faded edges of fills and
 * strokes, in up to three interchangeable forms: scalar, SSE2 and AVX2. The scalar loops set the
 * result, and the vector ones repeat their roundings step by step so that the choice of form
 * doesn't show in the pixels. Several wider loops hand leftover pixels, and cases they can't take,
 * to narrower ones. Each form is a table of function pointers; the tables the processor can run
 * are gathered once, on first use, and the last of them is the one handed out.
 */
#include "runtime/graphics/painter/PixelRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__SSE2__)
// Gates the vector loops and their tables. Where it isn't defined, #if reads it as 0 and the
// reference table is the single form on offer.
#define OSTREL_PIXEL_ROWS_X86 1
#include <immintrin.h>
#endif

namespace ostrel {

// Turns a coordinate in 1/256ths of a texel into the two texels around it and the second one's
// weight. The 128 taken off is half a texel, so weights count from texel centres: 384 (1.5 texels)
// gives 256, hence texels 1 and 2 at weight 0, all of texel 1. At 0 the result is -128, whole -1
// and weight 128, and both taps clamp to texel 0. size has to be at least 1, as std::clamp needs
// its bounds in order.
FilterTap fixedTap(double scaled, std::int32_t size)
{
    // Rounded to the nearest by truncating a value made positive.
    constexpr double lift = 4294967296.0;
    // The bound keeps the rounded value within 32 bits. NaN fails the first comparison and so
    // becomes -1e9.
    const double bounded = scaled > -1e9 ? (scaled < 1e9 ? scaled : 1e9) : -1e9;
    // The lift of 2^32 makes the sum positive before the cast, which cuts towards zero and would
    // otherwise round negatives up: -0.7 + 0.5 is -0.2, cut to 0, but with the lift it comes out
    // as -1.
    std::int32_t fixed = std::int32_t(std::int64_t(bounded + 0.5 + lift) - std::int64_t(lift)) - 128;
    std::int32_t whole = fixed >> 8;
    return {std::clamp(whole, 0, size - 1), std::clamp(whole + 1, 0, size - 1), fixed & 255};
}

namespace {

using namespace pixel;

// ---- One pixel at a time ------------------------------------------------------------------

inline void overPixel(std::uint8_t* d, const std::uint8_t* s)
{
    // An opaque or a clear source gives these bytes by the sums below too.
    if (s[3] == 255) {
        std::memcpy(d, s, 4);
        return;
    }
    // The colour bytes count too: a source with alpha 0 and some colour isn't clear. Its inverse
    // is 255, so the sum below adds it to d.
    if (!(s[0] | s[1] | s[2]) && !s[3])
        return;
    // Source over destination with premultiplied colour. Source (100, 0, 0, 128) on (200, 200,
    // 200, 255) has an inverse of 127; 200 x 127 / 255 rounds to 100, giving (200, 100, 100, 255).
    // The cap at 255 matters when a colour byte exceeds its alpha; otherwise the two terms can't
    // pass 255.
    std::uint32_t inverse = 255u - s[3];
    for (int c = 0; c < 4; ++c)
        d[c] = std::uint8_t(std::min<std::uint32_t>(255u, s[c] + mul255(d[c], inverse)));
}

// Scales the four bytes, alpha included, before the blend, which keeps the colour premultiplied.
// An alpha just under 1 can still leave an opaque pixel: 255 x 0.999 + 0.5 is 255.2, cut to 255,
// so the opaque test looks at the scaled bytes.
inline void overScaledPixel(std::uint8_t* d, const std::uint8_t* s, float alpha)
{
    const std::uint8_t scaled[4] = {scaleByte(s[0], alpha), scaleByte(s[1], alpha), scaleByte(s[2], alpha),
                                    scaleByte(s[3], alpha)};
    if (scaled[3] == 255)
        std::memcpy(d, scaled, 4);
    else if (scaled[0] | scaled[1] | scaled[2] | scaled[3])
        overPixel(d, scaled);
}

void overReference(std::uint8_t* d, const std::uint8_t* s, std::int32_t count, float alpha)
{
    // An alpha of 1 or more, or NaN, takes the source bytes as they are. The vector forms make the
    // same test, so they switch to scaling at the same alpha.
    const bool scale = alpha < 1.0f;
    for (std::int32_t x = 0; x < count; ++x) {
        if (scale)
            overScaledPixel(d + x * 4, s + x * 4, alpha);
        else
            overPixel(d + x * 4, s + x * 4);
    }
}

void addReference(std::uint8_t* d, const std::uint8_t* s, std::int32_t count, float alpha)
{
    const bool scale = alpha < 1.0f;
    for (std::int32_t i = 0; i < count * 4; ++i) {
        std::uint32_t value = scale ? scaleByte(s[i], alpha) : s[i];
        d[i] = std::uint8_t(std::min<std::uint32_t>(255u, d[i] + value));
    }
}

// Blends across in the top and bottom rows first, rounding each to a byte, then down between the
// two. The rounding in between is part of the result, so a form that blended all four texels at
// once could differ by one.
inline void filterTexelReference(const std::uint8_t* t0, const std::uint8_t* t1, const std::uint8_t* b0,
                                 const std::uint8_t* b1, std::int32_t across, std::int32_t down, std::uint8_t* out)
{
    for (int c = 0; c < 4; ++c)
        out[c] = lerpByte(lerpByte(t0[c], t1[c], across), lerpByte(b0[c], b1[c], across), down);
}

// The whole row shares one pair of picture rows and one weight between them, and the columns come
// worked out in advance as texel indices, hence the factor of 4 to reach bytes.
void filterColumnsReference(const std::uint8_t* top, const std::uint8_t* bottom, const ColumnTaps& columns,
                            std::int32_t down, std::int32_t count, std::uint8_t* out)
{
    for (std::int32_t i = 0; i < count; ++i) {
        const std::size_t first = std::size_t(columns.first[i]) * 4, second = std::size_t(columns.second[i]) * 4;
        filterTexelReference(top + first, top + second, bottom + first, bottom + second, columns.weight[i], down,
                             out + std::size_t(i) * 4);
    }
}

// Samples along a line that may slant through the picture, so both the column and the row are
// looked up for each pixel. Coordinates are first + step x i rather than a running sum: rounding
// errors don't pile up, and a form that works in blocks gets the same values.
void filterLineReference(const TexelSource& picture, double uFirst, double uStep, double vFirst, double vStep,
                         std::int32_t count, std::uint8_t* out)
{
    // The picture's rows must lie back to back: the distance between them is taken from the width
    // alone.
    const std::size_t stride = std::size_t(picture.width) * 4;
    for (std::int32_t i = 0; i < count; ++i) {
        FilterTap column = fixedTap(uFirst + uStep * double(i), picture.width);
        FilterTap tap = fixedTap(vFirst + vStep * double(i), picture.height);
        const std::uint8_t* top = picture.pixels + std::size_t(tap.first) * stride;
        const std::uint8_t* bottom = picture.pixels + std::size_t(tap.second) * stride;
        filterTexelReference(top + std::size_t(column.first) * 4, top + std::size_t(column.second) * 4,
                             bottom + std::size_t(column.first) * 4, bottom + std::size_t(column.second) * 4,
                             column.weight, tap.weight, out + std::size_t(i) * 4);
    }
}

// filterLineReference and overReference joined, one texel at a time. The unnamed parameter is the
// room left in the row, of no use here because nothing past count is read or written.
void filterLineOverReference(const TexelSource& picture, double uFirst, double uStep, double vFirst, double vStep,
                             std::int32_t count, float alpha, std::int32_t, std::uint8_t* d)
{
    const std::size_t stride = std::size_t(picture.width) * 4;
    for (std::int32_t i = 0; i < count; ++i) {
        FilterTap column = fixedTap(uFirst + uStep * double(i), picture.width);
        FilterTap tap = fixedTap(vFirst + vStep * double(i), picture.height);
        const std::uint8_t* top = picture.pixels + std::size_t(tap.first) * stride;
        const std::uint8_t* bottom = picture.pixels + std::size_t(tap.second) * stride;
        std::uint8_t texel[4];
        filterTexelReference(top + std::size_t(column.first) * 4, top + std::size_t(column.second) * 4,
                             bottom + std::size_t(column.first) * 4, bottom + std::size_t(column.second) * 4,
                             column.weight, tap.weight, texel);
        overReference(d + std::size_t(i) * 4, texel, 1, alpha);
    }
}

// Works out a run of edge pixels without blending them. A pixel whose fade is under the threshold
// gets four zero bytes and keep 0, the others their colour and keep 1. The result says whether any
// was dropped; when it is false, keep holds nothing but ones.
bool edgeColoursReference(const EdgeRow& edge, std::int32_t x, std::int32_t count, std::uint8_t* out,
                          std::uint8_t* keep)
{
    bool skipped = false;
    for (std::int32_t i = 0; i < count; ++i, out += 4) {
        const double centreX = double(x + i) + 0.5;
        // u and v are planes over the pixel grid: a value at originX, a slope per pixel and a term
        // for the row, taken at the pixel's centre. The sum is made in double and rounded to float
        // at the end, in this order of terms, which the vector forms follow to get the same bits.
        const float u = float(edge.u + edge.dudx * (centreX - edge.originX) + edge.uRow);
        const float v = float(edge.v + edge.dvdx * (centreX - edge.originX) + edge.vRow);
        // The fade is highest at u = 0.5 and falls to 0 at u = 0 and 1; a strokeMult above 1
        // steepens the slopes and the cap flattens the middle. With strokeMult 4 and v at 1, u =
        // 0.05 gives 0.1 x 4 = 0.4, and u = 0.25 gives 0.5 x 4 = 2, capped to 1.
        const float fade = std::min(1.0f, (1.0f - std::fabs(u * 2.0f - 1.0f)) * edge.strokeMult) * std::min(1.0f, v);
        if (fade < edge.threshold) {
            std::memset(out, 0, 4);
            keep[i] = 0;
            skipped = true;
            continue;
        }
        keep[i] = 1;
        // Colour times fade, rounded to a byte: 1 x 0.4 x 255 + 0.5 is 102.5, cut to 102. A u
        // outside 0 to 1, with v above 0, makes the fade negative, which the clamp turns into 0.
        for (int ch = 0; ch < 4; ++ch)
            out[ch] = std::uint8_t(std::clamp(edge.colour[ch] * fade, 0.0f, 1.0f) * 255.0f + 0.5f);
    }
    return skipped;
}

// The same colours as edgeColoursReference with no threshold applied: the fades go out beside the
// bytes, so the caller can test or combine them itself.
void edgeFadesReference(const EdgeRow& edge, std::int32_t x, std::int32_t count, std::uint8_t* out, float* fades)
{
    for (std::int32_t i = 0; i < count; ++i, out += 4) {
        const double centreX = double(x + i) + 0.5;
        const float u = float(edge.u + edge.dudx * (centreX - edge.originX) + edge.uRow);
        const float v = float(edge.v + edge.dvdx * (centreX - edge.originX) + edge.vRow);
        const float fade = std::min(1.0f, (1.0f - std::fabs(u * 2.0f - 1.0f)) * edge.strokeMult) * std::min(1.0f, v);
        fades[i] = fade;
        for (int ch = 0; ch < 4; ++ch)
            out[ch] = std::uint8_t(std::clamp(edge.colour[ch] * fade, 0.0f, 1.0f) * 255.0f + 0.5f);
    }
}

void edgeOverReference(const EdgeRow& edge, std::int32_t x, std::int32_t count, std::int32_t, std::uint8_t* d)
{
    for (std::int32_t i = 0; i < count; ++i, d += 4) {
        const double centreX = double(x + i) + 0.5;
        const float u = float(edge.u + edge.dudx * (centreX - edge.originX) + edge.uRow);
        const float v = float(edge.v + edge.dvdx * (centreX - edge.originX) + edge.vRow);
        const float fade = std::min(1.0f, (1.0f - std::fabs(u * 2.0f - 1.0f)) * edge.strokeMult) * std::min(1.0f, v);
        if (fade < edge.threshold)
            continue;
        std::uint8_t source[4];
        for (int ch = 0; ch < 4; ++ch)
            source[ch] = std::uint8_t(std::clamp(edge.colour[ch] * fade, 0.0f, 1.0f) * 255.0f + 0.5f);
        overPixel(d, source);
    }
}

// Draws several runs of one row. d is the row's first pixel, unlike in the loops above where it is
// the run's, so each run is offset by from; to is one past its last column. Each run has its own
// planes and row terms, but colour, strokeMult and threshold come from the first run, as in the
// vector form.
void edgeOverRunsReference(const EdgeRun* runs, std::int32_t count, std::int32_t width, std::uint8_t* d)
{
    for (std::int32_t i = 0; i < count; ++i) {
        EdgeRow edge = *runs[i].edge;
        edge.uRow = runs[i].uRow;
        edge.vRow = runs[i].vRow;
        edge.colour = runs[0].edge->colour;
        edge.strokeMult = runs[0].edge->strokeMult;
        edge.threshold = runs[0].edge->threshold;
        const std::int32_t from = runs[i].from;
        edgeOverReference(edge, from, runs[i].to - from, width - from, d + std::size_t(from) * 4);
    }
}

// Passes over pixels already marked, so that with mark set, edges that overlap don't blend into a
// pixel twice. marks runs alongside d, one byte a pixel. With mark false the marks are read but
// left alone.
void edgeOverUnmarkedReference(const EdgeRow& edge, std::int32_t x, std::int32_t count, std::int32_t, std::uint8_t* d,
                               std::uint8_t* marks, bool mark)
{
    for (std::int32_t i = 0; i < count; ++i, d += 4) {
        if (marks[i])
            continue;
        const double centreX = double(x + i) + 0.5;
        const float u = float(edge.u + edge.dudx * (centreX - edge.originX) + edge.uRow);
        const float v = float(edge.v + edge.dvdx * (centreX - edge.originX) + edge.vRow);
        const float fade = std::min(1.0f, (1.0f - std::fabs(u * 2.0f - 1.0f)) * edge.strokeMult) * std::min(1.0f, v);
        if (fade < edge.threshold)
            continue;
        // A pixel under the threshold has been passed over by now and stays unmarked, open to a
        // later edge.
        if (mark)
            marks[i] = 1;
        std::uint8_t source[4];
        for (int ch = 0; ch < 4; ++ch)
            source[ch] = std::uint8_t(std::clamp(edge.colour[ch] * fade, 0.0f, 1.0f) * 255.0f + 0.5f);
        overPixel(d, source);
    }
}

// ---- SSE2: four pixels at a time, or one pixel's four channels ----------------------------

#if OSTREL_PIXEL_ROWS_X86
// Four texels' bytes times the alpha, plus a half, truncated: scaleByte's sum, in lanes.
inline __m128i scaleTexelLanes(__m128i src, __m128 alphaLanes)
{
    // Bytes are widened to 32 bits, since the product is made in float, and narrowed in two steps
    // afterwards. The conversion truncates whatever the rounding mode, with the half added
    // beforehand: 201 x 0.5 + 0.5 is 101.
    const __m128i zero = _mm_setzero_si128();
    const __m128 halfLanes = _mm_set1_ps(0.5f);
    auto scaleLanes = [&](__m128i lanes) {
        return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(lanes), alphaLanes), halfLanes));
    };
    __m128i low = _mm_unpacklo_epi8(src, zero);
    __m128i high = _mm_unpackhi_epi8(src, zero);
    __m128i lowWords = _mm_packs_epi32(scaleLanes(_mm_unpacklo_epi16(low, zero)),
                                       scaleLanes(_mm_unpackhi_epi16(low, zero)));
    __m128i highWords = _mm_packs_epi32(scaleLanes(_mm_unpacklo_epi16(high, zero)),
                                        scaleLanes(_mm_unpackhi_epi16(high, zero)));
    return _mm_packus_epi16(lowWords, highWords);
}

// Gives overReference's bytes four pixels at a time. A block of mixed pixels goes through the sums
// as a whole, which come out right for opaque and clear pixels too; the two tests ahead just save
// work.
void overSse2(std::uint8_t* d, const std::uint8_t* s, std::int32_t count, float alpha)
{
    const bool scale = alpha < 1.0f;
    std::int32_t x = 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(128);
    const __m128 alphaLanes = _mm_set1_ps(alpha);
    // Each 16-bit product d x (255 - a) + 128, rounded back to a byte.
    auto blend = [&](__m128i dst, __m128i src) {
        __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(src, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        __m128i t = _mm_add_epi16(_mm_mullo_epi16(dst, _mm_sub_epi16(full, alpha)), half);
        // (t + (t >> 8)) >> 8 is division by 255, rounded. For 200 x 127 + 128 = 25528 it gives
        // (25528 + 99) >> 8 = 100. The largest t, 255 x 255 + 128 = 65153, still fits 16 bits
        // unsigned, as does the second sum, at most 65407, and the shifts are the unsigned kind.
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    const __m128i alphaBytes = _mm_set1_epi32(std::int32_t(0xFF000000u));
    for (; x + 4 <= count; x += 4) {
        __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x * 4));
        // Sprites are mostly wholly clear or wholly opaque: four such texels need no sums.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(src, zero)) == 0xFFFF)
            continue;
        // Comes after the clear test, as zero bytes stay zero, and before the opaque test, which
        // has to see the scaled alphas.
        if (scale)
            src = scaleTexelLanes(src, alphaLanes);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(src, alphaBytes), alphaBytes)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x * 4), src);
            continue;
        }
        __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x * 4));
        __m128i low = blend(_mm_unpacklo_epi8(dst, zero), _mm_unpacklo_epi8(src, zero));
        __m128i high = blend(_mm_unpackhi_epi8(dst, zero), _mm_unpackhi_epi8(src, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x * 4), _mm_adds_epu8(src, _mm_packus_epi16(low, high)));
    }
    // The last pixels, at most three, are taken from s, still unscaled, so alpha is passed on.
    overReference(d + x * 4, s + x * 4, count - x, alpha);
}

void addSse2(std::uint8_t* d, const std::uint8_t* s, std::int32_t count, float alpha)
{
    const bool scale = alpha < 1.0f;
    std::int32_t x = 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128 alphaLanes = _mm_set1_ps(alpha);
    for (; x + 4 <= count; x += 4) {
        __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x * 4));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(src, zero)) == 0xFFFF)
            continue;
        if (scale)
            src = scaleTexelLanes(src, alphaLanes);
        __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x * 4), _mm_adds_epu8(dst, src));
    }
    addReference(d + x * 4, s + x * 4, count - x, alpha);
}

// One filtered texel, its four channels in lanes: each blend is (256 a + w (b - a) + 128) >> 8,
// lerpByte's sum: a and b side by side in 16-bit lanes, multiplied by (256 - w, w) and added
// pairwise into 32 bits.
inline void filterTexelSse2(const std::uint8_t* t0, const std::uint8_t* t1, const std::uint8_t* b0,
                            const std::uint8_t* b1, std::int32_t across, std::int32_t down, std::uint8_t* out)
{
    auto load = [](const std::uint8_t* texel) {
        std::int32_t bytes;
        std::memcpy(&bytes, texel, 4);
        return _mm_cvtsi32_si128(bytes);
    };
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(128);
    // Each 32-bit lane holds 256 - across low and across high, to match the left texel in the low
    // half of a pair and the right one in the high half. For bytes 10 and 20 at weight 64 the
    // multiply-add gives 10 x 192 + 20 x 64 = 3200, and (3200 + 128) >> 8 is 13.
    const __m128i acrossWeights = _mm_set1_epi32(
        std::int32_t(std::uint32_t(across) << 16 | std::uint32_t(256 - across)));
    const __m128i downWeights = _mm_set1_epi32(std::int32_t(std::uint32_t(down) << 16 | std::uint32_t(256 - down)));
    __m128i top = _mm_unpacklo_epi8(_mm_unpacklo_epi8(load(t0), load(t1)), zero);
    __m128i bottom = _mm_unpacklo_epi8(_mm_unpacklo_epi8(load(b0), load(b1)), zero);
    top = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(top, acrossWeights), half), 8);
    bottom = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(bottom, acrossWeights), half), 8);
    __m128i pairs = _mm_unpacklo_epi16(_mm_packs_epi32(top, zero), _mm_packs_epi32(bottom, zero));
    __m128i result = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, downWeights), half), 8);
    std::int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(result, zero), zero));
    std::memcpy(out, &bytes, 4);
}

// Vector arithmetic within a texel, but still one texel at a time: nothing is read or written past
// count, so unlike the AVX2 form it needs no spare room in the taps or out.
void filterColumnsSse2(const std::uint8_t* top, const std::uint8_t* bottom, const ColumnTaps& columns,
                       std::int32_t down, std::int32_t count, std::uint8_t* out)
{
    for (std::int32_t i = 0; i < count; ++i) {
        const std::size_t first = std::size_t(columns.first[i]) * 4, second = std::size_t(columns.second[i]) * 4;
        filterTexelSse2(top + first, top + second, bottom + first, bottom + second, columns.weight[i], down,
                        out + std::size_t(i) * 4);
    }
}

void filterLineSse2(const TexelSource& picture, double uFirst, double uStep, double vFirst, double vStep,
                    std::int32_t count, std::uint8_t* out)
{
    const std::size_t stride = std::size_t(picture.width) * 4;
    for (std::int32_t i = 0; i < count; ++i) {
        FilterTap column = fixedTap(uFirst + uStep * double(i), picture.width);
        FilterTap tap = fixedTap(vFirst + vStep * double(i), picture.height);
        const std::uint8_t* top = picture.pixels + std::size_t(tap.first) * stride;
        const std::uint8_t* bottom = picture.pixels + std::size_t(tap.second) * stride;
        filterTexelSse2(top + std::size_t(column.first) * 4, top + std::size_t(column.second) * 4,
                        bottom + std::size_t(column.first) * 4, bottom + std::size_t(column.second) * 4, column.weight,
                        tap.weight, out + std::size_t(i) * 4);
    }
}

void filterLineOverSse2(const TexelSource& picture, double uFirst, double uStep, double vFirst, double vStep,
                        std::int32_t count, float alpha, std::int32_t, std::uint8_t* d)
{
    // A block of the row at a time, filtered into a row on the stack, then over; each pixel's
    // coordinates still counted from the first pixel.
    constexpr std::int32_t block = 64;
    std::uint8_t texels[block * 4];
    const std::size_t stride = std::size_t(picture.width) * 4;
    for (std::int32_t start = 0; start < count; start += block) {
        const std::int32_t n = std::min(block, count - start);
        for (std::int32_t k = 0; k < n; ++k) {
            const std::int32_t i = start + k;
            FilterTap column = fixedTap(uFirst + uStep * double(i), picture.width);
            FilterTap tap = fixedTap(vFirst + vStep * double(i), picture.height);
            const std::uint8_t* top = picture.pixels + std::size_t(tap.first) * stride;
            const std::uint8_t* bottom = picture.pixels + std::size_t(tap.second) * stride;
            filterTexelSse2(top + std::size_t(column.first) * 4, top + std::size_t(column.second) * 4,
                            bottom + std::size_t(column.first) * 4, bottom + std::size_t(column.second) * 4,
                            column.weight, tap.weight, texels + std::size_t(k) * 4);
        }
        overSse2(d + std::size_t(start) * 4, texels, n, alpha);
    }
}

// ---- AVX2: eight pixels at a time ---------------------------------------------------------

#define OSTREL_AVX2 __attribute__((target("avx2")))

// scaleTexelLanes on eight texels. The attribute lets a function use AVX2 without the whole build
// requiring it, so these functions may be called just where the processor has it, which Available
// checks. The lambda carries OSTREL_AVX2 too because it is a function of its own.
OSTREL_AVX2 inline __m256i scaleTexelLanes8(__m256i src, __m256 alphaLanes)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256 halfLanes = _mm256_set1_ps(0.5f);
    auto scaleLanes = [&](__m256i lanes) OSTREL_AVX2 {
        return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(lanes), alphaLanes), halfLanes));
    };
    // Unpacked and packed within each 128-bit half, so the bytes come back in their places.
    __m256i low = _mm256_unpacklo_epi8(src, zero);
    __m256i high = _mm256_unpackhi_epi8(src, zero);
    __m256i lowWords = _mm256_packs_epi32(scaleLanes(_mm256_unpacklo_epi16(low, zero)),
                                          scaleLanes(_mm256_unpackhi_epi16(low, zero)));
    __m256i highWords = _mm256_packs_epi32(scaleLanes(_mm256_unpacklo_epi16(high, zero)),
                                           scaleLanes(_mm256_unpackhi_epi16(high, zero)));
    return _mm256_packus_epi16(lowWords, highWords);
}

OSTREL_AVX2 inline bool allBytesZero(__m256i v)
{
    return _mm256_testz_si256(v, v);
}

// Eight source pixels over eight destination pixels: over()'s sums in 16-bit lanes.
OSTREL_AVX2 inline __m256i overLanes8(__m256i dst, __m256i src)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi16(255);
    const __m256i half = _mm256_set1_epi16(128);
    // Each 16-bit product d x (255 - a) + 128, rounded back to a byte.
    auto blend = [&](__m256i d, __m256i s) OSTREL_AVX2 {
        __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(d, _mm256_sub_epi16(full, a)), half);
        return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
    };
    // The unpacks take the lower and upper half of each 128-bit lane, so low holds pixels 0, 1, 4
    // and 5 and high holds 2, 3, 6 and 7. The pack works by the same lanes and restores the order.
    __m256i low = blend(_mm256_unpacklo_epi8(dst, zero), _mm256_unpacklo_epi8(src, zero));
    __m256i high = blend(_mm256_unpackhi_epi8(dst, zero), _mm256_unpackhi_epi8(src, zero));
    return _mm256_adds_epu8(src, _mm256_packus_epi16(low, high));
}

OSTREL_AVX2 void overAvx2(std::uint8_t* d, const std::uint8_t* s, std::int32_t count, float alpha)
{
    const bool scale = alpha < 1.0f;
    std::int32_t x = 0;
    const __m256 alphaLanes = _mm256_set1_ps(alpha);
    const __m256i alphaBytes = _mm256_set1_epi32(std::int32_t(0xFF000000u));
    for (; x + 8 <= count; x += 8) {
        __m256i src = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x * 4));
        if (allBytesZero(src))
            continue;
        if (scale)
            src = scaleTexelLanes8(src, alphaLanes);
        __m256i* target = reinterpret_cast<__m256i*>(d + x * 4);
        // All 32 mask bits set reads as -1 in an int: eight opaque pixels, stored without loading
        // the destination.
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(src, alphaBytes), alphaBytes)) == -1)
            _mm256_storeu_si256(target, src);
        else
            _mm256_storeu_si256(target, overLanes8(_mm256_loadu_si256(target), src));
    }
    // The last one to seven pixels four and one at a time: a masked load of pixels just written
    // waits for the writes to land.
    overSse2(d + x * 4, s + x * 4, count - x, alpha);
}

OSTREL_AVX2 void addAvx2(std::uint8_t* d, const std::uint8_t* s, std::int32_t count, float alpha)
{
    const bool scale = alpha < 1.0f;
    std::int32_t x = 0;
    const __m256 alphaLanes = _mm256_set1_ps(alpha);
    for (; x + 8 <= count; x += 8) {
        __m256i src = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x * 4));
        if (allBytesZero(src))
            continue;
        if (scale)
            src = scaleTexelLanes8(src, alphaLanes);
        __m256i dst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + x * 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x * 4), _mm256_adds_epu8(dst, src));
    }
    addSse2(d + x * 4, s + x * 4, count - x, alpha);
}

// a + (b - a) x w / 256 rounded, for eight texels a and b and each texel's weight w (0 to 255):
// (a (256 - w) + b w + 128) >> 8, lerpByte's sum, which never passes 65,408 in 16-bit lanes.
OSTREL_AVX2 inline __m256i lerpTexels8(__m256i a, __m256i b, __m256i weights)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i whole = _mm256_set1_epi16(256);
    const __m256i half = _mm256_set1_epi16(128);
    // Each texel's weight in its four channels' 16-bit lanes, laid out as the unpacks lay the
    // texels.
    const __m256i pairs = _mm256_or_si256(weights, _mm256_slli_epi32(weights, 16));
    const __m256i lowWeights = _mm256_unpacklo_epi32(pairs, pairs);
    const __m256i highWeights = _mm256_unpackhi_epi32(pairs, pairs);
    auto lerp = [&](__m256i x, __m256i y, __m256i w) OSTREL_AVX2 {
        __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(x, _mm256_sub_epi16(whole, w)), _mm256_mullo_epi16(y, w));
        // An unsigned shift: sums above 32767 would count as negative in a signed one. For 200 and
        // 220 at weight 128 the sum is 53760, and (53760 + 128) >> 8 is 210.
        return _mm256_srli_epi16(_mm256_add_epi16(sum, half), 8);
    };
    __m256i low = lerp(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero), lowWeights);
    __m256i high = lerp(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero), highWeights);
    return _mm256_packus_epi16(low, high);
}

// index counts texels, and the scale of 4 turns it into bytes. The gather reads four bytes at each
// index in all eight lanes, so lanes past the end of a run need an index inside the picture too.
OSTREL_AVX2 inline __m256i gatherTexels8(const std::uint8_t* pixels, __m256i index)
{
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(pixels), index, 4);
}

// Works in eights to the end: with a count of 10 it reads taps 10 to 15, gathers through them and
// stores 16 pixels. Those spare taps must therefore hold columns inside the picture, not just be
// readable.
OSTREL_AVX2 void filterColumnsAvx2(const std::uint8_t* top, const std::uint8_t* bottom, const ColumnTaps& columns,
                                   std::int32_t down, std::int32_t count, std::uint8_t* out)
{
    const __m256i downWeights = _mm256_set1_epi32(down);
    // A last block of fewer than eight pixels is worked out and stored whole (the taps and the
    // out row have room for it).
    for (std::int32_t i = 0; i < count; i += 8) {
        auto load = [&](const std::int32_t* field)
                        OSTREL_AVX2 { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(field + i)); };
        const __m256i first = load(columns.first), second = load(columns.second), across = load(columns.weight);
        __m256i upper = lerpTexels8(gatherTexels8(top, first), gatherTexels8(top, second), across);
        __m256i lower = lerpTexels8(gatherTexels8(bottom, first), gatherTexels8(bottom, second), across);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + std::size_t(i) * 4),
                            lerpTexels8(upper, lower, downWeights));
    }
}

// fixedTap for four coordinates: the first texel, the second and the weight, each clamped as
// fixedTap clamps. bounded + 0.5 + lift is the same sum; taking lift away again is exact (both
// lie within a factor of two), so its floor is fixedTap's truncation less lift.
struct Taps8 {
    __m256i first, second, weight;
};

// Four coordinates rounded to whole 1/256ths. floor is needed once the lift is taken off, since
// the value may be negative again: -0.7 gives -0.2 and then -1, as in fixedTap. The bound of 1e9
// keeps the result inside 32 bits.
OSTREL_AVX2 inline __m128i fixedLanes(__m256d scaled)
{
    const __m256d lift = _mm256_set1_pd(4294967296.0);
    // NaN gives -1e9, as in fixedTap: max first (NaN takes the second operand), then min.
    __m256d bounded = _mm256_min_pd(_mm256_max_pd(scaled, _mm256_set1_pd(-1e9)), _mm256_set1_pd(1e9));
    __m256d lifted = _mm256_add_pd(_mm256_add_pd(bounded, _mm256_set1_pd(0.5)), lift);
    return _mm256_cvttpd_epi32(_mm256_floor_pd(_mm256_sub_pd(lifted, lift)));
}

OSTREL_AVX2 inline Taps8 taps8(__m256d low, __m256d high, std::int32_t size)
{
    // Takes off half a texel, then splits as fixedTap does, with an arithmetic shift so that
    // negative values round down. In a picture 4 texels wide, 1000 gives 872: whole 3, weight 104,
    // and the second tap, 4, clamps back to 3.
    __m256i fixed = _mm256_sub_epi32(_mm256_set_m128i(fixedLanes(high), fixedLanes(low)), _mm256_set1_epi32(128));
    __m256i whole = _mm256_srai_epi32(fixed, 8);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i last = _mm256_set1_epi32(size - 1);
    auto clampLanes = [&](__m256i v) OSTREL_AVX2 { return _mm256_min_epi32(_mm256_max_epi32(v, zero), last); };
    return {clampLanes(whole), clampLanes(_mm256_add_epi32(whole, _mm256_set1_epi32(1))),
            _mm256_and_si256(fixed, _mm256_set1_epi32(255))};
}

// filterLine's texels eight pixels at a time, each pixel's coordinates counted from the first
// as the reference counts them, for a picture whose texel indices fit 32-bit lanes.
struct LineTexels8 {
    const std::uint8_t* pixels;
    std::int32_t width, height;
    __m256d uFirst, uStep, vFirst, vStep;
    __m256i widthLanes;
    // The numbers of the next eight pixels, counted from the line's start: the sole state that
    // next moves on.
    __m256d lowSteps, highSteps;

    static bool fits(const TexelSource& picture)
    {
        // The gathers take signed 32-bit indices, the largest being width x height - 1. The
        // product is made in 64 bits, since it could overflow in 32: 65536 x 32768 is 2^31 and
        // already refused.
        return std::int64_t(picture.width) * picture.height < (std::int64_t(1) << 31);
    }

    OSTREL_AVX2 LineTexels8(const TexelSource& picture, double u, double du, double v, double dv)
        : pixels(picture.pixels)
        , width(picture.width)
        , height(picture.height)
    {
        uFirst = _mm256_set1_pd(u);
        uStep = _mm256_set1_pd(du);
        vFirst = _mm256_set1_pd(v);
        vStep = _mm256_set1_pd(dv);
        widthLanes = _mm256_set1_epi32(width);
        lowSteps = _mm256_setr_pd(0, 1, 2, 3);
        highSteps = _mm256_setr_pd(4, 5, 6, 7);
    }

    // The texels of the next eight pixels, clamped to the picture like any others past the
    // line's end.
    OSTREL_AVX2 __attribute__((always_inline)) inline __m256i next()
    {
        // uFirst + uStep x i, as the reference sums it.
        Taps8 column = taps8(_mm256_add_pd(uFirst, _mm256_mul_pd(uStep, lowSteps)),
                             _mm256_add_pd(uFirst, _mm256_mul_pd(uStep, highSteps)), width);
        Taps8 row = taps8(_mm256_add_pd(vFirst, _mm256_mul_pd(vStep, lowSteps)),
                          _mm256_add_pd(vFirst, _mm256_mul_pd(vStep, highSteps)), height);
        // Whole numbers of this size add without error in double, so the steps stay exact; the
        // coordinates themselves aren't accumulated. Each call moves the object on by eight, so
        // next has to be called once for each block, in order, even when the block is then
        // skipped.
        const __m256d eight = _mm256_set1_pd(8);
        lowSteps = _mm256_add_pd(lowSteps, eight);
        highSteps = _mm256_add_pd(highSteps, eight);
        __m256i top = _mm256_mullo_epi32(row.first, widthLanes), bottom = _mm256_mullo_epi32(row.second, widthLanes);
        __m256i upper = lerpTexels8(gatherTexels8(pixels, _mm256_add_epi32(top, column.first)),
                                    gatherTexels8(pixels, _mm256_add_epi32(top, column.second)), column.weight);
        __m256i lower = lerpTexels8(gatherTexels8(pixels, _mm256_add_epi32(bottom, column.first)),
                                    gatherTexels8(pixels, _mm256_add_epi32(bottom, column.second)), column.weight);
        return lerpTexels8(upper, lower, row.weight);
    }
};

OSTREL_AVX2 void filterLineAvx2(const TexelSource& picture, double uFirst, double uStep, double vFirst, double vStep,
                                std::int32_t count, std::uint8_t* out)
{
    if (!LineTexels8::fits(picture)) {
        filterLineSse2(picture, uFirst, uStep, vFirst, vStep, count, out);
        return;
    }
    LineTexels8 line(picture, uFirst, uStep, vFirst, vStep);
    // A last block of fewer than eight pixels is worked out and stored whole: the out row has
    // room for it.
    for (std::int32_t i = 0; i < count; i += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + std::size_t(i) * 4), line.next());
}

// room counts the pixels from d to the end of the row and may exceed count. It decides how a last
// block of fewer than eight is handled: with room for eight, they are loaded, blended and put back
// under a mask; otherwise just the run's own pixels are touched.
OSTREL_AVX2 void filterLineOverAvx2(const TexelSource& picture, double uFirst, double uStep, double vFirst,
                                    double vStep, std::int32_t count, float alpha, std::int32_t room, std::uint8_t* d)
{
    if (!LineTexels8::fits(picture)) {
        filterLineOverSse2(picture, uFirst, uStep, vFirst, vStep, count, alpha, room, d);
        return;
    }
    LineTexels8 line(picture, uFirst, uStep, vFirst, vStep);
    const bool scale = alpha < 1.0f;
    const __m256 alphaLanes = _mm256_set1_ps(alpha);
    const __m256i alphaBytes = _mm256_set1_epi32(std::int32_t(0xFF000000u));
    const __m256i lanesInOrder = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (std::int32_t i = 0; i < count; i += 8) {
        __m256i src = line.next();
        // Clear texels leave the pixels as they were.
        if (allBytesZero(src))
            continue;
        if (scale)
            src = scaleTexelLanes8(src, alphaLanes);
        const std::int32_t n = std::min(count - i, 8);
        std::uint8_t* target = d + std::size_t(i) * 4;
        __m256i* pixels = reinterpret_cast<__m256i*>(target);
        if (n == 8) {
            if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(src, alphaBytes), alphaBytes)) == -1)
                _mm256_storeu_si256(pixels, src);
            else
                _mm256_storeu_si256(pixels, overLanes8(_mm256_loadu_si256(pixels), src));
            continue;
        }
        if (room - i < 8) {
            // Too near the row's end to read eight pixels: one at a time.
            alignas(32) std::uint8_t texels[32];
            _mm256_store_si256(reinterpret_cast<__m256i*>(texels), src);
            overReference(target, texels, n, 1.0f);
            continue;
        }
        // The pixels past the run are written back as they were.
        const __m256i dst = _mm256_loadu_si256(pixels);
        // n greater than the lane number: with n = 3, lanes 0 to 2 are set and take the blend,
        // lanes 3 to 7 keep dst.
        const __m256i inRun = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), lanesInOrder);
        _mm256_storeu_si256(pixels, _mm256_blendv_epi8(dst, overLanes8(dst, src), inRun));
    }
}

// The edge fade and colour of eight pixels at a time, each step the reference's.
struct EdgeLanes {
    __m256d originX, u0, dudx, uRow, v0, dvdx, vRow;
    __m256 strokeMult, threshold;
    __m256 colour[4];

    OSTREL_AVX2 explicit EdgeLanes(const EdgeRow& edge)
    {
        originX = _mm256_set1_pd(edge.originX);
        u0 = _mm256_set1_pd(edge.u);
        dudx = _mm256_set1_pd(edge.dudx);
        uRow = _mm256_set1_pd(edge.uRow);
        v0 = _mm256_set1_pd(edge.v);
        dvdx = _mm256_set1_pd(edge.dvdx);
        vRow = _mm256_set1_pd(edge.vRow);
        strokeMult = _mm256_set1_ps(edge.strokeMult);
        threshold = _mm256_set1_ps(edge.threshold);
        for (int ch = 0; ch < 4; ++ch)
            colour[ch] = _mm256_set1_ps(edge.colour[ch]);
    }

    // One plane at four pixel centres. The terms are added in the reference's order and rounded to
    // float last, since a different grouping could change the final bit, and with it a byte or a
    // threshold test.
    OSTREL_AVX2 inline __m128 plane(__m256d base, __m256d slope, __m256d rowTerm, __m256d centres) const
    {
        return _mm256_cvtpd_ps(
            _mm256_add_pd(_mm256_add_pd(base, _mm256_mul_pd(slope, _mm256_sub_pd(centres, originX))), rowTerm));
    }

    // The pixels x to x + 7 at their fades, whatever the threshold.
    OSTREL_AVX2 inline __m256i fadeColours(std::int32_t x, __m256& fade) const
    {
        const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
        // Centres as the reference makes them: double(x + i) + 0.5, exact.
        const __m256d first = _mm256_set1_pd(double(x) + 0.5);
        const __m256d low = _mm256_add_pd(_mm256_setr_pd(0, 1, 2, 3), first);
        const __m256d high = _mm256_add_pd(_mm256_setr_pd(4, 5, 6, 7), first);
        __m256 u = _mm256_set_m128(plane(u0, dudx, uRow, high), plane(u0, dudx, uRow, low));
        __m256 v = _mm256_set_m128(plane(v0, dvdx, vRow, high), plane(v0, dvdx, vRow, low));
        // min (a, b) takes b when either is NaN, as std::min (1, x) takes 1.
        __m256 across = _mm256_sub_ps(one,
                                      _mm256_andnot_ps(_mm256_set1_ps(-0.0f),
                                                       _mm256_sub_ps(_mm256_mul_ps(u, _mm256_set1_ps(2.0f)), one)));
        fade = _mm256_mul_ps(_mm256_min_ps(_mm256_mul_ps(across, strokeMult), one), _mm256_min_ps(v, one));
        __m256i pixels = _mm256_setzero_si256();
        for (int ch = 0; ch < 4; ++ch) {
            // clamp (c x fade, 0, 1): a NaN becomes 0 here and byte 0 in the reference too.
            __m256 value = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(colour[ch], fade), zero), one);
            __m256i bytes = _mm256_cvttps_epi32(
                _mm256_add_ps(_mm256_mul_ps(value, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
            // x86 stores the low byte first, so shifting channel ch up by 8 x ch puts it at byte
            // ch of its pixel. The values are at most 255, so the channels don't run into each
            // other.
            pixels = _mm256_or_si256(pixels, _mm256_slli_epi32(bytes, 8 * ch));
        }
        return pixels;
    }

    // The pixels x to x + 7, 0 where the fade is below the threshold; below has a bit set for each
    // of those.
    OSTREL_AVX2 inline __m256i colours(std::int32_t x, int& below) const
    {
        __m256 fade;
        const __m256i pixels = fadeColours(x, fade);
        // An ordered comparison is false for NaN, as the scalar < is, so such a pixel is kept.
        const __m256 isBelow = _mm256_cmp_ps(fade, threshold, _CMP_LT_OQ);
        below = _mm256_movemask_ps(isBelow);
        // Zeroed pixels leave the destination as it is when laid over it, which lets edgeOverAvx2
        // blend a whole block without masking out the faded ones.
        return _mm256_andnot_si256(_mm256_castps_si256(isBelow), pixels);
    }
};

// Runs shorter than these are worked out one pixel at a time: a fill's fringe and a thin stroke
// cross most rows in a pixel or two, where setting up eight lanes costs more than it saves
// (measured on each loop: its fades alone from three pixels, over the row from seven).
constexpr std::int32_t fewFades = 3;
constexpr std::int32_t fewPixelsOver = 7;

// Beyond the short-run cut, both outputs are written in eights: 10 pixels fill 16 colours and 16
// fades, so out and fades need room up to the next multiple of eight.
OSTREL_AVX2 void edgeFadesAvx2(const EdgeRow& edge, std::int32_t x, std::int32_t count, std::uint8_t* out, float* fades)
{
    if (count < fewFades) {
        edgeFadesReference(edge, x, count, out, fades);
        return;
    }
    const EdgeLanes lanes(edge);
    for (std::int32_t i = 0; i < count; i += 8) {
        // A last block of fewer than eight pixels is worked out and stored whole.
        __m256 fade;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + std::size_t(i) * 4), lanes.fadeColours(x + i, fade));
        _mm256_storeu_ps(fades + i, fade);
    }
}

// out is written in eights and needs room up to the next multiple of eight; keep gets exactly
// count bytes.
OSTREL_AVX2 bool edgeColoursAvx2(const EdgeRow& edge, std::int32_t x, std::int32_t count, std::uint8_t* out,
                                 std::uint8_t* keep)
{
    const EdgeLanes lanes(edge);
    bool skipped = false;
    for (std::int32_t i = 0; i < count; i += 8) {
        int below = 0;
        // A last block of fewer than eight pixels is worked out and stored whole.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + std::size_t(i) * 4), lanes.colours(x + i, below));
        const std::int32_t n = std::min(count - i, 8);
        // Lanes past the run don't count. With n = 3 the mask is 7: below 1010 in binary becomes
        // 010, so keep gets 1, 0, 1 and skipped is set, without the bit of lane 3.
        below &= (1 << n) - 1;
        skipped |= below != 0;
        for (int k = 0; k < n; ++k)
            keep[i + k] = std::uint8_t(((below >> k) & 1) ^ 1);
    }
    return skipped;
}

OSTREL_AVX2 void edgeOverAvx2(const EdgeRow& edge, std::int32_t x, std::int32_t count, std::int32_t room,
                              std::uint8_t* d)
{
    if (count < fewPixelsOver) {
        edgeOverReference(edge, x, count, room, d);
        return;
    }
    const EdgeLanes lanes(edge);
    for (std::int32_t i = 0; i < count; i += 8) {
        int below = 0;
        __m256i src = lanes.colours(x + i, below);
        const std::int32_t n = std::min(count - i, 8);
        if (n < 8 && room - i < 8) {
            // Too near the row's end to read eight pixels: one at a time.
            alignas(32) std::uint8_t texels[32];
            _mm256_store_si256(reinterpret_cast<__m256i*>(texels), src);
            // Pixels under the threshold are zero in texels, and overReference passes over those,
            // so they need no test of their own.
            overReference(d + std::size_t(i) * 4, texels, n, 1.0f);
            continue;
        }
        __m256i* target = reinterpret_cast<__m256i*>(d + std::size_t(i) * 4);
        const __m256i dst = _mm256_loadu_si256(target);
        __m256i result = overLanes8(dst, src);
        if (n < 8) {
            // The pixels past the run are written back as they were.
            const __m256i inRun = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
            result = _mm256_blendv_epi8(dst, result, inRun);
        }
        _mm256_storeu_si256(target, result);
    }
}
// Takes a row's runs eight columns at a time, however many runs fall in the eight, where
// edgeOverAvx2 would start afresh for each. The runs must go from left to right and not overlap,
// since a lane gets the planes of the last run starting at or before it and each pixel is blended
// once.
OSTREL_AVX2 void edgeOverRunsAvx2(const EdgeRun* runs, std::int32_t count, std::int32_t width, std::uint8_t* d)
{
    if (count <= 0)
        return;
    // The colour, stroke multiple and threshold are the first run's; each lane takes the planes
    // of the run it lies in.
    const EdgeLanes paint(*runs[0].edge);
    const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
    const __m256i lanesInOrder = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256d lowSteps = _mm256_setr_pd(0, 1, 2, 3), highSteps = _mm256_setr_pd(4, 5, 6, 7);
    auto plane = [](__m256d base, __m256d slope, __m256d originX, __m256d rowTerm, __m256d centres) OSTREL_AVX2 {
        return _mm256_cvtpd_ps(
            _mm256_add_pd(_mm256_add_pd(base, _mm256_mul_pd(slope, _mm256_sub_pd(centres, originX))), rowTerm));
    };
    std::int32_t r = 0;
    std::int32_t x = runs[0].from;
    while (r < count) {
        // Eight pixels from x, the first of them in run r: a gap between runs is skipped.
        x = std::max(x, runs[r].from);
        const std::int32_t end = x + 8;
        // Centres as the reference makes them: double(x + i) + 0.5, exact.
        const __m256d first = _mm256_set1_pd(double(x) + 0.5);
        const __m256d low = _mm256_add_pd(lowSteps, first), high = _mm256_add_pd(highSteps, first);
        const __m256i columns = _mm256_add_epi32(_mm256_set1_epi32(x), lanesInOrder);
        __m256 u = zero, v = zero;
        __m256i inRuns = _mm256_setzero_si256();
        for (std::int32_t j = r; j < count && runs[j].from < end; ++j) {
            const EdgeRow& e = *runs[j].edge;
            const __m256d originX = _mm256_set1_pd(e.originX), u0 = _mm256_set1_pd(e.u), dudx = _mm256_set1_pd(e.dudx),
                          uRow = _mm256_set1_pd(runs[j].uRow), v0 = _mm256_set1_pd(e.v), dvdx = _mm256_set1_pd(e.dvdx),
                          vRow = _mm256_set1_pd(runs[j].vRow);
            const __m256 runU = _mm256_set_m128(plane(u0, dudx, originX, uRow, high),
                                                plane(u0, dudx, originX, uRow, low));
            const __m256 runV = _mm256_set_m128(plane(v0, dvdx, originX, vRow, high),
                                                plane(v0, dvdx, originX, vRow, low));
            // The lanes from the run's first column on take its planes: the runs after it take
            // theirs from their own first columns.
            const __m256 fromHere = _mm256_castsi256_ps(
                _mm256_cmpgt_epi32(columns, _mm256_set1_epi32(runs[j].from - 1)));
            u = _mm256_blendv_ps(u, runU, fromHere);
            v = _mm256_blendv_ps(v, runV, fromHere);
            // A lane is in a run from its from up to, not including, its to. For runs 2 to 5 and 7
            // to 9 with x = 2, lanes 0 to 2 and 5 to 6 are set; lanes 3 and 4 (the gap) and 7
            // carry some run's planes but stay out.
            inRuns = _mm256_or_si256(inRuns,
                                     _mm256_andnot_si256(_mm256_cmpgt_epi32(columns, _mm256_set1_epi32(runs[j].to - 1)),
                                                         _mm256_castps_si256(fromHere)));
        }
        // The fade and colours as EdgeLanes works them out.
        const __m256 across = _mm256_sub_ps(
            one, _mm256_andnot_ps(_mm256_set1_ps(-0.0f), _mm256_sub_ps(_mm256_mul_ps(u, _mm256_set1_ps(2.0f)), one)));
        const __m256 fade = _mm256_mul_ps(_mm256_min_ps(_mm256_mul_ps(across, paint.strokeMult), one),
                                          _mm256_min_ps(v, one));
        auto channel = [&](int ch) OSTREL_AVX2 {
            const __m256 value = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(paint.colour[ch], fade), zero), one);
            return _mm256_cvttps_epi32(
                _mm256_add_ps(_mm256_mul_ps(value, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
        };
        const __m256i src = _mm256_or_si256(_mm256_or_si256(channel(0), _mm256_slli_epi32(channel(1), 8)),
                                            _mm256_or_si256(_mm256_slli_epi32(channel(2), 16),
                                                            _mm256_slli_epi32(channel(3), 24)));
        const __m256i below = _mm256_castps_si256(_mm256_cmp_ps(fade, paint.threshold, _CMP_LT_OQ));
        // Unlike in EdgeLanes::colours, pixels under the threshold aren't zeroed in src, so they
        // are taken out here along with the gaps.
        const __m256i drawn = _mm256_andnot_si256(below, inRuns);
        std::uint8_t* target = d + std::size_t(x) * 4;
        if (end <= width) {
            __m256i* pixels = reinterpret_cast<__m256i*>(target);
            const __m256i dst = _mm256_loadu_si256(pixels);
            _mm256_storeu_si256(pixels, _mm256_blendv_epi8(dst, overLanes8(dst, src), drawn));
        } else {
            // Too near the row's end to read eight pixels: one at a time.
            alignas(32) std::uint8_t texels[32];
            _mm256_store_si256(reinterpret_cast<__m256i*>(texels), src);
            const int drawnBits = _mm256_movemask_ps(_mm256_castsi256_ps(drawn));
            for (std::int32_t k = 0; k < width - x; ++k) {
                if ((drawnBits >> k) & 1)
                    overPixel(target + k * 4, texels + k * 4);
            }
        }
        // A run that reaches past x stays current and goes on in the next eight: one from 0 to 20
        // takes three passes. Runs that ended inside the eight are passed over together.
        x = end;
        while (r < count && runs[r].to <= x)
            ++r;
    }
}

OSTREL_AVX2 void edgeOverUnmarkedAvx2(const EdgeRow& edge, std::int32_t x, std::int32_t count, std::int32_t room,
                                      std::uint8_t* d, std::uint8_t* marks, bool mark)
{
    const EdgeLanes lanes(edge);
    const __m256i lanesInOrder = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (std::int32_t i = 0; i < count; i += 8) {
        const std::int32_t n = std::min(count - i, 8);
        if (std::all_of(marks + i, marks + i + n, [](std::uint8_t m) { return m != 0; }))
            continue;
        int below = 0;
        const __m256i src = lanes.colours(x + i, below);
        std::uint8_t* target = d + std::size_t(i) * 4;
        if (n < 8 && room - i < 8) {
            // Too near the row's end to read eight pixels: one at a time.
            alignas(32) std::uint8_t texels[32];
            _mm256_store_si256(reinterpret_cast<__m256i*>(texels), src);
            for (std::int32_t k = 0; k < n; ++k) {
                if (marks[i + k] || ((below >> k) & 1))
                    continue;
                if (mark)
                    marks[i + k] = 1;
                overPixel(target + k * 4, texels + k * 4);
            }
            continue;
        }
        // Loads eight marks and turns the zero ones into set lanes. This reads past the run when n
        // is below 8, so marks has to be readable as far as the row's room reaches, not just for
        // count bytes.
        const __m256i unmarked =
            _mm256_cmpeq_epi32(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(marks + i))),
                               _mm256_setzero_si256());
        const __m256i inRun = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), lanesInOrder);
        // Spreads the bits of below back into lanes: lane k is ANDed with 1 << k. With below = 5,
        // lanes 0 and 2 come out set.
        const __m256i belowLanes = _mm256_cmpgt_epi32(
            _mm256_and_si256(_mm256_set1_epi32(below), _mm256_sllv_epi32(_mm256_set1_epi32(1), lanesInOrder)),
            _mm256_setzero_si256());
        const __m256i drawn = _mm256_andnot_si256(belowLanes, _mm256_and_si256(unmarked, inRun));
        const int drawnBits = _mm256_movemask_ps(_mm256_castsi256_ps(drawn));
        if (!drawnBits)
            continue;
        __m256i* pixels = reinterpret_cast<__m256i*>(target);
        const __m256i dst = _mm256_loadu_si256(pixels);
        // The pixels not drawn are written back as they were.
        _mm256_storeu_si256(pixels, _mm256_blendv_epi8(dst, overLanes8(dst, src), drawn));
        // Marks are written one by one up to n, so bytes past the run keep their value, and the OR
        // leaves an earlier mark in place.
        if (mark) {
            for (int k = 0; k < n; ++k)
                marks[i + k] |= std::uint8_t((drawnBits >> k) & 1);
        }
    }
}
#endif

// The entries go by position and must follow the order of PixelRowLoops' members. The over and add
// loops have the same signature, so swapping those two would still compile.
const PixelRowLoops referenceLoops = {"reference",
                                      overReference,
                                      addReference,
                                      filterColumnsReference,
                                      filterLineReference,
                                      filterLineOverReference,
                                      edgeOverRunsReference,
                                      edgeColoursReference,
                                      edgeFadesReference,
                                      edgeOverReference,
                                      edgeOverUnmarkedReference};
#if OSTREL_PIXEL_ROWS_X86
const PixelRowLoops sse2Loops = {"sse2",
                                 overSse2,
                                 addSse2,
                                 filterColumnsSse2,
                                 filterLineSse2,
                                 filterLineOverSse2,
                                 edgeOverRunsReference,
                                 edgeColoursReference,
                                 edgeFadesReference,
                                 edgeOverReference,
                                 edgeOverUnmarkedReference};
// These functions are compiled for AVX2 and would fault on a processor without it, so the table is
// reached through Available alone.
const PixelRowLoops avx2Loops = {
    "avx2",           overAvx2,        addAvx2,       filterColumnsAvx2, filterLineAvx2,      filterLineOverAvx2,
    edgeOverRunsAvx2, edgeColoursAvx2, edgeFadesAvx2, edgeOverAvx2,      edgeOverUnmarkedAvx2};
#endif

// The forms this processor can run, from the scalar one to the widest. The order matters, as
// pixelRowLoops takes the last. The array has a slot for each of the three tables, so a new one
// needs it enlarged; slots from count on stay null.
struct Available {
    const PixelRowLoops* forms[3] = {};
    int count = 0;
    Available()
    {
        forms[count++] = &referenceLoops;
#if OSTREL_PIXEL_ROWS_X86
        forms[count++] = &sse2Loops;
        // Fills in the processor data that __builtin_cpu_supports reads, in case the first call
        // comes from a static initialiser that runs before the runtime has done it.
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2"))
            forms[count++] = &avx2Loops;
#endif
    }
};

const Available& available()
{
    // A local static is set up on first use, once even when threads arrive together, so callers in
    // static initialisers elsewhere get a finished list.
    static const Available forms;
    return forms;
}

} // namespace

const PixelRowLoops& pixelRowLoops()
{
    // The last form is the widest the processor has. The choice is made once and refers to a table
    // that lives as long as the program, so a caller can keep the reference.
    static const PixelRowLoops& chosen = *available().forms[available().count - 1];
    return chosen;
}

const PixelRowLoops& referencePixelRowLoops()
{
    return referenceLoops;
}

// Hands out the shared array itself, the reference form first, and sets count to its filled
// entries. It lives as long as the program and isn't the caller's to free.
const PixelRowLoops* const* availablePixelRowLoops(int& count)
{
    count = available().count;
    return available().forms;
}

} // namespace ostrel
