#pragma once

// A premultiplied RGBA picture in memory, rows top first, that the painter's back end
// paints a whole frame into when every draw of the frame is one a loop gives as the GL
// rasteriser does: one-colour rectangles on whole pixels, one-colour triangles with the edge
// fade of the painter's fills and strokes, images and text drawn one to one, images scaled onto
// an upright rectangle or turned, cut by a rectangle or by runs of whole pixels. A
// software rasteriser runs a general fragment program for every pixel of such a draw; these
// loops cost a small part of that. The operations give the pixels the GL back end gives for
// the same draws: colours rounded to 8 bits as a GL colour buffer stores them, each blend
// term as value x factor / 255 rounded and their sum saturated at 255, texels taken by
// nearest sampling one to one and by the rasteriser's 8-bit bilinear filter when scaled, with
// coordinates clamped to the picture's edge.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace ostrel {

struct EdgeRun;
struct PixelRowLoops;

class MemorySurface {
public:
    MemorySurface();

    // A premultiplied RGBA picture the surface draws from, rows top first.
    struct Picture {
        const std::uint8_t* pixels = nullptr;
        std::int32_t width = 0;
        std::int32_t height = 0;
    };

    // What a blend factor of a composite operation multiplies by (the same for colour and alpha).
    enum class Factor : std::uint8_t {
        Zero,
        One,
        SourceAlpha,
        OneMinusSourceAlpha,
        DestinationAlpha,
        OneMinusDestinationAlpha,
    };
    // How a draw's pixels meet the surface's: result = source x source factor + destination x
    // destination factor, each channel. Only operations that leave a pixel as it was where the
    // source is clear (source-over, lighter, xor, ...) and copy make sense per draw here; the
    // others clear outside the shape drawn, which is the caller's to do.
    struct Operation {
        Factor source = Factor::One;
        Factor destination = Factor::OneMinusSourceAlpha;

        static constexpr Operation sourceOver() { return {}; }
        static constexpr Operation copy() { return {Factor::One, Factor::Zero}; }
        static constexpr Operation lighter() { return {Factor::One, Factor::One}; }
        bool operator==(const Operation&) const = default;
    };

    // Empties the surface and gives it this size; false (the surface empty) when the memory
    // cannot be had.
    bool resize(std::int32_t width, std::int32_t height);
    std::int32_t width() const { return m_width; }
    std::int32_t height() const { return m_height; }
    std::size_t stride() const { return std::size_t(m_width) * 4; }
    std::uint8_t* row(std::int32_t y) { return m_pixels.data() + std::size_t(y) * stride(); }
    const std::uint8_t* row(std::int32_t y) const { return m_pixels.data() + std::size_t(y) * stride(); }

    // A clip of any shape: the pixels it lets through, as runs of whole pixels row by row.
    struct ClipRuns {
        // The rectangle around every run, [x0, x1) x [y0, y1); empty when no pixel is let through.
        std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // Row top + r has the runs [runs[2i], runs[2i + 1]) for i from rowFirst[r] up to
        // rowFirst[r + 1], left to right and apart; rows past the last one ended have none.
        std::int32_t top = 0;
        std::vector<std::int32_t> rowFirst;
        std::vector<std::int32_t> runs;

        // Empties the runs and begins row firstRow.
        void clear(std::int32_t firstRow);
        // Adds a run to the row begun last, right of the runs it has (merged with the last one
        // when they touch).
        void add(std::int32_t from, std::int32_t to);
        // Ends the row begun last and begins the next.
        void endRow();
    };

    // Every draw is cut to [x0, x1) x [y0, y1) (within the surface) until resetClip; a resize
    // resets it too.
    void setClip(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
    // Every draw is cut to the runs, which the caller keeps unchanged until the clip is set again
    // or reset.
    void setClip(const ClipRuns& runs);
    void resetClip();

    // The pixels of [x0, x1) x [y0, y1) (cut to the surface and the clip) take the colour
    // (premultiplied, 0 to 1) with the operation.
    void fillRect(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, const float colour[4],
                  Operation operation);
    // The pixels of the width x height rectangle at (dx, dy) take the texels of the picture
    // from (sx, sy) on, one to one, scaled by alpha (0 to 1), with the operation. Cut to the
    // surface and the clip.
    void drawPicture(const Picture& picture, std::int32_t sx, std::int32_t sy, std::int32_t dx, std::int32_t dy,
                     std::int32_t width, std::int32_t height, float alpha, Operation operation);

    // An upright rectangle of device space and the part of a picture it shows, in texture
    // coordinates (0 to 1 across the picture): the picture is stretched over it.
    struct ScaledQuad {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    };
    // The pixels whose centres lie inside the quad take the picture's colour at their centre,
    // filtered bilinearly as the rasteriser's sampler filters 8-bit textures (texel weights of
    // 8 bits), scaled by alpha, with the operation. Cut to the surface and the clip.
    void drawScaledPicture(const Picture& picture, const ScaledQuad& quad, float alpha, Operation operation);

    // A triangle corner: a device position and the two coordinates a draw's shading reads.
    struct ShadedVertex {
        float x = 0, y = 0, u = 0, v = 0;
    };

    // The pixels of the runs (cut to the surface and the clip) take the colour (premultiplied,
    // 0 to 1) with the operation.
    void fillRuns(const ClipRuns& runs, const float colour[4], Operation operation);

    // A picture drawn through any affine transform: the pixels whose centres lie inside the
    // triangles (c0, c1, c2) and (c1, c2, c3) of the corners in strip order take the picture's
    // colour at their centre, its coordinate (u, v) interpolated across each triangle, filtered
    // bilinearly as drawScaledPicture filters, scaled by alpha, with the operation.
    void drawPictureQuad(const Picture& picture, const ShadedVertex corners[4], float alpha, Operation operation);

    // How an edge triangle of a fill or a stroke colours a pixel: the colour (premultiplied, 0
    // to 1) times the edge's fade at the pixel's centre, min(1, (1 - |2u - 1|) x strokeMult) x
    // min(1, v) (1 without antialiasing). A pixel whose fade is below the threshold is left.
    struct EdgePaint {
        const float* colour = nullptr;
        float strokeMult = 1;
        float threshold = -1;
        bool antialias = true;
    };
    // Which pixels a stroke drawn once a pixel has drawn: a byte a pixel of the surface.
    enum class MaskUse : std::uint8_t {
        None,
        // Only where the mask is clear; the pixels drawn are marked.
        DrawAndMark,
        // Only where the mask is clear; nothing is marked.
        DrawUnmarked,
    };
    // The pixels whose centres lie inside the triangle (a centre on an edge goes to one of the
    // triangles that share the edge, as the rasteriser gives it) take the paint with the
    // operation, cut to the surface and the clip.
    void fillTriangle(const ShadedVertex& a, const ShadedVertex& b, const ShadedVertex& c, const EdgePaint& paint,
                      Operation operation, MaskUse mask = MaskUse::None);
    // fillTriangle of each triangle (three corners each) in order, with no marks, as one draw.
    void fillTriangles(const ShadedVertex* corners, std::size_t triangles, const EdgePaint& paint, Operation operation);
    // Clears the marks of the pixels drawn with DrawAndMark.
    void clearMask();
    // A stroke drawn once a pixel, from its triangles (three corners each): the pixels
    // fillTriangle gives every triangle with the middle's paint and DrawAndMark, then every
    // triangle with the edge's paint and DrawUnmarked, then clearMask. Each triangle's rows are
    // found once for both passes, a few rows at a time, and only the pixels marked are cleared.
    void strokeTriangles(const ShadedVertex* corners, std::size_t triangles, const EdgePaint& middle,
                         const EdgePaint& edge, Operation operation);

    // The inner loops the draws run: those chosen for the processor unless set, for comparing
    // one form with another. The loops must outlive the surface.
    void useLoops(const PixelRowLoops& loops) { m_loops = &loops; }

    // The draws from beginBands to finishBands are set up as they are given (their triangles'
    // edges, their pictures' taps, their clips) and painted by finishBands, the surface's rows
    // shared out in bands among threads, each band painted by one thread through every draw in
    // order: the pixels are those the draws give one after another, whatever the threads. The
    // pictures drawn must stay as they are until then. threads: 0 to share out only a frame
    // whose painting took longer than a display frame the last time, among the machine's cores.
    void beginBands();
    void finishBands(int threads = 0);

    // The rows drawn on since the last takeDirtyRows, as [top, bottom); top == bottom for none.
    void takeDirtyRows(std::int32_t& top, std::int32_t& bottom);

private:
    struct Clip {
        std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        const ClipRuns* runs = nullptr;
    };
    // [top, bottom) of rows; top == bottom for none.
    struct RowSpan {
        std::int32_t top = 0, bottom = 0;
        void add(std::int32_t y0, std::int32_t y1);
    };
    struct StrokeWalk;
    // What a thread keeps while it paints rows: its scratch rows and the rows it drew on and marked.
    struct Rows {
        Rows();
        Rows(Rows&&) noexcept;
        Rows& operator=(Rows&&) noexcept;
        ~Rows();
        std::vector<std::uint8_t> texels;
        std::vector<std::uint8_t> keep;
        // A stroke's fades, the pixels its edge pass draws in order (column, colour), and the
        // pixels its middle marked.
        std::vector<float> fades;
        std::vector<std::uint64_t> edgePixels;
        std::vector<std::uint32_t> markedOffsets;
        std::vector<std::uint8_t> strokeMarks;
        // A stroke's triangles walked down the band, those that meet the rows at hand, and the
        // columns on the row at hand (from << 32 | to) and their triangles, in order.
        std::vector<StrokeWalk> strokeWalks;
        std::vector<std::uint32_t> strokePresent;
        std::vector<std::uint64_t> strokeSpans;
        std::vector<std::uint32_t> strokeSpanShapes;
        // The runs of pixels the columns give under the clip, left to right, of a few rows, and
        // those rows (row, first run, runs).
        std::vector<EdgeRun> edgeRuns;
        std::vector<std::array<std::int32_t, 3>> edgeRunRows;
        RowSpan dirty;
        RowSpan marked;
    };
    // Whether no two of the count columns (from << 32 | to) overlap, when there are no more than
    // fewSpans; order: their indices left to right then.
    static constexpr std::size_t fewSpans = 16;
    static bool apartSpans(const std::uint64_t* spans, std::size_t count, std::array<std::uint8_t, fewSpans>& order);
    struct TriangleDraw;
    // Paints a set-up triangle's pixels in rows [top, bottom), colour its paint's.
    void paintTriangle(const TriangleDraw& draw, const float* colour, const Clip& clip, std::int32_t top,
                       std::int32_t bottom, Rows& rows);
    // The draws kept between beginBands and finishBands, each with what paints its pixels in
    // rows [top, bottom) of those it covers (called for several bands at once). The painters
    // are placed one after another in blocks kept from frame to frame: keeping a draw allocates
    // nothing once the blocks are there.
    class KeptDraws {
    public:
        struct Draw {
            std::int32_t top = 0, bottom = 0;
            void* painter = nullptr;
            void (*paint)(void* painter, std::int32_t top, std::int32_t bottom, Rows& rows) = nullptr;
            void (*drop)(void* painter) = nullptr;
        };
        KeptDraws() = default;
        KeptDraws(const KeptDraws&) = delete;
        KeptDraws& operator=(const KeptDraws&) = delete;
        ~KeptDraws() { clear(); }
        // Keeps a copy of the painter; on std::bad_alloc nothing is kept and the painter is as
        // it was.
        template<typename Paint>
        void add(std::int32_t top, std::int32_t bottom, Paint&& paint);
        const std::vector<Draw>& draws() const { return m_draws; }
        bool empty() const { return m_draws.empty(); }
        // Drops every painter; the blocks stay for the next draws.
        void clear();

    private:
        void* place(std::size_t bytes, std::size_t alignment);
        static constexpr std::size_t blockBytes = 64 * 1024;
        std::vector<Draw> m_draws;
        std::vector<std::unique_ptr<unsigned char[]>> m_blocks;
        std::size_t m_block = 0, m_used = 0;
    };
    // Paints a draw over the rows [top, bottom) now, or keeps it for finishBands; now: paints
    // it at once in any case, after the draws kept.
    template<typename Paint>
    void schedule(std::int32_t top, std::int32_t bottom, Paint&& paint, bool now = false);
    // Paints the draws kept, on up to threads threads (0: as bandThreads says).
    void paintSteps(int threads);
    int bandThreads();
    // Makes the marks of MaskUse; false when the memory cannot be had.
    bool haveMask();
    // Asks the processor for the pixels [x0, x1) of row y (a few cache lines at most) ahead of
    // their draw.
    void prefetchRow(std::int32_t y, std::int32_t x0, std::int32_t x1) const;
    // Whether the picture's pixels lie in the surface's own.
    bool readsItself(const Picture& picture) const;
    // Calls draw (x0, x1) for each piece of [x0, x1) that the clip lets through on row y.
    template<typename Draw>
    static void forEachRun(const Clip& clip, std::int32_t y, std::int32_t x0, std::int32_t x1, Draw&& draw);

    const PixelRowLoops* m_loops;
    std::vector<std::uint8_t> m_pixels;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    // The clip: the whole surface unless set; its runs when it is not a rectangle.
    Clip m_clip;
    // The marks of MaskUse, made on first use.
    std::vector<std::uint8_t> m_mask;
    // The calling thread's rows, and those of the other threads of finishBands.
    Rows m_rows;
    std::vector<Rows> m_bandRows;
    // The draws kept between beginBands and finishBands, and copies of the clips they cut by.
    bool m_banding = false;
    KeptDraws m_steps;
    std::deque<ClipRuns> m_bandClips;
    // How long painting the last frame of bands took, on all its threads together, and on how
    // many threads; the frames painted in bands since one was last tried on one thread, and how
    // many to paint in bands before the next try.
    std::int64_t m_lastBandNanos = 0;
    int m_lastBandThreads = 1;
    int m_bandedFrames = 0;
    int m_oneThreadWait = 60;
    bool m_triedOneThread = false;
};

} // namespace ostrel
