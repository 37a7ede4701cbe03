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

} // namespace

bool MemorySurface::resize(std::int32_t width, std::int32_t height)
{
    m_width = 0;
    m_height = 0;
    m_dirtyTop = m_dirtyBottom = 0;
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
    // The pixels whose centres the quad holds: a centre on its left or top edge is inside, one on
    // its right or bottom edge is not.
    auto firstCentre = [](float edge) { return std::int32_t(std::ceil(std::clamp(edge, -1e8f, 1e8f) - 0.5f)); };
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

} // namespace ostrel
