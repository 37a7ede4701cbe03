#pragma once

// Painting a queued frame of the painter's back end in memory instead of with GL: the plan
// says whether every call of the frame is one a MemorySurface loop gives as the rasteriser
// does (one-colour rectangles on whole pixels, one-colour fills and strokes of any shape
// triangle by triangle with their fading edges, images drawn one to one, stretched onto an
// upright rectangle or turned, text on whole pixels, with copy or an operation that draws
// straight onto the canvas such as source-over, lighter or xor; clips of any shape, which cut
// by pixel centres as the stencil does) and whether that costs less than rasterising it; paint then
// draws the frame onto a surface that holds what the target held. Reading the target back
// and uploading the rows drawn is the GL back end's. No GL call here.

#include "runtime/graphics/painter/MemorySurface.h"
#include "runtime/graphics/painter/PainterFrame.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace ostrel {

struct MemoryFramePlan {
    // Every call can be painted in memory.
    bool paintable = false;
    // The pixels the calls cover, and whether the first call replaces every pixel of the view
    // (then the target need not be read back first).
    std::uint64_t pixels = 0;
    bool coversView = false;
    // Painting the frame in memory, with the read-back and upload it needs, costs less than
    // rasterising it.
    bool cheaper = false;
};

// Pixels of the surface, [x0, x1) x [y0, y1); empty when x0 >= x1 or y0 >= y1.
struct MemoryArea {
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool empty() const { return x0 >= x1 || y0 >= y1; }
    void unite(const MemoryArea& other)
    {
        if (other.empty())
            return;
        if (empty()) {
            *this = other;
            return;
        }
        x0 = x0 < other.x0 ? x0 : other.x0;
        y0 = y0 < other.y0 ? y0 : other.y0;
        x1 = x1 > other.x1 ? x1 : other.x1;
        y1 = y1 > other.y1 ? y1 : other.y1;
    }
    bool operator==(const MemoryArea&) const = default;
};

// What a surface held between two frames, as far as the painting tells: after a frame that
// covered the view with one colour, that colour everywhere outside `scribbled`. A frame that
// begins by covering the view with the same colour again (how most games wipe their canvas)
// then repaints only `scribbled`: the other pixels would take the bytes they have.
struct MemorySurfaceKnown {
    bool uniform = false;
    float colour[4] = {0, 0, 0, 0};
    MemoryArea scribbled;
};

class MemoryFrame {
public:
    // antialias: fills and strokes have their fringe and edge fade; stencilStrokes: a stroke
    // gives each pixel once (its second block is its first pass's).
    explicit MemoryFrame(const PainterFrameView& frame, bool antialias = true, bool stencilStrokes = false)
        : m_frame(frame)
        , m_antialias(antialias)
        , m_stencilStrokes(stencilStrokes)
    {
    }

    MemoryFramePlan plan() const;
    // Paints every call onto the surface, which has the view's size; only after a plan that
    // found the frame paintable. threads: as MemorySurface::finishBands takes them (0: the
    // surface chooses); the pixels are the same for any number.
    void paint(MemorySurface& surface, int threads = 0) const;
    // The same, with what the back end knows of the surface's pixels before (a surface of
    // unknown pixels knows nothing): kept up to date, and the pixels that may have changed
    // returned.
    MemoryArea paint(MemorySurface& surface, MemorySurfaceKnown& known, int threads = 0) const;
    // Whether the call puts one colour on every pixel of the view, in place of what was there
    // (one opaque colour, or any colour copied): then a clear of the view with `colour`
    // (premultiplied, 0 to 1) gives the same pixels when no clip is in force.
    bool fillsView(const PainterCall& call, const float*& colour) const;

private:
    struct CallPlan {
        bool paintable = false;
        std::uint64_t pixels = 0;
        bool coversView = false;
    };
    CallPlan planCall(const PainterCall& call) const;
    // area: grown by the pixels the call may change; bitmaps: keeps the texts' bitmaps until the
    // rows are painted.
    void paintCall(const PainterCall& call, MemorySurface& surface, std::deque<std::vector<std::uint8_t>>& bitmaps,
                   MemoryArea& area) const;
    // The fade of a fan of one edge coordinate, at its corner.
    float fanFade(const PainterVertex& corner, float strokeMult) const;
    // Whether the call is a fill whose pixels as paintCall draws them (before its fringe) take
    // its colour whatever they held; runs: those pixels then.
    bool replacedPixels(const PainterCall& call, MemorySurface::ClipRuns& runs) const;
    // rest: the pixels of the area outside the runs.
    static void outside(const MemorySurface::ClipRuns& runs, const MemoryArea& area, MemorySurface::ClipRuns& rest);
    // The pixels of the view a fill, stroke or image call may change: around its vertices.
    MemoryArea callArea(const PainterCall& call) const;
    // The fill or stroke call's triangles, as GL draws its fans (strip false) or its strip:
    // visit(a, b, c) for each that faces the viewer (GL culls the others).
    template<typename Visit>
    void forEachTriangle(const PainterCall& call, bool strip, Visit&& visit) const;
    // The pixels around every vertex of a fill or stroke call, or 0 when one lies out of reach.
    std::uint64_t trianglePixels(const PainterCall& call) const;

    PainterFrameView m_frame;
    bool m_antialias;
    bool m_stencilStrokes;
    // A stroke call's triangles, gathered for the surface: kept from call to call of a frame.
    mutable std::vector<MemorySurface::ShadedVertex> m_strokeCorners;
};

} // namespace ostrel
