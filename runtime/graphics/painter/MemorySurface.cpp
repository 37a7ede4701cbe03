#include "runtime/graphics/painter/MemorySurface.h"

#include "runtime/graphics/painter/PixelRows.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>

#if defined(__x86_64__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrel {

namespace {

using pixel::mul255;
using pixel::scaleByte;

inline std::uint8_t toByte(float value)
{
    return std::uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// The source pixel over the destination pixel.
inline void over(std::uint8_t* d, const std::uint8_t* s)
{
    std::uint32_t inverse = 255u - s[3];
    for (int c = 0; c < 4; ++c)
        d[c] = std::uint8_t(std::min<std::uint32_t>(255u, s[c] + mul255(d[c], inverse)));
}

// over() of one pixel: an opaque source is the source itself; the others take over()'s sums,
// four channels at once where the processor has SSE2.
inline void overOrCopy(std::uint8_t* d, const std::uint8_t* s)
{
    if (s[3] == 255) {
        std::memcpy(d, s, 4);
        return;
    }
#if defined(__x86_64__) && defined(__SSE2__)
    std::int32_t dBytes, sBytes;
    std::memcpy(&dBytes, d, 4);
    std::memcpy(&sBytes, s, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i source = _mm_cvtsi32_si128(sBytes);
    const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(dBytes), zero);
    const __m128i alpha = _mm_shufflelo_epi16(_mm_unpacklo_epi8(source, zero), _MM_SHUFFLE(3, 3, 3, 3));
    // d x (255 - a) / 255 rounded as mul255 rounds it, then s added, saturated.
    __m128i t = _mm_add_epi16(_mm_mullo_epi16(words, _mm_sub_epi16(_mm_set1_epi16(255), alpha)), _mm_set1_epi16(128));
    t = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    const std::int32_t result = _mm_cvtsi128_si32(_mm_adds_epu8(source, _mm_packus_epi16(t, zero)));
    std::memcpy(d, &result, 4);
#else
    over(d, s);
#endif
}

// count pixels of one colour from d on, four at a time where the processor has SSE2.
inline void fillPixels(std::uint8_t* d, std::int32_t count, const std::uint8_t* colour)
{
    std::int32_t x = 0;
#if defined(__x86_64__) && defined(__SSE2__)
    std::int32_t bytes;
    std::memcpy(&bytes, colour, 4);
    const __m128i lanes = _mm_set1_epi32(bytes);
    for (; x + 4 <= count; x += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + std::size_t(x) * 4), lanes);
#endif
    for (; x < count; ++x)
        std::memcpy(d + std::size_t(x) * 4, colour, 4);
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

// count source pixels, scaled by alpha (1: unscaled), onto as many destination pixels with the
// operation.
void compositeRow(const PixelRowLoops& loops, std::uint8_t* d, const std::uint8_t* s, std::int32_t count, float alpha,
                  Operation operation)
{
    if (operation == Operation::sourceOver()) {
        loops.over(d, s, count, alpha);
        return;
    }
    if (operation == Operation::lighter()) {
        loops.add(d, s, count, alpha);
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
FilterTap filterTap(float t, std::int32_t size)
{
    float scaled = t * float(size) * 256.0f;
    std::int32_t fixed = std::isfinite(scaled) ? std::int32_t(std::nearbyint(std::clamp(scaled, -1e9f, 1e9f))) : 0;
    fixed -= 128;
    std::int32_t whole = fixed >> 8;
    return {std::clamp(whole, 0, size - 1), std::clamp(whole + 1, 0, size - 1), fixed & 255};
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

// floor(n / d) for d of either sign (not 0).
inline std::int64_t floorQuotient(std::int64_t n, std::int64_t d)
{
    return d > 0 ? floorDiv(n, d) : floorDiv(-n, -d);
}

// The columns of a triangle's rows whose centres it holds, found one row after another by
// walking each edge down the rows: from one row to the next an edge's function grows by the same
// whole number, so where it changes sign moves by the same whole number of columns give or take
// one, settled on the exact sums.
class TriangleWalk {
public:
    // Begins at row y, the columns cut to [x0, x1) as well.
    void start(const TriangleEdges& t, std::int32_t x0, std::int32_t x1, std::int32_t y)
    {
        m_from = std::max(x0, t.left);
        m_to = std::min(x1, t.right);
        const std::int64_t centreY = std::int64_t(y) * subpixel + subpixel / 2;
        for (int i = 0; i < 3; ++i) {
            Walk& w = m_walks[i];
            w.d = -subpixel * t.dy[i];
            w.k = t.dx[i] * (centreY - t.py[i]) - t.dy[i] * (subpixel / 2 - t.px[i]);
            w.step = t.dx[i] * subpixel;
            w.tie = t.tie[i];
            w.limit = w.tie ? -1 : 0;
            w.at = w.value = w.jump = w.jumpValue = 0;
            if (w.d != 0) {
                w.at = floorQuotient(-w.k, w.d);
                w.value = w.d * w.at + w.k;
                w.settle();
                w.jump = floorQuotient(-w.step, w.d);
                w.jumpValue = w.jump * w.d;
            }
        }
    }
    // The columns [from, to) of the row at hand; from >= to when there are none.
    void columns(std::int32_t& from, std::int32_t& to) const
    {
        std::int64_t first = m_from, end = m_to;
        for (const Walk& w : m_walks) {
            if (w.d > 0)
                first = std::max(first, w.at);
            else if (w.d < 0)
                end = std::min(end, w.at);
            else if (!w.inside(w.k))
                first = end;
        }
        from = std::int32_t(first);
        to = std::int32_t(std::max(first, end));
    }
    // On to the next row. The column where an edge's function changes sign moves by jump or by
    // one more: the function at the column moved by jump has grown by step + jump x D, which lies
    // in (-D, 0] for D > 0 and in [0, -D) for D < 0, so the column one further on never needs
    // taking back and the one before never joins. One test settles it, with no branch: where
    // the column falls is no more foreseeable than a line's slope.
    void next()
    {
        for (Walk& w : m_walks) {
            w.k += w.step;
            w.at += w.jump;
            w.value += w.step + w.jumpValue;
            const std::int64_t on = std::int64_t((w.value > w.limit) != (w.d > 0));
            w.at += on;
            w.value += w.d & -on;
        }
    }

private:
    // The fields a row changes (at, value, k) lie apart: written together as one wide word they
    // would be read back in halves on the next row, which waits for the write to land.
    struct Walk {
        // The edge function along the row, D x + K (D first).
        std::int64_t d = 0;
        // The column where the function changes sign: the first inside (D > 0) or the first
        // outside (D < 0).
        std::int64_t at = 0;
        // The function's largest value outside: -1 on an edge that takes a centre on it, else 0.
        std::int64_t limit = 0;
        // The function at the column.
        std::int64_t value = 0;
        // What K grows by a row, and K.
        std::int64_t step = 0, k = 0;
        // How far the column moves a row, give or take one, and the function's change for it.
        std::int64_t jump = 0, jumpValue = 0;
        bool tie = false;
        bool inside(std::int64_t e) const { return e > limit; }
        void settle()
        {
            if (d > 0) {
                while (inside(value - d)) {
                    --at;
                    value -= d;
                }
                while (!inside(value)) {
                    ++at;
                    value += d;
                }
            } else {
                while (!inside(value - d)) {
                    --at;
                    value -= d;
                }
                while (inside(value)) {
                    ++at;
                    value += d;
                }
            }
        }
    };
    Walk m_walks[3];
    std::int32_t m_from = 0, m_to = 0;
};

// Calls span(y, from, to) for each row of [y0, y1) with the columns [from, to) of [x0, x1) whose
// centres the triangle holds.
template<typename Span>
void walkTriangleSpans(const TriangleEdges& t, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                       Span&& span)
{
    y0 = std::max(y0, t.top);
    y1 = std::min(y1, t.bottom);
    if (std::max(x0, t.left) >= std::min(x1, t.right) || y0 >= y1)
        return;
    TriangleWalk walk;
    walk.start(t, x0, x1, y0);
    for (std::int32_t y = y0;;) {
        std::int32_t from, to;
        walk.columns(from, to);
        if (from < to)
            span(y, from, to);
        if (++y >= y1)
            break;
        walk.next();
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

// Threads that paint a frame's row bands beside the thread that asks, made when first needed and
// kept for the program's life.
class BandWorkers {
public:
    static constexpr int maxThreads = 8;

    static BandWorkers& shared()
    {
        static BandWorkers workers;
        return workers;
    }

    ~BandWorkers()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }

    // Calls work(band, worker) once for every band of [0, bands), on the caller (worker 0) and on
    // up to threads - 1 others, and returns when every band is done. A band goes to the first
    // thread free to take it: when the machine keeps the others waiting, the caller paints them all.
    template<typename Work>
    void run(int threads, std::int32_t bands, Work& work)
    {
        auto state = std::make_shared<Run>();
        state->bands = bands;
        state->threads = threads;
        state->context = &work;
        state->call = [](void* context, std::int32_t band, int worker) {
            (*static_cast<Work*>(context))(band, worker);
        };
        {
            std::lock_guard lock(m_mutex);
            while (int(m_threads.size()) < std::min(threads, maxThreads) - 1) {
                const int id = int(m_threads.size()) + 1;
                try {
                    m_threads.emplace_back([this, id] { serve(id); });
                } catch (const std::system_error&) {
                    break;
                }
            }
            state->generation = ++m_generation;
            m_run = state;
        }
        m_wake.notify_all();
        paint(*state, 0);
        std::unique_lock lock(m_mutex);
        m_finished.wait(lock, [&] { return state->done.load() == bands; });
        m_run = nullptr;
    }

private:
    struct Run {
        std::atomic<std::int32_t> next {0};
        std::atomic<std::int32_t> done {0};
        std::int32_t bands = 0;
        int threads = 0;
        std::uint64_t generation = 0;
        void* context = nullptr;
        void (*call)(void*, std::int32_t, int) = nullptr;
    };

    void paint(Run& state, int worker)
    {
        for (;;) {
            const std::int32_t band = state.next.fetch_add(1);
            if (band >= state.bands)
                return;
            state.call(state.context, band, worker);
            if (state.done.fetch_add(1) + 1 == state.bands) {
                std::lock_guard lock(m_mutex);
                m_finished.notify_all();
            }
        }
    }

    void serve(int id)
    {
        std::uint64_t seen = 0;
        for (;;) {
            std::shared_ptr<Run> state;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock,
                            [&] { return m_stop || (m_run && m_run->generation != seen && id < m_run->threads); });
                if (m_stop)
                    return;
                state = m_run;
                seen = state->generation;
            }
            // A run that ended before this thread woke has no band left: only its counters are
            // read, which the shared state keeps.
            paint(*state, id);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    std::vector<std::thread> m_threads;
    std::shared_ptr<Run> m_run;
    std::uint64_t m_generation = 0;
    bool m_stop = false;
};

} // namespace

// Where a stroke's triangle is walked to in a band: the row its walk has reached.
struct MemorySurface::StrokeWalk {
    TriangleWalk walk;
    // The triangle's fade, its row terms the row's at hand.
    EdgeRow edge;
    std::int32_t row = 0;
    bool started = false;
};

MemorySurface::Rows::Rows() = default;
MemorySurface::Rows::Rows(Rows&&) noexcept = default;
MemorySurface::Rows& MemorySurface::Rows::operator=(Rows&&) noexcept = default;
MemorySurface::Rows::~Rows() = default;

MemorySurface::MemorySurface()
    : m_loops(&pixelRowLoops())
{
}

bool MemorySurface::resize(std::int32_t width, std::int32_t height)
{
    m_width = 0;
    m_height = 0;
    m_rows.dirty = m_rows.marked = {};
    m_mask = {};
    // Draws kept for bands would paint rows that are gone.
    m_banding = false;
    m_steps.clear();
    m_bandClips.clear();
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
    m_clip.runs = nullptr;
    m_clip.x0 = std::clamp(x0, 0, m_width);
    m_clip.y0 = std::clamp(y0, 0, m_height);
    m_clip.x1 = std::clamp(x1, m_clip.x0, m_width);
    m_clip.y1 = std::clamp(y1, m_clip.y0, m_height);
}

void MemorySurface::setClip(const ClipRuns& runs)
{
    setClip(runs.x0, runs.y0, runs.x1, runs.y1);
    if (m_banding) {
        // The caller may change its runs before the recorded draws are painted.
        m_bandClips.push_back(runs);
        m_clip.runs = &m_bandClips.back();
    } else {
        m_clip.runs = &runs;
    }
}

void MemorySurface::resetClip()
{
    m_clip = {0, 0, m_width, m_height, nullptr};
}

template<typename Draw>
void MemorySurface::forEachRun(const Clip& clip, std::int32_t y, std::int32_t x0, std::int32_t x1, Draw&& draw)
{
    if (!clip.runs) {
        draw(x0, x1);
        return;
    }
    const ClipRuns& runs = *clip.runs;
    std::int32_t r = y - runs.top;
    if (r < 0 || r + 1 >= std::int32_t(runs.rowFirst.size()))
        return;
    for (std::int32_t i = runs.rowFirst[std::size_t(r)]; i < runs.rowFirst[std::size_t(r) + 1]; ++i) {
        std::int32_t from = std::max(x0, runs.runs[std::size_t(i) * 2]);
        std::int32_t to = std::min(x1, runs.runs[std::size_t(i) * 2 + 1]);
        if (from < to)
            draw(from, to);
    }
}

void MemorySurface::prefetchRow(std::int32_t y, std::int32_t x0, std::int32_t x1) const
{
#if defined(__x86_64__) && defined(__SSE2__)
    if (y >= m_height || x0 >= x1)
        return;
    const char* first = reinterpret_cast<const char*>(row(y) + std::size_t(x0) * 4);
    const char* last = reinterpret_cast<const char*>(row(y) + std::size_t(x1) * 4 - 1);
    for (const char* line = first; line <= last + 63 && line - first < 256; line += 64)
        _mm_prefetch(std::min(line, last), _MM_HINT_T0);
#else
    (void)y;
    (void)x0;
    (void)x1;
#endif
}

void MemorySurface::RowSpan::add(std::int32_t y0, std::int32_t y1)
{
    if (y0 >= y1)
        return;
    if (top == bottom) {
        top = y0;
        bottom = y1;
        return;
    }
    top = std::min(top, y0);
    bottom = std::max(bottom, y1);
}

void MemorySurface::takeDirtyRows(std::int32_t& top, std::int32_t& bottom)
{
    top = m_rows.dirty.top;
    bottom = m_rows.dirty.bottom;
    m_rows.dirty = {};
}

bool MemorySurface::readsItself(const Picture& picture) const
{
    const std::uint8_t* first = m_pixels.data();
    const std::uint8_t* end = first + m_pixels.size();
    const std::uint8_t* pictureEnd = picture.pixels + std::size_t(picture.width) * std::size_t(picture.height) * 4;
    return !m_pixels.empty() && picture.pixels < end && pictureEnd > first;
}

void* MemorySurface::KeptDraws::place(std::size_t bytes, std::size_t alignment)
{
    for (;;) {
        if (m_block < m_blocks.size()) {
            const std::size_t at = (m_used + alignment - 1) / alignment * alignment;
            if (at + bytes <= blockBytes) {
                m_used = at + bytes;
                return m_blocks[m_block].get() + at;
            }
            ++m_block;
            m_used = 0;
            continue;
        }
        m_blocks.push_back(std::make_unique<unsigned char[]>(blockBytes));
    }
}

template<typename Paint>
void MemorySurface::KeptDraws::add(std::int32_t top, std::int32_t bottom, Paint&& paint)
{
    using Painter = std::decay_t<Paint>;
    static_assert(sizeof(Painter) <= blockBytes && alignof(Painter) <= alignof(std::max_align_t));
    // Whatever may run out of memory comes before the painter is taken.
    if (m_draws.size() == m_draws.capacity())
        m_draws.reserve(std::max<std::size_t>(64, m_draws.size() * 2));
    void* memory = place(sizeof(Painter), alignof(Painter));
    Painter* painter = new (memory) Painter(std::forward<Paint>(paint));
    m_draws.push_back({top, bottom, painter,
                       [](void* kept, std::int32_t from, std::int32_t to, Rows& rows) {
                           (*static_cast<Painter*>(kept))(from, to, rows);
                       },
                       [](void* kept) { static_cast<Painter*>(kept)->~Painter(); }});
}

void MemorySurface::KeptDraws::clear()
{
    for (const Draw& draw : m_draws)
        draw.drop(draw.painter);
    m_draws.clear();
    m_block = 0;
    m_used = 0;
}

template<typename Paint>
void MemorySurface::schedule(std::int32_t top, std::int32_t bottom, Paint&& paint, bool now)
{
    if (top >= bottom)
        return;
    if (now && m_banding) {
        // A draw that reads the surface reads it as the draws before it left it: those are
        // painted first, and it is painted whole.
        paintSteps(1);
        paint(top, bottom, m_rows);
        return;
    }
    if (!m_banding) {
        paint(top, bottom, m_rows);
        return;
    }
    try {
        m_steps.add(top, bottom, std::forward<Paint>(paint));
    } catch (const std::bad_alloc&) {
        // Without room to keep it, the draw is painted now, after those kept.
        paintSteps(1);
        paint(top, bottom, m_rows);
    }
}

void MemorySurface::beginBands()
{
    m_banding = true;
}

void MemorySurface::finishBands(int threads)
{
    m_banding = false;
    paintSteps(threads);
}

void MemorySurface::paintSteps(int threads)
{
    if (m_steps.empty())
        return;
    if (threads <= 0)
        threads = bandThreads();
    threads = std::clamp(threads, 1, BandWorkers::maxThreads);
    // Bands of a few rows, taken in turn by whichever thread is free: a thread the machine
    // leaves waiting holds up one band, not a share of the frame.
    constexpr std::int32_t bandRows = 32;
    const std::int32_t bands = threads == 1 ? 1 : (m_height + bandRows - 1) / bandRows;
    const std::int32_t rowsPerBand = threads == 1 ? m_height : bandRows;
    if (std::int32_t(m_bandRows.size()) < threads)
        m_bandRows.resize(std::size_t(threads));
    std::atomic<std::int64_t> nanos {0};
    auto paintBand = [&](std::int32_t band, int worker) {
        const auto start = std::chrono::steady_clock::now();
        Rows& rows = worker == 0 ? m_rows : m_bandRows[std::size_t(worker)];
        // Marks are cleared within the band that made them; any left are kept for clearMask.
        const RowSpan marked = rows.marked;
        rows.marked = {};
        const std::int32_t top = band * rowsPerBand, bottom = std::min(m_height, top + rowsPerBand);
        for (const KeptDraws::Draw& step : m_steps.draws()) {
            const std::int32_t y0 = std::max(step.top, top), y1 = std::min(step.bottom, bottom);
            if (y0 < y1)
                step.paint(step.painter, y0, y1, rows);
        }
        rows.marked.add(marked.top, marked.bottom);
        nanos += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    };
    if (threads == 1)
        paintBand(0, 0);
    else
        BandWorkers::shared().run(threads, bands, paintBand);
    for (int worker = 1; worker < threads; ++worker) {
        Rows& rows = m_bandRows[std::size_t(worker)];
        m_rows.dirty.add(rows.dirty.top, rows.dirty.bottom);
        m_rows.marked.add(rows.marked.top, rows.marked.bottom);
        rows.dirty = rows.marked = {};
    }
    m_lastBandNanos = nanos.load();
    m_lastBandThreads = threads;
    m_steps.clear();
    // The clip in force may be a copy kept: it stays for the draws to come.
    if (m_clip.runs && !m_bandClips.empty() && m_clip.runs == &m_bandClips.back()) {
        while (m_bandClips.size() > 1)
            m_bandClips.pop_front();
    } else {
        m_bandClips.clear();
    }
}

int MemorySurface::bandThreads()
{
    // A frame is shared out only when painting the last one took longer than a display frame:
    // smaller frames gain less than waking the threads costs on a busy machine.
    constexpr std::int64_t displayFrame = 16'666'667;
    constexpr int firstWait = 60, longestWait = 3600;
    if (m_lastBandNanos <= displayFrame) {
        if (m_lastBandThreads == 1)
            m_oneThreadWait = firstWait;
        m_triedOneThread = false;
        return 1;
    }
    if (m_lastBandThreads == 1) {
        // A frame on one thread took longer: bands from now on, and after a try that found so,
        // the next try waits twice as long.
        if (m_triedOneThread)
            m_oneThreadWait = std::min(m_oneThreadWait * 2, longestWait);
        m_triedOneThread = false;
        m_bandedFrames = 0;
    } else if (++m_bandedFrames >= m_oneThreadWait) {
        // Painted in bands, the time summed over the threads overstates what one thread takes
        // (threads sharing the machine run slower each): a frame that one thread paints within
        // a display frame would stay in bands for good. Now and then a frame is painted on one
        // thread again to find out.
        m_bandedFrames = 0;
        m_triedOneThread = true;
        return 1;
    }
    return std::min(BandWorkers::maxThreads, int(std::max(1u, std::thread::hardware_concurrency())));
}

void MemorySurface::fillRect(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, const float colour[4],
                             Operation operation)
{
    x0 = std::max(x0, m_clip.x0);
    y0 = std::max(y0, m_clip.y0);
    x1 = std::min(x1, m_clip.x1);
    y1 = std::min(y1, m_clip.y1);
    if (x0 >= x1 || y0 >= y1)
        return;
    const std::array<std::uint8_t, 4> source = {toByte(colour[0]), toByte(colour[1]), toByte(colour[2]),
                                                toByte(colour[3])};
    const bool clear = !(source[0] | source[1] | source[2] | source[3]);
    if (clear && keepsUnderClear(operation))
        return;
    const Clip clip = m_clip;
    const PixelRowLoops* loops = m_loops;
    schedule(y0, y1, [this, x0, x1, source, operation, clip, loops](std::int32_t top, std::int32_t bottom, Rows& rows) {
        rows.dirty.add(top, bottom);
        if (operation == Operation::copy() || (operation == Operation::sourceOver() && source[3] == 255)) {
            for (std::int32_t y = top; y < bottom; ++y) {
                forEachRun(clip, y, x0, x1, [&](std::int32_t from, std::int32_t to) {
                    fillPixels(row(y) + std::size_t(from) * 4, to - from, source.data());
                });
            }
            return;
        }
        if (operation == Operation::sourceOver()) {
            for (std::int32_t y = top; y < bottom; ++y) {
                forEachRun(clip, y, x0, x1, [&](std::int32_t from, std::int32_t to) {
                    std::uint8_t* d = row(y) + std::size_t(from) * 4;
                    for (std::int32_t x = from; x < to; ++x, d += 4)
                        over(d, source.data());
                });
            }
            return;
        }
        // One row of the colour, blended onto each row with the operation's own loop.
        std::vector<std::uint8_t>& colourRow = rows.texels;
        colourRow.resize(std::size_t(x1 - x0) * 4);
        for (std::size_t i = 0; i < colourRow.size(); i += 4)
            std::memcpy(colourRow.data() + i, source.data(), 4);
        for (std::int32_t y = top; y < bottom; ++y) {
            forEachRun(clip, y, x0, x1, [&](std::int32_t from, std::int32_t to) {
                compositeRow(*loops, row(y) + std::size_t(from) * 4, colourRow.data(), to - from, 1.0f, operation);
            });
        }
    });
}

void MemorySurface::drawPicture(const Picture& picture, std::int32_t sx, std::int32_t sy, std::int32_t dx,
                                std::int32_t dy, std::int32_t width, std::int32_t height, float alpha,
                                Operation operation)
{
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0)
        return;
    std::int32_t x0 = std::max(dx, m_clip.x0), y0 = std::max(dy, m_clip.y0);
    std::int32_t x1 = std::min(dx + width, m_clip.x1), y1 = std::min(dy + height, m_clip.y1);
    if (x0 >= x1 || y0 >= y1)
        return;
    const float a = alpha < 1.0f ? std::max(alpha, 0.0f) : 1.0f;
    const Clip clip = m_clip;
    const PixelRowLoops* loops = m_loops;
    const bool now = readsItself(picture);
    auto paintRows = [=, this](std::int32_t top, std::int32_t bottom, Rows& rows) {
        rows.dirty.add(top, bottom);
        const std::size_t pictureStride = std::size_t(picture.width) * 4;
        // Texel columns of the destination columns: clamped to the edge, as the texture's
        // sampler clamps. A row that runs past the picture's edge is gathered first.
        std::int32_t firstColumn = sx + (x0 - dx);
        bool inside = firstColumn >= 0 && firstColumn + (x1 - x0) <= picture.width;
        std::vector<std::uint8_t>& gathered = rows.texels;
        if (!inside)
            gathered.resize(std::size_t(x1 - x0) * 4);
        for (std::int32_t y = top; y < bottom; ++y) {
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
            forEachRun(clip, y, x0, x1, [&](std::int32_t from, std::int32_t to) {
                compositeRow(*loops, row(y) + std::size_t(from) * 4, texels + std::size_t(from - x0) * 4, to - from, a,
                             operation);
            });
        }
    };
    schedule(y0, y1, std::move(paintRows), now);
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
    std::int32_t x0 = std::max(firstCentre(quad.x0), m_clip.x0), x1 = std::min(firstCentre(quad.x1), m_clip.x1);
    std::int32_t y0 = std::max(firstCentre(quad.y0), m_clip.y0), y1 = std::min(firstCentre(quad.y1), m_clip.y1);
    if (x0 >= x1 || y0 >= y1)
        return;
    const float a = alpha < 1.0f ? std::max(alpha, 0.0f) : 1.0f;
    // The texture coordinate at a pixel centre, as the rasteriser interpolates it across the quad.
    const float du = (quad.u1 - quad.u0) / (quad.x1 - quad.x0);
    const float dv = (quad.v1 - quad.v0) / (quad.y1 - quad.y0);
    // The columns' taps, worked out once for every row, with room for the row loops' last block
    // of eight.
    const std::size_t columnCount = std::size_t(x1 - x0) + 7;
    std::shared_ptr<std::vector<std::int32_t>> taps;
    try {
        taps = std::make_shared<std::vector<std::int32_t>>(columnCount * 3, 0);
    } catch (const std::bad_alloc&) {
        return;
    }
    std::int32_t* firsts = taps->data();
    std::int32_t* seconds = firsts + columnCount;
    std::int32_t* weights = seconds + columnCount;
    for (std::int32_t x = x0; x < x1; ++x) {
        const FilterTap tap = filterTap(quad.u0 + (float(x) + 0.5f - quad.x0) * du, picture.width);
        const std::size_t i = std::size_t(x - x0);
        firsts[i] = tap.first;
        seconds[i] = tap.second;
        weights[i] = tap.weight;
    }
    const Clip clip = m_clip;
    const PixelRowLoops* loops = m_loops;
    auto paintRows = [=, this](std::int32_t top, std::int32_t bottom, Rows& rows) {
        rows.dirty.add(top, bottom);
        std::vector<std::uint8_t>& filtered = rows.texels;
        filtered.resize(columnCount * 4);
        const std::size_t pictureStride = std::size_t(picture.width) * 4;
        for (std::int32_t y = top; y < bottom; ++y) {
            FilterTap tap = filterTap(quad.v0 + (float(y) + 0.5f - quad.y0) * dv, picture.height);
            const std::uint8_t* upper = picture.pixels + std::size_t(tap.first) * pictureStride;
            const std::uint8_t* lower = picture.pixels + std::size_t(tap.second) * pictureStride;
            forEachRun(clip, y, x0, x1, [&](std::int32_t from, std::int32_t to) {
                std::uint8_t* texels = filtered.data() + std::size_t(from - x0) * 4;
                const std::size_t skip = std::size_t(from - x0);
                const ColumnTaps columns {firsts + skip, seconds + skip, weights + skip};
                loops->filterColumns(upper, lower, columns, tap.weight, to - from, texels);
                compositeRow(*loops, row(y) + std::size_t(from) * 4, texels, to - from, a, operation);
            });
        }
        (void)taps;
    };
    schedule(y0, y1, std::move(paintRows), readsItself(picture));
}

void MemorySurface::drawPictureQuad(const Picture& picture, const ShadedVertex corners[4], float alpha,
                                    Operation operation)
{
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0)
        return;
    const float a = alpha < 1.0f ? std::max(alpha, 0.0f) : 1.0f;
    const TexelSource source {picture.pixels, picture.width, picture.height};
    const Clip clip = m_clip;
    const PixelRowLoops* loops = m_loops;
    // The quad's two triangles, as its indices draw them, painted in one draw: the first's rows
    // of a band, then the second's.
    struct Half {
        TriangleEdges edges;
        AttributePlane plane;
    };
    std::array<Half, 2> halves;
    int count = 0;
    std::int32_t top = 0, bottom = 0;
    const ShadedVertex* triangles[2][3] = {{&corners[2], &corners[1], &corners[0]},
                                           {&corners[1], &corners[2], &corners[3]}};
    for (const auto& triangle : triangles) {
        Half& half = halves[std::size_t(count)];
        if (!setUpTriangle(*triangle[0], *triangle[1], *triangle[2], half.edges)
            || !half.plane.set(*triangle[0], *triangle[1], *triangle[2]))
            continue;
        top = count ? std::min(top, half.edges.top) : half.edges.top;
        bottom = count ? std::max(bottom, half.edges.bottom) : half.edges.bottom;
        ++count;
    }
    if (!count)
        return;
    auto paintRows = [=, this](std::int32_t firstRow, std::int32_t lastRow, Rows& rows) {
        // The coordinates in 1/256 of a texel, as filterTap counts them.
        const double uScale = double(picture.width) * 256.0, vScale = double(picture.height) * 256.0;
        std::vector<std::uint8_t>& filtered = rows.texels;
        for (int h = 0; h < count; ++h) {
            const AttributePlane& plane = halves[std::size_t(h)].plane;
            auto span = [&](std::int32_t y, std::int32_t x0, std::int32_t x1) {
                rows.dirty.add(y, y + 1);
                // The pixels a few rows down are asked for now: a sprite's rows each reach
                // pixels no draw has touched for a while, and waiting for them costs more
                // than filtering the texels.
                prefetchRow(y + 2, x0, x1);
                forEachRun(clip, y, x0, x1, [&](std::int32_t from, std::int32_t to) {
                    const double centreY = double(y) + 0.5, firstX = double(from) + 0.5;
                    const double uFirst = double(plane.uAt(firstX, centreY)) * uScale;
                    const double vFirst = double(plane.vAt(firstX, centreY)) * vScale;
                    std::uint8_t* d = row(y) + std::size_t(from) * 4;
                    if (operation == Operation::sourceOver()) {
                        loops->filterLineOver(source, uFirst, plane.dudx * uScale, vFirst, plane.dvdx * vScale,
                                              to - from, a, m_width - from, d);
                        return;
                    }
                    if (filtered.size() < (std::size_t(to - from) + 7) * 4)
                        filtered.resize((std::size_t(to - from) + 7) * 4);
                    loops->filterLine(source, uFirst, plane.dudx * uScale, vFirst, plane.dvdx * vScale, to - from,
                                      filtered.data());
                    compositeRow(*loops, d, filtered.data(), to - from, a, operation);
                });
            };
            walkTriangleSpans(halves[std::size_t(h)].edges, clip.x0, firstRow, clip.x1, lastRow, span);
        }
    };
    schedule(std::max(top, clip.y0), std::min(bottom, clip.y1), std::move(paintRows), readsItself(picture));
}

// A triangle of a fill or a stroke, set up for painting: its pixels, its edge coordinates across
// it, and what its paint and operation make of them.
struct MemorySurface::TriangleDraw {
    TriangleEdges edges;
    AttributePlane plane;
    // The fade's planes, less the row's terms and the colour.
    EdgeRow edge;
    // The one colour at its one fade, when flat.
    std::array<std::uint8_t, 4> flatSource = {};
    bool flat = false;
    bool replaces = false;
    bool skipClear = false;
    Operation operation;
    MaskUse mask = MaskUse::None;

    // False when the triangle draws nothing.
    bool set(const ShadedVertex& a, const ShadedVertex& b, const ShadedVertex& c, const EdgePaint& paint, Operation op,
             MaskUse use)
    {
        if (!setUpTriangle(a, b, c, edges) || !plane.set(a, b, c))
            return false;
        // Without antialiasing, or with one edge coordinate at every corner, the fade is one value.
        flat = !paint.antialias || (a.u == b.u && b.u == c.u && a.v == b.v && b.v == c.v);
        if (flat) {
            const float fade = paint.antialias
                ? std::min(1.0f, (1.0f - std::fabs(a.u * 2.0f - 1.0f)) * paint.strokeMult) * std::min(1.0f, a.v)
                : 1.0f;
            if (fade < paint.threshold)
                return false;
            for (int ch = 0; ch < 4; ++ch)
                flatSource[std::size_t(ch)] = std::uint8_t(std::clamp(paint.colour[ch] * fade, 0.0f, 1.0f) * 255.0f
                                                           + 0.5f);
        }
        edge.originX = plane.originX;
        edge.u = plane.u;
        edge.dudx = plane.dudx;
        edge.v = plane.v;
        edge.dvdx = plane.dvdx;
        edge.strokeMult = paint.strokeMult;
        edge.threshold = paint.threshold;
        operation = op;
        mask = use;
        replaces = op == Operation::copy() || (op == Operation::sourceOver() && flat && flatSource[3] == 255);
        skipClear = op != Operation::copy() && keepsUnderClear(op);
        return true;
    }
};

void MemorySurface::paintTriangle(const TriangleDraw& draw, const float* colour, const Clip& clip, std::int32_t top,
                                  std::int32_t bottom, Rows& rows)
{
    const PixelRowLoops* loops = m_loops;
    const AttributePlane& plane = draw.plane;
    const Operation operation = draw.operation;
    const MaskUse mask = draw.mask;
    const bool flat = draw.flat, replaces = draw.replaces, skipClear = draw.skipClear;
    // Bands of one draw are painted at once: what changes along the rows is the band's own.
    EdgeRow rowEdge = draw.edge;
    rowEdge.colour = colour;
    std::uint8_t source[4];
    std::memcpy(source, draw.flatSource.data(), 4);
    auto span = [&](std::int32_t y, std::int32_t x0, std::int32_t x1) {
        rows.dirty.add(y, y + 1);
        if (mask == MaskUse::DrawAndMark)
            rows.marked.add(y, y + 1);
        const double centreY = double(y) + 0.5;
        std::uint8_t* marks = mask == MaskUse::None ? nullptr : m_mask.data() + std::size_t(y) * std::size_t(m_width);
        forEachRun(clip, y, x0, x1, [&](std::int32_t from, std::int32_t to) {
            std::uint8_t* d = row(y) + std::size_t(from) * 4;
            if (flat && !marks && replaces) {
                fillPixels(d, to - from, source);
                return;
            }
            // A stroke's edge pass finds most of its pixels drawn by the middle already.
            if (marks && std::all_of(marks + from, marks + to, [](std::uint8_t mark) { return mark != 0; }))
                return;
            const std::uint8_t* colours = nullptr;
            const std::uint8_t* keep = nullptr;
            if (!flat) {
                rowEdge.uRow = plane.dudy * (centreY - plane.originY);
                rowEdge.vRow = plane.dvdy * (centreY - plane.originY);
                if (operation == Operation::sourceOver()) {
                    if (marks)
                        loops->edgeOverUnmarked(rowEdge, from, to - from, m_width - from, d, marks + from,
                                                mask == MaskUse::DrawAndMark);
                    else
                        loops->edgeOver(rowEdge, from, to - from, m_width - from, d);
                    return;
                }
                // The row's colours at their fades, several pixels at a time.
                const std::size_t count = std::size_t(to - from);
                if (rows.texels.size() < (count + 7) * 4)
                    rows.texels.resize((count + 7) * 4);
                if (rows.keep.size() < count + 7)
                    rows.keep.resize(count + 7);
                const bool skipped = loops->edgeColours(rowEdge, from, to - from, rows.texels.data(), rows.keep.data());
                colours = rows.texels.data();
                keep = rows.keep.data();
                // A pixel below the threshold has colour 0, which leaves the pixel as it was
                // under such an operation: the row's own loop then draws the whole run.
                if (!marks && (!skipped || skipClear)) {
                    compositeRow(*loops, d, colours, to - from, 1.0f, operation);
                    return;
                }
            }
            for (std::int32_t x = from; x < to; ++x, d += 4) {
                if (marks && marks[x])
                    continue;
                if (!flat) {
                    const std::size_t i = std::size_t(x - from);
                    if (!keep[i])
                        continue;
                    std::memcpy(source, colours + i * 4, 4);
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
    };
    walkTriangleSpans(draw.edges, clip.x0, top, clip.x1, bottom, span);
}

void MemorySurface::fillTriangle(const ShadedVertex& a, const ShadedVertex& b, const ShadedVertex& c,
                                 const EdgePaint& paint, Operation operation, MaskUse mask)
{
    if (!paint.colour)
        return;
    TriangleDraw draw;
    if (!draw.set(a, b, c, paint, operation, mask))
        return;
    if (mask != MaskUse::None && !haveMask())
        return;
    const std::array<float, 4> colour = {paint.colour[0], paint.colour[1], paint.colour[2], paint.colour[3]};
    const Clip clip = m_clip;
    schedule(std::max(draw.edges.top, clip.y0), std::min(draw.edges.bottom, clip.y1),
             [this, draw, colour, clip](std::int32_t top, std::int32_t bottom, Rows& rows) {
                 paintTriangle(draw, colour.data(), clip, top, bottom, rows);
             });
}

void MemorySurface::fillTriangles(const ShadedVertex* corners, std::size_t triangles, const EdgePaint& paint,
                                  Operation operation)
{
    if (!paint.colour || !triangles)
        return;
    if (triangles == 1) {
        fillTriangle(corners[0], corners[1], corners[2], paint, operation);
        return;
    }
    auto draws = std::make_shared<std::vector<TriangleDraw>>();
    std::int32_t top = m_clip.y1, bottom = m_clip.y0;
    try {
        draws->reserve(triangles);
        for (std::size_t t = 0; t < triangles; ++t) {
            TriangleDraw draw;
            if (!draw.set(corners[t * 3], corners[t * 3 + 1], corners[t * 3 + 2], paint, operation, MaskUse::None))
                continue;
            if (draw.edges.top >= m_clip.y1 || draw.edges.bottom <= m_clip.y0 || draw.edges.left >= m_clip.x1
                || draw.edges.right <= m_clip.x0)
                continue;
            top = std::min(top, draw.edges.top);
            bottom = std::max(bottom, draw.edges.bottom);
            draws->push_back(draw);
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    if (draws->empty())
        return;
    const std::array<float, 4> colour = {paint.colour[0], paint.colour[1], paint.colour[2], paint.colour[3]};
    const Clip clip = m_clip;
    // The triangles one after another over the rows of a band: each pixel takes them in order.
    schedule(std::max(top, clip.y0), std::min(bottom, clip.y1),
             [this, draws, colour, clip](std::int32_t firstRow, std::int32_t lastRow, Rows& rows) {
                 for (const TriangleDraw& draw : *draws) {
                     if (draw.edges.top >= lastRow || draw.edges.bottom <= firstRow)
                         continue;
                     paintTriangle(draw, colour.data(), clip, firstRow, lastRow, rows);
                 }
             });
}

bool MemorySurface::haveMask()
{
    if (m_mask.size() == std::size_t(m_width) * std::size_t(m_height))
        return true;
    try {
        m_mask.assign(std::size_t(m_width) * std::size_t(m_height), 0);
    } catch (const std::bad_alloc&) {
        m_mask = {};
        return false;
    }
    m_rows.marked = {};
    return true;
}

void MemorySurface::strokeTriangles(const ShadedVertex* corners, std::size_t triangles, const EdgePaint& middle,
                                    const EdgePaint& edge, Operation operation)
{
    // Both passes weigh one fade when they paint one colour over with the same fade: then a
    // pixel's fade, worked out once, says which pass draws it. Otherwise the passes run as given.
    const bool oneFade = middle.colour && edge.colour && middle.antialias && edge.antialias
        && operation == Operation::sourceOver() && middle.strokeMult == edge.strokeMult
        && std::equal(middle.colour, middle.colour + 4, edge.colour);
    if (!oneFade) {
        for (std::size_t t = 0; t < triangles; ++t)
            fillTriangle(corners[t * 3], corners[t * 3 + 1], corners[t * 3 + 2], middle, operation,
                         MaskUse::DrawAndMark);
        for (std::size_t t = 0; t < triangles; ++t)
            fillTriangle(corners[t * 3], corners[t * 3 + 1], corners[t * 3 + 2], edge, operation,
                         MaskUse::DrawUnmarked);
        clearMask();
        return;
    }
    struct Shape {
        TriangleEdges edges;
        AttributePlane plane;
    };
    auto shapes = std::make_shared<std::vector<Shape>>();
    std::int32_t top = m_clip.y1, bottom = m_clip.y0;
    try {
        shapes->reserve(triangles);
        for (std::size_t t = 0; t < triangles; ++t) {
            Shape shape;
            if (!setUpTriangle(corners[t * 3], corners[t * 3 + 1], corners[t * 3 + 2], shape.edges)
                || !shape.plane.set(corners[t * 3], corners[t * 3 + 1], corners[t * 3 + 2]))
                continue;
            if (shape.edges.top >= m_clip.y1 || shape.edges.bottom <= m_clip.y0 || shape.edges.left >= m_clip.x1
                || shape.edges.right <= m_clip.x0)
                continue;
            top = std::min(top, shape.edges.top);
            bottom = std::max(bottom, shape.edges.bottom);
            shapes->push_back(shape);
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    if (shapes->empty())
        return;
    const std::array<float, 4> colour = {middle.colour[0], middle.colour[1], middle.colour[2], middle.colour[3]};
    const float middleThreshold = middle.threshold, edgeThreshold = edge.threshold, strokeMult = middle.strokeMult;
    // A pixel one triangle alone reaches is drawn by one pass or the other: by both unless its
    // fade is below both thresholds (a NaN threshold lets every fade through).
    const float eitherThreshold = std::isnan(middleThreshold) || std::isnan(edgeThreshold)
        ? std::numeric_limits<float>::quiet_NaN()
        : std::min(middleThreshold, edgeThreshold);
    const Clip clip = m_clip;
    const PixelRowLoops* loops = m_loops;
    auto paintRows = [=, this](std::int32_t firstRow, std::int32_t lastRow, Rows& rows) {
        // Each triangle is walked down its rows once in the band, row by row with the others:
        // a row's pixels are drawn when every triangle has given its columns on it. No pass reads
        // another pixel, so each pixel sees its passes as over the whole stroke.
        const std::size_t shapeCount = shapes->size();
        if (rows.strokeWalks.size() < shapeCount)
            rows.strokeWalks.resize(shapeCount);
        for (std::size_t s = 0; s < shapeCount; ++s)
            rows.strokeWalks[s].started = false;
        const std::size_t width = std::size_t(m_width);
        if (rows.strokeMarks.size() < width)
            rows.strokeMarks.assign(width, 0);
        // The triangles whose rows meet the rows at hand, found a few rows at a time, and their
        // columns on the row at hand in the triangles' order, each as from << 32 | to: read back
        // as they were written, at once (a read across two writes waits for both to land).
        constexpr std::int32_t rowsAtOnce = 16;
        std::vector<std::uint32_t>& present = rows.strokePresent;
        std::vector<std::uint64_t>& spans = rows.strokeSpans;
        std::vector<std::uint32_t>& spanShapes = rows.strokeSpanShapes;
        // The runs of the rows at hand where the triangles lie apart, drawn together once the
        // rows are walked: each row's pixels are worked out while the row before is still being
        // worked out, rather than after it.
        std::vector<EdgeRun>& runs = rows.edgeRuns;
        std::vector<std::array<std::int32_t, 3>>& runRows = rows.edgeRunRows; // row, first run, runs
        for (std::int32_t y0 = firstRow; y0 < lastRow; y0 += rowsAtOnce) {
            const std::int32_t y1 = std::min(lastRow, y0 + rowsAtOnce);
            present.clear();
            for (std::size_t s = 0; s < shapeCount; ++s) {
                const TriangleEdges& edges = (*shapes)[s].edges;
                if (edges.top < y1 && edges.bottom > y0)
                    present.push_back(std::uint32_t(s));
            }
            runs.clear();
            runRows.clear();
            if (spans.size() < present.size()) {
                spans.resize(present.size());
                spanShapes.resize(present.size());
            }
            for (std::int32_t y = y0; y < y1; ++y) {
                std::size_t count = 0;
                std::int32_t left = m_width, right = 0;
                for (const std::uint32_t s : present) {
                    const TriangleEdges& edges = (*shapes)[s].edges;
                    if (y < edges.top || y >= edges.bottom)
                        continue;
                    StrokeWalk& walk = rows.strokeWalks[s];
                    if (!walk.started || walk.row != y) {
                        walk.walk.start(edges, clip.x0, clip.x1, y);
                        walk.started = true;
                        const AttributePlane& plane = (*shapes)[s].plane;
                        walk.edge.originX = plane.originX;
                        walk.edge.u = plane.u;
                        walk.edge.dudx = plane.dudx;
                        walk.edge.v = plane.v;
                        walk.edge.dvdx = plane.dvdx;
                        walk.edge.strokeMult = strokeMult;
                        walk.edge.threshold = eitherThreshold;
                        walk.edge.colour = colour.data();
                    }
                    std::int32_t from, to;
                    walk.walk.columns(from, to);
                    walk.walk.next();
                    walk.row = y + 1;
                    if (from < to) {
                        left = std::min(left, from);
                        right = std::max(right, to);
                        spans[count] = std::uint64_t(std::uint32_t(from)) << 32 | std::uint32_t(to);
                        spanShapes[count++] = s;
                    }
                }
                if (!count)
                    continue;
                rows.dirty.add(y, y + 1);
                std::uint8_t* pixels = row(y);
                // The pixels a few rows down lie about here: asked for now, as each row of a long
                // line reaches pixels no draw has touched for a while.
                prefetchRow(y + 2, left, right);
                // The fade's row terms of a triangle on this row, worked out where they are used:
                // kept, they would be read back at once.
                const double centreY = double(y) + 0.5;
                auto rowTerms = [&](std::uint32_t s, double& uRow, double& vRow) {
                    const AttributePlane& plane = (*shapes)[s].plane;
                    uRow = plane.dudy * (centreY - plane.originY);
                    vRow = plane.dvdy * (centreY - plane.originY);
                };
                // Most rows meet a stroke's triangles apart (a strip's triangles share edges
                // but no pixel): each pixel there takes its one fade, drawn unless below both
                // thresholds, straight onto the row, the row's runs several pixels at a time.
                std::array<std::uint8_t, fewSpans> order;
                if (apartSpans(spans.data(), count, order)) {
                    const std::size_t first = runs.size();
                    for (std::size_t i = 0; i < count; ++i) {
                        const std::uint64_t span = spans[order[i]];
                        const std::uint32_t shape = spanShapes[order[i]];
                        const EdgeRow* edge = &rows.strokeWalks[shape].edge;
                        double uRow, vRow;
                        rowTerms(shape, uRow, vRow);
                        forEachRun(clip, y, std::int32_t(span >> 32), std::int32_t(std::uint32_t(span)),
                                   [&](std::int32_t from, std::int32_t to) {
                                       runs.push_back({from, to, edge, uRow, vRow});
                                   });
                    }
                    runRows.push_back({y, std::int32_t(first), std::int32_t(runs.size() - first)});
                    continue;
                }
                // Where triangles meet on a pixel, every middle first, the first triangle to
                // reach the pixel drawing it, then every edge pixel still unmarked, in order.
                // The marks are the thread's own, a byte a pixel of the row, kept clear between
                // rows.
                std::size_t edgeCount = 0, markedCount = 0;
                std::uint8_t* const marks = rows.strokeMarks.data();
                for (std::size_t i = 0; i < count; ++i) {
                    EdgeRow& rowEdge = rows.strokeWalks[spanShapes[i]].edge;
                    rowTerms(spanShapes[i], rowEdge.uRow, rowEdge.vRow);
                    const std::uint64_t span = spans[i];
                    forEachRun(clip, y, std::int32_t(span >> 32), std::int32_t(std::uint32_t(span)),
                               [&](std::int32_t from, std::int32_t to) {
                                   const std::size_t pixelCount = std::size_t(to - from);
                                   if (rows.texels.size() < (pixelCount + 7) * 4)
                                       rows.texels.resize((pixelCount + 7) * 4);
                                   if (rows.fades.size() < pixelCount + 7)
                                       rows.fades.resize(pixelCount + 7);
                                   if (rows.edgePixels.size() < edgeCount + pixelCount)
                                       rows.edgePixels.resize(
                                           std::max(rows.edgePixels.size() * 2, edgeCount + pixelCount));
                                   if (rows.markedOffsets.size() < markedCount + pixelCount)
                                       rows.markedOffsets.resize(
                                           std::max(rows.markedOffsets.size() * 2, markedCount + pixelCount));
                                   loops->edgeFades(rowEdge, from, to - from, rows.texels.data(), rows.fades.data());
                                   const std::uint8_t* colours = rows.texels.data() - std::size_t(from) * 4;
                                   const float* fades = rows.fades.data() - from;
                                   std::uint64_t* edgePixels = rows.edgePixels.data();
                                   std::uint32_t* markedOffsets = rows.markedOffsets.data();
                                   for (std::int32_t x = from; x < to; ++x) {
                                       if (marks[x])
                                           continue;
                                       const float fade = fades[x];
                                       const std::uint8_t* texel = colours + std::size_t(x) * 4;
                                       if (!(fade < middleThreshold)) {
                                           // The middle draws the pixel, and no pass after it does.
                                           marks[x] = 1;
                                           markedOffsets[markedCount++] = std::uint32_t(x);
                                           overOrCopy(pixels + std::size_t(x) * 4, texel);
                                       } else if (!(fade < edgeThreshold)) {
                                           // The edge draws it unless a later triangle's middle does.
                                           std::uint32_t bytes;
                                           std::memcpy(&bytes, texel, 4);
                                           edgePixels[edgeCount++] = std::uint64_t(x) << 32 | bytes;
                                       }
                                   }
                               });
                }
                for (std::size_t e = 0; e < edgeCount; ++e) {
                    const std::uint64_t entry = rows.edgePixels[e];
                    const std::size_t x = std::size_t(entry >> 32);
                    if (marks[x])
                        continue;
                    const std::uint32_t bytes = std::uint32_t(entry);
                    std::uint8_t texel[4];
                    std::memcpy(texel, &bytes, 4);
                    overOrCopy(pixels + x * 4, texel);
                }
                for (std::size_t m = 0; m < markedCount; ++m)
                    marks[rows.markedOffsets[m]] = 0;
            }
            for (const auto& [y, first, runCount] : runRows)
                loops->edgeOverRuns(runs.data() + first, runCount, m_width, row(y));
        }
    };
    schedule(std::max(top, clip.y0), std::min(bottom, clip.y1), std::move(paintRows));
}

bool MemorySurface::apartSpans(const std::uint64_t* spans, std::size_t count, std::array<std::uint8_t, fewSpans>& order)
{
    // A row meets a few triangles of a stroke; one that meets many is taken as meeting them
    // together rather than sorted.
    if (count <= 2) {
        order[0] = 0;
        if (count < 2)
            return true;
        // Columns from << 32 | to, both within the surface.
        const bool swap = spans[0] > spans[1];
        order[0] = std::uint8_t(swap);
        order[1] = std::uint8_t(!swap);
        return std::uint32_t(spans[order[0]]) <= spans[order[1]] >> 32;
    }
    if (count > fewSpans)
        return false;
    // Columns from << 32 | to, both within the surface: in the order of their first columns.
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t span = spans[i];
        std::size_t at = i;
        for (; at > 0 && spans[order[at - 1]] > span; --at)
            order[at] = order[at - 1];
        order[at] = std::uint8_t(i);
    }
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (std::uint32_t(spans[order[i]]) > spans[order[i + 1]] >> 32)
            return false;
    }
    return true;
}

void MemorySurface::clearMask()
{
    if (m_mask.empty())
        return;
    schedule(0, m_height, [this](std::int32_t top, std::int32_t bottom, Rows& rows) {
        // The rows this thread marked within [top, bottom): a band's marks are all its own.
        const std::int32_t y0 = std::max(rows.marked.top, top), y1 = std::min(rows.marked.bottom, bottom);
        if (y0 < y1)
            std::memset(m_mask.data() + std::size_t(y0) * std::size_t(m_width), 0,
                        std::size_t(y1 - y0) * std::size_t(m_width));
        rows.marked = {};
    });
}

void MemorySurface::fillRuns(const ClipRuns& runs, const float colour[4], Operation operation)
{
    const std::array<std::uint8_t, 4> source = {toByte(colour[0]), toByte(colour[1]), toByte(colour[2]),
                                                toByte(colour[3])};
    const bool clear = !(source[0] | source[1] | source[2] | source[3]);
    if (clear && operation != Operation::copy() && keepsUnderClear(operation))
        return;
    const bool replaces = operation == Operation::copy() || (operation == Operation::sourceOver() && source[3] == 255);
    const std::int32_t y0 = std::max(runs.y0, m_clip.y0), y1 = std::min(runs.y1, m_clip.y1);
    if (y0 >= y1)
        return;
    // The runs are the caller's until the call returns: kept while the draw waits to be painted.
    std::shared_ptr<const ClipRuns> kept;
    const ClipRuns* drawn = &runs;
    if (m_banding) {
        try {
            kept = std::make_shared<const ClipRuns>(runs);
        } catch (const std::bad_alloc&) {
            return;
        }
        drawn = kept.get();
    }
    const Clip clip = m_clip;
    schedule(y0, y1, [=, this](std::int32_t top, std::int32_t bottom, Rows& rows) {
        (void)kept;
        for (std::int32_t y = top; y < bottom; ++y) {
            const std::size_t r = std::size_t(y - drawn->top);
            if (r + 1 >= drawn->rowFirst.size())
                break;
            for (std::int32_t i = drawn->rowFirst[r]; i < drawn->rowFirst[r + 1]; ++i) {
                const std::int32_t x0 = std::max(drawn->runs[std::size_t(i) * 2], clip.x0);
                const std::int32_t x1 = std::min(drawn->runs[std::size_t(i) * 2 + 1], clip.x1);
                if (x0 >= x1)
                    continue;
                rows.dirty.add(y, y + 1);
                forEachRun(clip, y, x0, x1, [&](std::int32_t from, std::int32_t to) {
                    std::uint8_t* d = row(y) + std::size_t(from) * 4;
                    if (replaces) {
                        fillPixels(d, to - from, source.data());
                        return;
                    }
                    for (std::int32_t x = from; x < to; ++x, d += 4) {
                        if (operation == Operation::sourceOver())
                            over(d, source.data());
                        else
                            blendPixel(d, source.data(), operation);
                    }
                });
            }
        }
    });
}

} // namespace ostrel
