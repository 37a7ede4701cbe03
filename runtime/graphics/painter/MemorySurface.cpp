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
void overRow(std::uint8_t* d, const std::uint8_t* s, std::int32_t count, float alpha)
{
    const bool scale = alpha < 1.0f;
    std::int32_t x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(128);
    const __m128 alphaLanes = _mm_set1_ps(alpha);
    const __m128 halfLanes = _mm_set1_ps(0.5f);
    // Each 16-bit product d x (255 - a) + 128, rounded back to a byte.
    auto blend = [&](__m128i dst, __m128i src) {
        __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(src, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        __m128i t = _mm_add_epi16(_mm_mullo_epi16(dst, _mm_sub_epi16(full, alpha)), half);
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    // Four bytes (32-bit lanes) times the alpha, plus a half, truncated: scaleByte's sum.
    auto scaleLanes = [&](__m128i lanes) {
        return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(lanes), alphaLanes), halfLanes));
    };
    auto scaleTexels = [&](__m128i src) {
        __m128i low = _mm_unpacklo_epi8(src, zero);
        __m128i high = _mm_unpackhi_epi8(src, zero);
        __m128i lowWords = _mm_packs_epi32(scaleLanes(_mm_unpacklo_epi16(low, zero)),
                                           scaleLanes(_mm_unpackhi_epi16(low, zero)));
        __m128i highWords = _mm_packs_epi32(scaleLanes(_mm_unpacklo_epi16(high, zero)),
                                            scaleLanes(_mm_unpackhi_epi16(high, zero)));
        return _mm_packus_epi16(lowWords, highWords);
    };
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
                             bool replace)
{
    x0 = std::max(x0, m_clipX0);
    y0 = std::max(y0, m_clipY0);
    x1 = std::min(x1, m_clipX1);
    y1 = std::min(y1, m_clipY1);
    if (x0 >= x1 || y0 >= y1)
        return;
    const std::uint8_t source[4] = {toByte(colour[0]), toByte(colour[1]), toByte(colour[2]), toByte(colour[3])};
    markRows(y0, y1);
    if (replace || source[3] == 255) {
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
    if (std::all_of(source, source + 4, [](std::uint8_t c) { return c == 0; }))
        return;
    for (std::int32_t y = y0; y < y1; ++y) {
        forEachRun(y, x0, x1, [&](std::int32_t from, std::int32_t to) {
            std::uint8_t* d = row(y) + std::size_t(from) * 4;
            for (std::int32_t x = from; x < to; ++x, d += 4)
                over(d, source);
        });
    }
}

void MemorySurface::drawPicture(const Picture& picture, std::int32_t sx, std::int32_t sy, std::int32_t dx,
                                std::int32_t dy, std::int32_t width, std::int32_t height, float alpha, bool replace)
{
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0)
        return;
    std::int32_t x0 = std::max(dx, m_clipX0), y0 = std::max(dy, m_clipY0);
    std::int32_t x1 = std::min(dx + width, m_clipX1), y1 = std::min(dy + height, m_clipY1);
    if (x0 >= x1 || y0 >= y1)
        return;
    markRows(y0, y1);
    const bool scale = alpha < 1.0f;
    const float a = scale ? std::max(alpha, 0.0f) : 1.0f;
    const std::size_t pictureStride = std::size_t(picture.width) * 4;
    // Texel columns of the destination columns: clamped to the edge, as the texture's sampler clamps.
    std::int32_t firstColumn = sx + (x0 - dx);
    bool inside = firstColumn >= 0 && firstColumn + (x1 - x0) <= picture.width;
    std::vector<std::int32_t> columns;
    if (!inside) {
        columns.resize(std::size_t(x1 - x0));
        for (std::int32_t x = x0; x < x1; ++x)
            columns[std::size_t(x - x0)] = std::clamp(sx + (x - dx), 0, picture.width - 1);
    }
    std::uint8_t texel[4];
    for (std::int32_t y = y0; y < y1; ++y) {
        std::int32_t ty = std::clamp(sy + (y - dy), 0, picture.height - 1);
        const std::uint8_t* sourceRow = picture.pixels + std::size_t(ty) * pictureStride;
        forEachRun(y, x0, x1, [&](std::int32_t from, std::int32_t to) {
            std::uint8_t* d = row(y) + std::size_t(from) * 4;
            if (inside && !replace) {
                overRow(d, sourceRow + std::size_t(firstColumn + (from - x0)) * 4, to - from, a);
                return;
            }
            for (std::int32_t x = from; x < to; ++x, d += 4) {
                std::int32_t tx = inside ? firstColumn + (x - x0) : columns[std::size_t(x - x0)];
                const std::uint8_t* s = sourceRow + std::size_t(tx) * 4;
                if (scale) {
                    for (int c = 0; c < 4; ++c)
                        texel[c] = scaleByte(s[c], a);
                    s = texel;
                }
                if (replace || s[3] == 255) {
                    std::memcpy(d, s, 4);
                } else if (s[0] | s[1] | s[2] | s[3]) {
                    over(d, s);
                }
            }
        });
    }
}

} // namespace ostrel
