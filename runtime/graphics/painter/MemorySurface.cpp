#include "runtime/graphics/painter/MemorySurface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrel {

namespace {

// x * y / 255, rounded to nearest, exactly for every pair of bytes: how an 8-bit colour
// buffer multiplies.
inline std::uint32_t mul255(std::uint32_t x, std::uint32_t y)
{
    std::uint32_t t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

inline std::uint8_t toByte(float value)
{
    return std::uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// A texel byte times the alpha (0 to 1), rounded as the colour buffer stores the product. The
// four-pixel loop below computes the same sum in the same float steps.
inline std::uint8_t scaleByte(std::uint8_t value, float alpha)
{
    return std::uint8_t(float(value) * alpha + 0.5f);
}

// The source pixel over the destination pixel.
inline void over(std::uint8_t* d, const std::uint8_t* s)
{
    std::uint32_t inverse = 255u - s[3];
    for (int c = 0; c < 4; ++c)
        d[c] = std::uint8_t(std::min<std::uint32_t>(255u, s[c] + mul255(d[c], inverse)));
}

// The source pixel scaled by alpha, over the destination pixel.
inline void overScaled(std::uint8_t* d, const std::uint8_t* s, float alpha)
{
    const std::uint8_t scaled[4] = {scaleByte(s[0], alpha), scaleByte(s[1], alpha), scaleByte(s[2], alpha),
                                    scaleByte(s[3], alpha)};
    if (scaled[3] == 255)
        std::memcpy(d, scaled, 4);
    else if (scaled[0] | scaled[1] | scaled[2] | scaled[3])
        over(d, scaled);
}

// count source pixels, scaled by alpha (1: unscaled), over as many destination pixels, four at a
// time where the processor can: the same sums as over() and scaleByte(), on 16-bit and float lanes.
#if defined(__SSE2__)
// Four texels' bytes times the alpha, plus a half, truncated: scaleByte's sum, in lanes.
inline __m128i scaleTexelLanes(__m128i src, __m128 alphaLanes)
{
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
#endif

void overRow(std::uint8_t* d, const std::uint8_t* s, std::int32_t count, float alpha)
{
    const bool scale = alpha < 1.0f;
    std::int32_t x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(128);
    const __m128 alphaLanes = _mm_set1_ps(alpha);
    // Each 16-bit product d x (255 - a) + 128, rounded back to a byte.
    auto blend = [&](__m128i dst, __m128i src) {
        __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(src, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        __m128i t = _mm_add_epi16(_mm_mullo_epi16(dst, _mm_sub_epi16(full, alpha)), half);
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    auto scaleTexels = [&](__m128i src) { return scaleTexelLanes(src, alphaLanes); };
    const __m128i alphaBytes = _mm_set1_epi32(std::int32_t(0xFF000000u));
    for (; x + 4 <= count; x += 4) {
        __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x * 4));
        // Sprites are mostly wholly clear or wholly opaque: four such texels need no sums.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(src, zero)) == 0xFFFF)
            continue;
        if (scale)
            src = scaleTexels(src);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(src, alphaBytes), alphaBytes)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x * 4), src);
            continue;
        }
        __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x * 4));
        __m128i low = blend(_mm_unpacklo_epi8(dst, zero), _mm_unpacklo_epi8(src, zero));
        __m128i high = blend(_mm_unpackhi_epi8(dst, zero), _mm_unpackhi_epi8(src, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x * 4), _mm_adds_epu8(src, _mm_packus_epi16(low, high)));
    }
#endif
    for (; x < count; ++x) {
        if (scale)
            overScaled(d + x * 4, s + x * 4, alpha);
        else
            over(d + x * 4, s + x * 4);
    }
}

using Factor = MemorySurface::Factor;
using Operation = MemorySurface::Operation;

inline std::uint32_t factorValue(Factor factor, const std::uint8_t* s, const std::uint8_t* d)
{
    switch (factor) {
    case Factor::Zero:
        return 0;
    case Factor::One:
        return 255;
    case Factor::SourceAlpha:
        return s[3];
    case Factor::OneMinusSourceAlpha:
        return 255u - s[3];
    case Factor::DestinationAlpha:
        return d[3];
    case Factor::OneMinusDestinationAlpha:
        return 255u - d[3];
    }
    return 0;
}

// Whether a clear source pixel leaves the destination as it was: its factor is then 1.
inline bool keepsUnderClear(Operation operation)
{
    return operation.destination == Factor::One || operation.destination == Factor::OneMinusSourceAlpha;
}

// The source pixel with the operation onto the destination pixel: each term rounded as an
// 8-bit colour buffer multiplies, the sum saturated.
inline void blendPixel(std::uint8_t* d, const std::uint8_t* s, Operation operation)
{
    std::uint32_t fs = factorValue(operation.source, s, d);
    std::uint32_t fd = factorValue(operation.destination, s, d);
    for (int c = 0; c < 4; ++c)
        d[c] = std::uint8_t(std::min<std::uint32_t>(255u, mul255(s[c], fs) + mul255(d[c], fd)));
}

// count source pixels, scaled by alpha (1: unscaled), added to as many destination pixels,
// each channel saturated at 255: lighter.
void addRow(std::uint8_t* d, const std::uint8_t* s, std::int32_t count, float alpha)
{
    const bool scale = alpha < 1.0f;
    std::int32_t x = 0;
#if defined(__SSE2__)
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
#endif
    for (; x < count; ++x) {
        for (int c = 0; c < 4; ++c) {
            std::uint32_t value = scale ? scaleByte(s[x * 4 + c], alpha) : s[x * 4 + c];
            d[x * 4 + c] = std::uint8_t(std::min<std::uint32_t>(255u, d[x * 4 + c] + value));
        }
    }
}

// count source pixels, scaled by alpha (1: unscaled), onto as many destination pixels with the
// operation.
void compositeRow(std::uint8_t* d, const std::uint8_t* s, std::int32_t count, float alpha, Operation operation)
{
    if (operation == Operation::sourceOver()) {
        overRow(d, s, count, alpha);
        return;
    }
    if (operation == Operation::lighter()) {
        addRow(d, s, count, alpha);
        return;
    }
    const bool scale = alpha < 1.0f;
    if (operation == Operation::copy()) {
        if (!scale) {
            std::memcpy(d, s, std::size_t(count) * 4);
            return;
        }
        for (std::int32_t i = 0; i < count * 4; ++i)
            d[i] = scaleByte(s[i], alpha);
        return;
    }
    const bool skipClear = keepsUnderClear(operation);
    std::uint8_t texel[4];
    for (std::int32_t x = 0; x < count; ++x, d += 4, s += 4) {
        const std::uint8_t* source = s;
        if (scale) {
            for (int c = 0; c < 4; ++c)
                texel[c] = scaleByte(s[c], alpha);
            source = texel;
        }
        if (skipClear && !(source[0] | source[1] | source[2] | source[3]))
            continue;
        blendPixel(d, source, operation);
    }
}

// The rasteriser's 8-bit bilinear filter along one axis, for a pixel centre at texture
// coordinate t (0 to 1 across size texels): the coordinate in 1/256 of a texel, rounded to
// the nearest, less half a texel; its whole part names the first of the two texels (each
// clamped to the edge) and its low 8 bits weigh the second.
struct FilterTap {
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::int32_t weight = 0; // 0 to 255
};

FilterTap filterTap(float t, std::int32_t size)
{
    float scaled = t * float(size) * 256.0f;
    std::int32_t fixed = std::isfinite(scaled) ? std::int32_t(std::nearbyint(std::clamp(scaled, -1e9f, 1e9f))) : 0;
    fixed -= 128;
    std::int32_t whole = fixed >> 8;
    return {std::clamp(whole, 0, size - 1), std::clamp(whole + 1, 0, size - 1), fixed & 255};
}

// filterTap for a coordinate already counted in 1/256 of a texel (t x size x 256).
inline FilterTap fixedTap(double scaled, std::int32_t size)
{
    // Rounded to the nearest by truncating a value made positive.
    constexpr double lift = 4294967296.0;
    const double bounded = scaled > -1e9 ? (scaled < 1e9 ? scaled : 1e9) : -1e9;
    std::int32_t fixed = std::int32_t(std::int64_t(bounded + 0.5 + lift) - std::int64_t(lift)) - 128;
    std::int32_t whole = fixed >> 8;
    return {std::clamp(whole, 0, size - 1), std::clamp(whole + 1, 0, size - 1), fixed & 255};
}

// a + (b - a) x weight / 256, rounded to the nearest, as the filter blends two 8-bit values.
inline std::uint8_t lerpByte(std::int32_t a, std::int32_t b, std::int32_t weight)
{
    return std::uint8_t(a + ((weight * (b - a) + 128) >> 8));
}

// The four channels of one filtered texel from the two texels of the row above (t0, t1) and
// the two below (b0, b1), blended across by the column's weight and down by the row's.
inline void filterTexel(const std::uint8_t* t0, const std::uint8_t* t1, const std::uint8_t* b0, const std::uint8_t* b1,
                        std::int32_t across, std::int32_t down, std::uint8_t* out)
{
#if defined(__SSE2__)
    // Each blend is (256 a + w (b - a) + 128) >> 8, lerpByte's sum: a and b side by side in
    // 16-bit lanes, multiplied by (256 - w, w) and added pairwise into 32 bits.
    auto load = [](const std::uint8_t* texel) {
        std::int32_t bytes;
        std::memcpy(&bytes, texel, 4);
        return _mm_cvtsi32_si128(bytes);
    };
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(128);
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
#else
    for (int c = 0; c < 4; ++c)
        out[c] = lerpByte(lerpByte(t0[c], t1[c], across), lerpByte(b0[c], b1[c], across), down);
#endif
}

// A triangle's pixels as the rasteriser finds them: each corner snapped to 1/256 of a pixel,
// the pixels whose centres lie inside taken, and a centre on an edge given to one of the two
// triangles that share that edge only (the edge's tie rule), so that the triangles of a fan or a
// strip never both take a pixel.
constexpr std::int64_t subpixel = 256;
// Corners farther out than this (in pixels) are not drawn here: the products below stay within
// 64 bits.
constexpr float triangleReach = float(1 << 20);

// The whole number at or below a value within +-2^40, without a call to the C library.
inline std::int64_t floorOf(double value)
{
    constexpr double lift = 1099511627776.0; // 2^40
    return std::int64_t(value + lift) - std::int64_t(lift);
}

std::int64_t floorDiv(std::int64_t n, std::int64_t d) // d > 0
{
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}

struct TriangleEdges {
    // Each edge's start and run, the triangle turned so that its inside is on the left of
    // every edge (the edge function positive).
    std::int64_t px[3], py[3], dx[3], dy[3];
    bool tie[3];
    // 1 / D of each edge's function along a row (below), for the estimate of its crossing.
    double inverse[3];
    std::int32_t top = 0, bottom = 0, left = 0, right = 0;
};

// False for a triangle with no area, or out of reach.
bool setUpTriangle(const MemorySurface::ShadedVertex& a, const MemorySurface::ShadedVertex& b,
                   const MemorySurface::ShadedVertex& c, TriangleEdges& t)
{
    const MemorySurface::ShadedVertex* v[3] = {&a, &b, &c};
    std::int64_t x[3], y[3];
    for (int i = 0; i < 3; ++i) {
        if (!(std::fabs(v[i]->x) <= triangleReach && std::fabs(v[i]->y) <= triangleReach))
            return false;
        x[i] = floorOf(double(v[i]->x) * double(subpixel) + 0.5);
        y[i] = floorOf(double(v[i]->y) * double(subpixel) + 0.5);
    }
    std::int64_t area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
    if (area == 0)
        return false;
    if (area < 0) {
        std::swap(x[1], x[2]);
        std::swap(y[1], y[2]);
    }
    for (int i = 0; i < 3; ++i) {
        int next = (i + 1) % 3;
        t.px[i] = x[i];
        t.py[i] = y[i];
        t.dx[i] = x[next] - x[i];
        t.dy[i] = y[next] - y[i];
        t.tie[i] = t.dy[i] < 0 || (t.dy[i] == 0 && t.dx[i] > 0);
        t.inverse[i] = t.dy[i] != 0 ? 1.0 / double(-subpixel * t.dy[i]) : 0.0;
    }
    std::int64_t minX = std::min({x[0], x[1], x[2]}), maxX = std::max({x[0], x[1], x[2]});
    std::int64_t minY = std::min({y[0], y[1], y[2]}), maxY = std::max({y[0], y[1], y[2]});
    // The pixels whose centres lie within the corners' bounds.
    t.left = std::int32_t(floorDiv(minX - subpixel / 2 + subpixel - 1, subpixel));
    t.right = std::int32_t(floorDiv(maxX - subpixel / 2, subpixel)) + 1;
    t.top = std::int32_t(floorDiv(minY - subpixel / 2 + subpixel - 1, subpixel));
    t.bottom = std::int32_t(floorDiv(maxY - subpixel / 2, subpixel)) + 1;
    return true;
}

// Calls span(y, from, to) for each row of [y0, y1) with the columns [from, to) of [x0, x1) whose
// centres the triangle holds.
template<typename Span>
void forEachTriangleSpan(const TriangleEdges& t, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                         Span&& span)
{
    x0 = std::max(x0, t.left);
    x1 = std::min(x1, t.right);
    y0 = std::max(y0, t.top);
    y1 = std::min(y1, t.bottom);
    for (std::int32_t y = y0; y < y1; ++y) {
        const std::int64_t centreY = std::int64_t(y) * subpixel + subpixel / 2;
        std::int64_t from = x0, to = x1;
        for (int i = 0; i < 3 && from < to; ++i) {
            // The edge function along the row: D x + K, positive inside (or zero, on an edge
            // that takes its ties). Where it changes sign is estimated in doubles and settled
            // on the exact sums.
            const std::int64_t d = -subpixel * t.dy[i];
            const std::int64_t k = t.dx[i] * (centreY - t.py[i]) - t.dy[i] * (subpixel / 2 - t.px[i]);
            const bool tie = t.tie[i];
            auto inside = [&](std::int64_t x) {
                const std::int64_t e = d * x + k;
                return e > 0 || (e == 0 && tie);
            };
            if (d == 0) {
                if (!inside(0))
                    from = to;
                continue;
            }
            double crossing = -double(k) * t.inverse[i];
            if (!(crossing > double(from) - 1))
                crossing = double(from) - 1;
            if (!(crossing < double(to) + 1))
                crossing = double(to) + 1;
            std::int64_t x = floorOf(crossing);
            if (d > 0) {
                // Inside from the first x on.
                while (x > from && inside(x - 1))
                    --x;
                while (x < to && !inside(x))
                    ++x;
                from = std::max(from, x);
            } else {
                // Inside up to the last x.
                ++x;
                while (x > from && !inside(x - 1))
                    --x;
                while (x < to && inside(x))
                    ++x;
                to = std::min(to, x);
            }
        }
        if (from < to)
            span(y, std::int32_t(from), std::int32_t(to));
    }
}

// An attribute across a triangle as the rasteriser interpolates it: a plane through its corners.
struct AttributePlane {
    double originX = 0, originY = 0;
    double u = 0, dudx = 0, dudy = 0;
    double v = 0, dvdx = 0, dvdy = 0;

    bool set(const MemorySurface::ShadedVertex& a, const MemorySurface::ShadedVertex& b,
             const MemorySurface::ShadedVertex& c)
    {
        const double bx = double(b.x) - a.x, by = double(b.y) - a.y, cx = double(c.x) - a.x, cy = double(c.y) - a.y;
        const double area = bx * cy - by * cx;
        if (area == 0 || !std::isfinite(area))
            return false;
        originX = a.x;
        originY = a.y;
        u = a.u;
        v = a.v;
        const double bu = double(b.u) - a.u, cu = double(c.u) - a.u, bv = double(b.v) - a.v, cv = double(c.v) - a.v;
        dudx = (bu * cy - cu * by) / area;
        dudy = (cu * bx - bu * cx) / area;
        dvdx = (bv * cy - cv * by) / area;
        dvdy = (cv * bx - bv * cx) / area;
        return true;
    }
    float uAt(double x, double y) const { return float(u + dudx * (x - originX) + dudy * (y - originY)); }
    float vAt(double x, double y) const { return float(v + dvdx * (x - originX) + dvdy * (y - originY)); }
};

} // namespace

bool MemorySurface::resize(std::int32_t width, std::int32_t height)
{
    m_width = 0;
    m_height = 0;
    m_dirtyTop = m_dirtyBottom = 0;
    m_mask = {};
    m_maskTop = m_maskBottom = 0;
    resetClip();
    if (width <= 0 || height <= 0) {
        m_pixels = {};
        return false;
    }
    try {
        m_pixels.assign(std::size_t(width) * std::size_t(height) * 4, 0);
    } catch (const std::bad_alloc&) {
        m_pixels = {};
        return false;
    }
    m_width = width;
    m_height = height;
    resetClip();
    return true;
}

void MemorySurface::ClipRuns::clear(std::int32_t firstRow)
{
    x0 = y0 = x1 = y1 = 0;
    top = firstRow;
    rowFirst.assign(1, 0);
    runs.clear();
}

void MemorySurface::ClipRuns::add(std::int32_t from, std::int32_t to)
{
    if (from >= to)
        return;
    if (std::int32_t(runs.size() / 2) > rowFirst.back() && runs.back() >= from) {
        runs.back() = std::max(runs.back(), to);
    } else {
        runs.push_back(from);
        runs.push_back(to);
    }
    if (runs.size() == 2) {
        x0 = runs[0];
        x1 = runs[1];
    } else {
        x0 = std::min(x0, from);
        x1 = std::max(x1, to);
    }
}

void MemorySurface::ClipRuns::endRow()
{
    std::int32_t row = top + std::int32_t(rowFirst.size()) - 1;
    if (std::int32_t(runs.size() / 2) > rowFirst.back()) {
        if (y0 == y1)
            y0 = row;
        y1 = row + 1;
    }
    rowFirst.push_back(std::int32_t(runs.size() / 2));
}

void MemorySurface::setClip(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1)
{
    m_clipRuns = nullptr;
    m_clipX0 = std::clamp(x0, 0, m_width);
    m_clipY0 = std::clamp(y0, 0, m_height);
    m_clipX1 = std::clamp(x1, m_clipX0, m_width);
    m_clipY1 = std::clamp(y1, m_clipY0, m_height);
}

void MemorySurface::setClip(const ClipRuns& runs)
{
    setClip(runs.x0, runs.y0, runs.x1, runs.y1);
    m_clipRuns = &runs;
}

void MemorySurface::resetClip()
{
    m_clipRuns = nullptr;
    m_clipX0 = m_clipY0 = 0;
    m_clipX1 = m_width;
    m_clipY1 = m_height;
}

template<typename Draw>
void MemorySurface::forEachRun(std::int32_t y, std::int32_t x0, std::int32_t x1, Draw&& draw) const
{
    if (!m_clipRuns) {
        draw(x0, x1);
        return;
    }
    const ClipRuns& clip = *m_clipRuns;
    std::int32_t r = y - clip.top;
    if (r < 0 || r + 1 >= std::int32_t(clip.rowFirst.size()))
        return;
    for (std::int32_t i = clip.rowFirst[std::size_t(r)]; i < clip.rowFirst[std::size_t(r) + 1]; ++i) {
        std::int32_t from = std::max(x0, clip.runs[std::size_t(i) * 2]);
        std::int32_t to = std::min(x1, clip.runs[std::size_t(i) * 2 + 1]);
        if (from < to)
            draw(from, to);
    }
}

void MemorySurface::markRows(std::int32_t y0, std::int32_t y1)
{
    if (y0 >= y1)
        return;
    if (m_dirtyTop == m_dirtyBottom) {
        m_dirtyTop = y0;
        m_dirtyBottom = y1;
        return;
    }
    m_dirtyTop = std::min(m_dirtyTop, y0);
    m_dirtyBottom = std::max(m_dirtyBottom, y1);
}

void MemorySurface::takeDirtyRows(std::int32_t& top, std::int32_t& bottom)
{
    top = m_dirtyTop;
    bottom = m_dirtyBottom;
    m_dirtyTop = m_dirtyBottom = 0;
}

void MemorySurface::fillRect(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, const float colour[4],
                             Operation operation)
{
    x0 = std::max(x0, m_clipX0);
    y0 = std::max(y0, m_clipY0);
    x1 = std::min(x1, m_clipX1);
    y1 = std::min(y1, m_clipY1);
    if (x0 >= x1 || y0 >= y1)
        return;
    const std::uint8_t source[4] = {toByte(colour[0]), toByte(colour[1]), toByte(colour[2]), toByte(colour[3])};
    const bool clear = !(source[0] | source[1] | source[2] | source[3]);
    if (clear && keepsUnderClear(operation))
        return;
    markRows(y0, y1);
    if (operation == Operation::copy() || (operation == Operation::sourceOver() && source[3] == 255)) {
        if (!m_clipRuns) {
            std::uint8_t* first = row(y0) + std::size_t(x0) * 4;
            for (std::int32_t x = 0; x < x1 - x0; ++x)
                std::memcpy(first + std::size_t(x) * 4, source, 4);
            std::size_t bytes = std::size_t(x1 - x0) * 4;
            for (std::int32_t y = y0 + 1; y < y1; ++y)
                std::memcpy(row(y) + std::size_t(x0) * 4, first, bytes);
            return;
        }
        for (std::int32_t y = y0; y < y1; ++y) {
            forEachRun(y, x0, x1, [&](std::int32_t from, std::int32_t to) {
                std::uint8_t* d = row(y) + std::size_t(from) * 4;
                for (std::int32_t x = from; x < to; ++x, d += 4)
                    std::memcpy(d, source, 4);
            });
        }
        return;
    }
    if (operation == Operation::sourceOver()) {
        for (std::int32_t y = y0; y < y1; ++y) {
            forEachRun(y, x0, x1, [&](std::int32_t from, std::int32_t to) {
                std::uint8_t* d = row(y) + std::size_t(from) * 4;
                for (std::int32_t x = from; x < to; ++x, d += 4)
                    over(d, source);
            });
        }
        return;
    }
    // One row of the colour, blended onto each row with the operation's own loop.
    std::vector<std::uint8_t> colourRow(std::size_t(x1 - x0) * 4);
    for (std::size_t i = 0; i < colourRow.size(); i += 4)
        std::memcpy(colourRow.data() + i, source, 4);
    for (std::int32_t y = y0; y < y1; ++y) {
        forEachRun(y, x0, x1, [&](std::int32_t from, std::int32_t to) {
            compositeRow(row(y) + std::size_t(from) * 4, colourRow.data(), to - from, 1.0f, operation);
        });
    }
}

void MemorySurface::drawPicture(const Picture& picture, std::int32_t sx, std::int32_t sy, std::int32_t dx,
                                std::int32_t dy, std::int32_t width, std::int32_t height, float alpha,
                                Operation operation)
{
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0)
        return;
    std::int32_t x0 = std::max(dx, m_clipX0), y0 = std::max(dy, m_clipY0);
    std::int32_t x1 = std::min(dx + width, m_clipX1), y1 = std::min(dy + height, m_clipY1);
    if (x0 >= x1 || y0 >= y1)
        return;
    markRows(y0, y1);
    const float a = alpha < 1.0f ? std::max(alpha, 0.0f) : 1.0f;
    const std::size_t pictureStride = std::size_t(picture.width) * 4;
    // Texel columns of the destination columns: clamped to the edge, as the texture's sampler
    // clamps. A row that runs past the picture's edge is gathered first.
    std::int32_t firstColumn = sx + (x0 - dx);
    bool inside = firstColumn >= 0 && firstColumn + (x1 - x0) <= picture.width;
    std::vector<std::uint8_t> gathered;
    if (!inside)
        gathered.resize(std::size_t(x1 - x0) * 4);
    for (std::int32_t y = y0; y < y1; ++y) {
        std::int32_t ty = std::clamp(sy + (y - dy), 0, picture.height - 1);
        const std::uint8_t* sourceRow = picture.pixels + std::size_t(ty) * pictureStride;
        const std::uint8_t* texels = sourceRow + std::size_t(std::max(firstColumn, 0)) * 4;
        if (!inside) {
            for (std::int32_t x = x0; x < x1; ++x) {
                std::int32_t tx = std::clamp(sx + (x - dx), 0, picture.width - 1);
                std::memcpy(gathered.data() + std::size_t(x - x0) * 4, sourceRow + std::size_t(tx) * 4, 4);
            }
            texels = gathered.data();
        }
        forEachRun(y, x0, x1, [&](std::int32_t from, std::int32_t to) {
            compositeRow(row(y) + std::size_t(from) * 4, texels + std::size_t(from - x0) * 4, to - from, a, operation);
        });
    }
}

void MemorySurface::drawScaledPicture(const Picture& picture, const ScaledQuad& quad, float alpha, Operation operation)
{
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0)
        return;
    if (!(quad.x1 > quad.x0 && quad.y1 > quad.y0))
        return;
    // The pixels whose centres the quad holds, its edges snapped to 1/256 of a pixel as the
    // rasteriser snaps them: a centre on its left or top edge is inside, one on its right or
    // bottom edge is not.
    auto firstCentre = [](float edge) {
        const std::int64_t snappedEdge = floorOf(double(std::clamp(edge, -1e8f, 1e8f)) * double(subpixel) + 0.5);
        return std::int32_t(floorDiv(snappedEdge - subpixel / 2 + subpixel - 1, subpixel));
    };
    std::int32_t x0 = std::max(firstCentre(quad.x0), m_clipX0), x1 = std::min(firstCentre(quad.x1), m_clipX1);
    std::int32_t y0 = std::max(firstCentre(quad.y0), m_clipY0), y1 = std::min(firstCentre(quad.y1), m_clipY1);
    if (x0 >= x1 || y0 >= y1)
        return;
    markRows(y0, y1);
    const float a = alpha < 1.0f ? std::max(alpha, 0.0f) : 1.0f;
    // The texture coordinate at a pixel centre, as the rasteriser interpolates it across the quad.
    const float du = (quad.u1 - quad.u0) / (quad.x1 - quad.x0);
    const float dv = (quad.v1 - quad.v0) / (quad.y1 - quad.y0);
    std::vector<FilterTap> columns(std::size_t(x1 - x0));
    for (std::int32_t x = x0; x < x1; ++x)
        columns[std::size_t(x - x0)] = filterTap(quad.u0 + (float(x) + 0.5f - quad.x0) * du, picture.width);
    std::vector<std::uint8_t> filtered(std::size_t(x1 - x0) * 4);
    const std::size_t pictureStride = std::size_t(picture.width) * 4;
    for (std::int32_t y = y0; y < y1; ++y) {
        FilterTap tap = filterTap(quad.v0 + (float(y) + 0.5f - quad.y0) * dv, picture.height);
        const std::uint8_t* top = picture.pixels + std::size_t(tap.first) * pictureStride;
        const std::uint8_t* bottom = picture.pixels + std::size_t(tap.second) * pictureStride;
        forEachRun(y, x0, x1, [&](std::int32_t from, std::int32_t to) {
            for (std::int32_t x = from; x < to; ++x) {
                const FilterTap& column = columns[std::size_t(x - x0)];
                const std::uint8_t* t0 = top + std::size_t(column.first) * 4;
                const std::uint8_t* t1 = top + std::size_t(column.second) * 4;
                const std::uint8_t* b0 = bottom + std::size_t(column.first) * 4;
                const std::uint8_t* b1 = bottom + std::size_t(column.second) * 4;
                filterTexel(t0, t1, b0, b1, column.weight, tap.weight, filtered.data() + std::size_t(x - x0) * 4);
            }
            compositeRow(row(y) + std::size_t(from) * 4, filtered.data() + std::size_t(from - x0) * 4, to - from, a,
                         operation);
        });
    }
}

void MemorySurface::drawPictureQuad(const Picture& picture, const ShadedVertex corners[4], float alpha,
                                    Operation operation)
{
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0)
        return;
    const float a = alpha < 1.0f ? std::max(alpha, 0.0f) : 1.0f;
    const std::size_t pictureStride = std::size_t(picture.width) * 4;
    std::vector<std::uint8_t> filtered;
    // The quad's two triangles, as its indices draw them.
    const ShadedVertex* triangles[2][3] = {{&corners[2], &corners[1], &corners[0]},
                                           {&corners[1], &corners[2], &corners[3]}};
    for (const auto& triangle : triangles) {
        TriangleEdges edges;
        AttributePlane plane;
        if (!setUpTriangle(*triangle[0], *triangle[1], *triangle[2], edges)
            || !plane.set(*triangle[0], *triangle[1], *triangle[2]))
            continue;
        // The coordinates in 1/256 of a texel, as filterTap counts them.
        const double uScale = double(picture.width) * 256.0, vScale = double(picture.height) * 256.0;
        forEachTriangleSpan(
            edges, m_clipX0, m_clipY0, m_clipX1, m_clipY1, [&](std::int32_t y, std::int32_t x0, std::int32_t x1) {
                markRows(y, y + 1);
                forEachRun(y, x0, x1, [&](std::int32_t from, std::int32_t to) {
                    filtered.resize(std::size_t(to - from) * 4);
                    const double centreY = double(y) + 0.5, firstX = double(from) + 0.5;
                    const double uFirst = double(plane.uAt(firstX, centreY)) * uScale, uStep = plane.dudx * uScale;
                    const double vFirst = double(plane.vAt(firstX, centreY)) * vScale, vStep = plane.dvdx * vScale;
                    for (std::int32_t x = from; x < to; ++x) {
                        FilterTap column = fixedTap(uFirst + uStep * double(x - from), picture.width);
                        FilterTap tap = fixedTap(vFirst + vStep * double(x - from), picture.height);
                        const std::uint8_t* top = picture.pixels + std::size_t(tap.first) * pictureStride;
                        const std::uint8_t* bottom = picture.pixels + std::size_t(tap.second) * pictureStride;
                        filterTexel(top + std::size_t(column.first) * 4, top + std::size_t(column.second) * 4,
                                    bottom + std::size_t(column.first) * 4, bottom + std::size_t(column.second) * 4,
                                    column.weight, tap.weight, filtered.data() + std::size_t(x - from) * 4);
                    }
                    compositeRow(row(y) + std::size_t(from) * 4, filtered.data(), to - from, a, operation);
                });
            });
    }
}

void MemorySurface::fillTriangle(const ShadedVertex& a, const ShadedVertex& b, const ShadedVertex& c,
                                 const EdgePaint& paint, Operation operation, MaskUse mask)
{
    if (!paint.colour)
        return;
    TriangleEdges edges;
    AttributePlane plane;
    if (!setUpTriangle(a, b, c, edges) || !plane.set(a, b, c))
        return;
    if (mask != MaskUse::None && m_mask.size() != std::size_t(m_width) * std::size_t(m_height)) {
        try {
            m_mask.assign(std::size_t(m_width) * std::size_t(m_height), 0);
        } catch (const std::bad_alloc&) {
            m_mask = {};
            return;
        }
        m_maskTop = m_maskBottom = 0;
    }
    // The colour at a fade, as the colour buffer stores it; the last one is kept, since most
    // pixels of a triangle share the fade (all of a fan's, which lie inside the fringe).
    float lastFade = -1;
    std::uint8_t source[4] = {};
    auto colourAt = [&](float fade) {
        if (fade == lastFade)
            return;
        lastFade = fade;
        for (int ch = 0; ch < 4; ++ch)
            source[ch] = std::uint8_t(std::clamp(paint.colour[ch] * fade, 0.0f, 1.0f) * 255.0f + 0.5f);
    };
    // Without antialiasing, or with one edge coordinate at every corner, the fade is one value.
    const bool flat = !paint.antialias || (a.u == b.u && b.u == c.u && a.v == b.v && b.v == c.v);
    if (flat) {
        const float fade = paint.antialias
            ? std::min(1.0f, (1.0f - std::fabs(a.u * 2.0f - 1.0f)) * paint.strokeMult) * std::min(1.0f, a.v)
            : 1.0f;
        if (fade < paint.threshold)
            return;
        colourAt(fade);
    }
    const bool replaces = operation == Operation::copy()
        || (operation == Operation::sourceOver() && flat && source[3] == 255);
    const bool skipClear = operation != Operation::copy() && keepsUnderClear(operation);
    forEachTriangleSpan(
        edges, m_clipX0, m_clipY0, m_clipX1, m_clipY1, [&](std::int32_t y, std::int32_t x0, std::int32_t x1) {
            markRows(y, y + 1);
            if (mask == MaskUse::DrawAndMark) {
                m_maskTop = m_maskTop == m_maskBottom ? y : std::min(m_maskTop, y);
                m_maskBottom = std::max(m_maskBottom, y + 1);
            }
            const double centreY = double(y) + 0.5;
            std::uint8_t* marks = mask == MaskUse::None ? nullptr
                                                        : m_mask.data() + std::size_t(y) * std::size_t(m_width);
            forEachRun(y, x0, x1, [&](std::int32_t from, std::int32_t to) {
                std::uint8_t* d = row(y) + std::size_t(from) * 4;
                if (flat && !marks && replaces) {
                    for (std::int32_t x = from; x < to; ++x, d += 4)
                        std::memcpy(d, source, 4);
                    return;
                }
                for (std::int32_t x = from; x < to; ++x, d += 4) {
                    if (marks && marks[x])
                        continue;
                    if (!flat) {
                        const double centreX = double(x) + 0.5;
                        const float u = plane.uAt(centreX, centreY), v = plane.vAt(centreX, centreY);
                        const float fade = std::min(1.0f, (1.0f - std::fabs(u * 2.0f - 1.0f)) * paint.strokeMult)
                            * std::min(1.0f, v);
                        if (fade < paint.threshold)
                            continue;
                        colourAt(fade);
                    }
                    if (marks && mask == MaskUse::DrawAndMark)
                        marks[x] = 1;
                    if (operation == Operation::copy() || (operation == Operation::sourceOver() && source[3] == 255))
                        std::memcpy(d, source, 4);
                    else if (skipClear && !(source[0] | source[1] | source[2] | source[3]))
                        continue;
                    else if (operation == Operation::sourceOver())
                        over(d, source);
                    else
                        blendPixel(d, source, operation);
                }
            });
        });
}

void MemorySurface::clearMask()
{
    if (m_maskTop < m_maskBottom && !m_mask.empty())
        std::memset(m_mask.data() + std::size_t(m_maskTop) * std::size_t(m_width), 0,
                    std::size_t(m_maskBottom - m_maskTop) * std::size_t(m_width));
    m_maskTop = m_maskBottom = 0;
}

void MemorySurface::fillRuns(const ClipRuns& runs, const float colour[4], Operation operation)
{
    const std::uint8_t source[4] = {toByte(colour[0]), toByte(colour[1]), toByte(colour[2]), toByte(colour[3])};
    const bool clear = !(source[0] | source[1] | source[2] | source[3]);
    if (clear && operation != Operation::copy() && keepsUnderClear(operation))
        return;
    const bool replaces = operation == Operation::copy() || (operation == Operation::sourceOver() && source[3] == 255);
    const std::int32_t y0 = std::max(runs.y0, m_clipY0), y1 = std::min(runs.y1, m_clipY1);
    for (std::int32_t y = y0; y < y1; ++y) {
        const std::size_t r = std::size_t(y - runs.top);
        if (r + 1 >= runs.rowFirst.size())
            break;
        for (std::int32_t i = runs.rowFirst[r]; i < runs.rowFirst[r + 1]; ++i) {
            const std::int32_t x0 = std::max(runs.runs[std::size_t(i) * 2], m_clipX0);
            const std::int32_t x1 = std::min(runs.runs[std::size_t(i) * 2 + 1], m_clipX1);
            if (x0 >= x1)
                continue;
            markRows(y, y + 1);
            forEachRun(y, x0, x1, [&](std::int32_t from, std::int32_t to) {
                std::uint8_t* d = row(y) + std::size_t(from) * 4;
                for (std::int32_t x = from; x < to; ++x, d += 4) {
                    if (replaces)
                        std::memcpy(d, source, 4);
                    else if (operation == Operation::sourceOver())
                        over(d, source);
                    else
                        blendPixel(d, source, operation);
                }
            });
        }
    }
}

} // namespace ostrel
