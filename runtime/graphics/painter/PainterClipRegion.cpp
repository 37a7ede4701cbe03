#include "runtime/graphics/painter/PainterClipRegion.h"

#include <cmath>
#include <new>

namespace ostrel::clip_region {

namespace {

using Outline = std::vector<PainterVertex>;

double cross(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}

// +1 or -1 by the way a convex outline turns; 0 when it is not convex (or has no area). It
// must turn one way at every corner and once round in all, which a star's corners do not.
int convexTurn(std::span<const PainterVertex> outline)
{
    const std::size_t n = outline.size();
    if (n < 3)
        return 0;
    int sign = 0;
    double turning = 0;
    double area = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const PainterVertex& a = outline[i];
        const PainterVertex& b = outline[(i + 1) % n];
        const PainterVertex& c = outline[(i + 2) % n];
        double ex = double(b.x) - a.x, ey = double(b.y) - a.y;
        double fx = double(c.x) - b.x, fy = double(c.y) - b.y;
        area += cross(a.x, a.y, b.x, b.y);
        double turn = cross(ex, ey, fx, fy);
        double scale = std::hypot(ex, ey) * std::hypot(fx, fy);
        if (scale == 0)
            continue;
        // Corners on a straight line turn neither way.
        if (std::fabs(turn) > 1e-9 * scale) {
            int s = turn > 0 ? 1 : -1;
            if (sign != 0 && s != sign)
                return 0;
            sign = s;
        }
        turning += std::atan2(turn, ex * fx + ey * fy);
    }
    if (sign == 0 || std::fabs(area) < 1e-12 || std::fabs(std::fabs(turning) - 2 * M_PI) > 1e-3)
        return 0;
    return sign;
}

// Sutherland-Hodgman: the subject cut by each edge of the convex window in turn. Inside the
// window every point keeps the subject's winding round it; the edges the cut adds along the
// window's sides enclose nothing.
Outline cut(const Outline& subject, const Outline& window, int turn)
{
    Outline current = subject;
    Outline next;
    const std::size_t n = window.size();
    for (std::size_t e = 0; e < n && !current.empty(); ++e) {
        const PainterVertex& a = window[e];
        const PainterVertex& b = window[(e + 1) % n];
        double ex = double(b.x) - a.x, ey = double(b.y) - a.y;
        auto side = [&](const PainterVertex& p) { return turn * cross(ex, ey, double(p.x) - a.x, double(p.y) - a.y); };
        next.clear();
        for (std::size_t i = 0; i < current.size(); ++i) {
            const PainterVertex& p = current[i];
            const PainterVertex& q = current[(i + 1) % current.size()];
            double dp = side(p), dq = side(q);
            if (dp >= 0)
                next.push_back(p);
            // An end on the edge is kept as it is: a crossing only strictly between the sides,
            // so that cutting an outline again by the same edge adds no point.
            if ((dp > 0 && dq < 0) || (dp < 0 && dq > 0)) {
                double t = dp / (dp - dq);
                next.push_back({float(p.x + t * (double(q.x) - p.x)), float(p.y + t * (double(q.y) - p.y)), 0.5f, 1});
            }
        }
        current.swap(next);
    }
    if (current.size() < 3)
        current.clear();
    return current;
}

} // namespace

bool convex(std::span<const PainterVertex> outline)
{
    return convexTurn(outline) != 0;
}

bool same(const PainterClipRegion& a, const PainterClipRegion& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size())
            return false;
        for (std::size_t k = 0; k < a[i].size(); ++k) {
            if (a[i][k].x != b[i][k].x || a[i][k].y != b[i][k].y)
                return false;
        }
    }
    return true;
}

std::optional<PainterClipRegion> intersection(const PainterClipRegion& a, const PainterClipRegion& b)
{
    const PainterClipRegion* window = nullptr;
    const PainterClipRegion* subject = nullptr;
    int turn = 0;
    if (b.size() == 1 && (turn = convexTurn(b[0])) != 0) {
        window = &b;
        subject = &a;
    } else if (a.size() == 1 && (turn = convexTurn(a[0])) != 0) {
        window = &a;
        subject = &b;
    } else {
        return std::nullopt;
    }
    try {
        PainterClipRegion result;
        for (const Outline& outline : *subject) {
            Outline piece = cut(outline, (*window)[0], turn);
            if (!piece.empty())
                result.push_back(std::move(piece));
        }
        return result;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

} // namespace ostrel::clip_region
