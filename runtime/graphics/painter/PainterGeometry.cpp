// Flattening of the painter's path commands and the vertex strips built from
// them: fills with their antialiasing fringe, strokes with caps and joins, and
// plain outlines for clips. Everything here is in device space.

#include "runtime/graphics/painter/PainterContext.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ostrel {

namespace {

constexpr float pi = 3.1415927f;

// Compares squared distances, so no root is needed. The test is strict: points exactly the
// tolerance apart count as different, and with a tolerance of 0 even identical points do.
bool pointsEqual(float x1, float y1, float x2, float y2, float tolerance)
{
    float dx = x2 - x1;
    float dy = y2 - y1;
    return dx * dx + dy * dy < tolerance * tolerance;
}

// Returns the length from before scaling. A vector of 1e-6 or shorter is left as it is, which
// avoids dividing by zero, so callers can get a direction that is close to zero instead of a unit
// one.
float normalize(float& x, float& y)
{
    float length = std::sqrt(x * x + y * y);
    if (length > 1e-6f) {
        float inverse = 1.0f / length;
        x *= inverse;
        y *= inverse;
    }
    return length;
}

// A NaN from degenerate input counts as the low end, so it never reaches an integer conversion.
int ceilClamped(float value, int low, int high)
{
    if (!(value > float(low)))
        return low;
    // Tested before the cast, because converting a float that int cannot hold is undefined
    // behaviour; infinity ends here too.
    if (value >= float(high))
        return high;
    return std::clamp(int(std::ceil(value)), low, high);
}

// Divisions of half a circle of radius r that keep the chord within the tolerance.
int capDivisions(float r, float tolerance)
{
    // The step is the angle of a chord that touches the circle of radius r while its ends lie at r
    // + tolerance. With r 10 and tolerance 0.25, acos(10 / 10.25) is about 0.221, the step 0.443,
    // and pi / 0.443 = 7.1 gives 8 divisions. The lower limit of 2 also keeps the divisions by
    // ncap - 1 in the round caps away from zero.
    float da = std::acos(r / (r + tolerance)) * 2.0f;
    return ceilClamped(pi / da, 2, 1 << 16);
}

// Writes without a bounds check, so the need summed before a build must cover every call. u runs
// across a strip, with 0.5 on its middle line; v is 1 except at the outer ends of butt and square
// caps, where it is 0.
void vertex(PainterVertex*& dst, float x, float y, float u, float v)
{
    *dst++ = {x, y, u, v};
}

// The two corner points of a join on the side being cut.
void chooseBevel(bool innerBevel, const PathPoint& p0, const PathPoint& p1, float w, float& x0, float& y0, float& x1,
                 float& y1)
{
    // A cut corner gives two points, one square to each segment; otherwise both points are the
    // same mitre tip. A negative w selects the opposite side of the path.
    if (innerBevel) {
        x0 = p1.x + p0.dy * w;
        y0 = p1.y - p0.dx * w;
        x1 = p1.x + p1.dy * w;
        y1 = p1.y - p1.dx * w;
    } else {
        x0 = p1.x + p1.dmx * w;
        y0 = p1.y + p1.dmy * w;
        x1 = p1.x + p1.dmx * w;
        y1 = p1.y + p1.dmy * w;
    }
}

// Writes a join as a piece of triangle strip, in pairs of left and right vertices. The side the
// path turns towards takes its corners from chooseBevel, the outer side is either cut flat or
// brought to its mitre tip. It writes 8 vertices in the first case and 10 in the second, which is
// the 5 per bevel, doubled, that the builders reserve.
void bevelJoin(PainterVertex*& dst, const PathPoint& p0, const PathPoint& p1, float lw, float rw, float lu, float ru)
{
    float dlx0 = p0.dy, dly0 = -p0.dx;
    float dlx1 = p1.dy, dly1 = -p1.dx;
    bool innerBevel = p1.flags & PointInnerBevel;
    if (p1.flags & PointLeft) {
        float lx0, ly0, lx1, ly1;
        chooseBevel(innerBevel, p0, p1, lw, lx0, ly0, lx1, ly1);
        vertex(dst, lx0, ly0, lu, 1);
        vertex(dst, p1.x - dlx0 * rw, p1.y - dly0 * rw, ru, 1);
        if (p1.flags & PointBevel) {
            vertex(dst, lx0, ly0, lu, 1);
            vertex(dst, p1.x - dlx0 * rw, p1.y - dly0 * rw, ru, 1);
            vertex(dst, lx1, ly1, lu, 1);
            vertex(dst, p1.x - dlx1 * rw, p1.y - dly1 * rw, ru, 1);
        } else {
            // Reached when only the inner side is cut. The outer side keeps its mitre tip, filled
            // by two triangles from the centre point; the tip is written twice so that the
            // triangles between them have no area.
            float rx0 = p1.x - p1.dmx * rw;
            float ry0 = p1.y - p1.dmy * rw;
            vertex(dst, p1.x, p1.y, 0.5f, 1);
            vertex(dst, p1.x - dlx0 * rw, p1.y - dly0 * rw, ru, 1);
            vertex(dst, rx0, ry0, ru, 1);
            vertex(dst, rx0, ry0, ru, 1);
            vertex(dst, p1.x, p1.y, 0.5f, 1);
            vertex(dst, p1.x - dlx1 * rw, p1.y - dly1 * rw, ru, 1);
        }
        vertex(dst, lx1, ly1, lu, 1);
        vertex(dst, p1.x - dlx1 * rw, p1.y - dly1 * rw, ru, 1);
    } else {
        float rx0, ry0, rx1, ry1;
        chooseBevel(innerBevel, p0, p1, -rw, rx0, ry0, rx1, ry1);
        vertex(dst, p1.x + dlx0 * lw, p1.y + dly0 * lw, lu, 1);
        vertex(dst, rx0, ry0, ru, 1);
        if (p1.flags & PointBevel) {
            vertex(dst, p1.x + dlx0 * lw, p1.y + dly0 * lw, lu, 1);
            vertex(dst, rx0, ry0, ru, 1);
            vertex(dst, p1.x + dlx1 * lw, p1.y + dly1 * lw, lu, 1);
            vertex(dst, rx1, ry1, ru, 1);
        } else {
            float lx0 = p1.x + p1.dmx * lw;
            float ly0 = p1.y + p1.dmy * lw;
            vertex(dst, p1.x + dlx0 * lw, p1.y + dly0 * lw, lu, 1);
            vertex(dst, p1.x, p1.y, 0.5f, 1);
            vertex(dst, lx0, ly0, lu, 1);
            vertex(dst, lx0, ly0, lu, 1);
            vertex(dst, p1.x + dlx1 * lw, p1.y + dly1 * lw, lu, 1);
            vertex(dst, p1.x, p1.y, 0.5f, 1);
        }
        vertex(dst, p1.x + dlx1 * lw, p1.y + dly1 * lw, lu, 1);
        vertex(dst, rx1, ry1, ru, 1);
    }
}

// Like bevelJoin, but the outer side is an arc of n points around p1, each paired with the centre.
// It writes at most 2 * ncap + 4 vertices, matching the ncap + 2 per bevel, doubled, that
// buildStrokeGeometry reserves.
void roundJoin(PainterVertex*& dst, const PathPoint& p0, const PathPoint& p1, float w, int ncap)
{
    float dlx0 = p0.dy, dly0 = -p0.dx;
    float dlx1 = p1.dy, dly1 = -p1.dx;
    bool innerBevel = p1.flags & PointInnerBevel;
    if (p1.flags & PointLeft) {
        float lx0, ly0, lx1, ly1;
        chooseBevel(innerBevel, p0, p1, w, lx0, ly0, lx1, ly1);
        float a0 = std::atan2(-dly0, -dlx0);
        float a1 = std::atan2(-dly1, -dlx1);
        // On a left turn the outer arc runs through falling angles; without this step an arc
        // crossing the ±pi seam of atan2 would go the long way round.
        if (a1 > a0)
            a1 -= pi * 2;
        vertex(dst, lx0, ly0, 0, 1);
        vertex(dst, p1.x - dlx0 * w, p1.y - dly0 * w, 1, 1);
        // The arc gets its share of the half circle's divisions. A right angle with ncap 8 gives
        // 0.5 * 8 = 4 points, at 90, 60, 30 and 0 degrees when it starts at 90. At least 2 points
        // keep n - 1 above zero.
        int n = ceilClamped((a0 - a1) / pi * float(ncap), 2, ncap);
        for (int i = 0; i < n; ++i) {
            float a = a0 + (a1 - a0) * (float(i) / float(n - 1));
            vertex(dst, p1.x, p1.y, 0.5f, 1);
            vertex(dst, p1.x + std::cos(a) * w, p1.y + std::sin(a) * w, 1, 1);
        }
        vertex(dst, lx1, ly1, 0, 1);
        vertex(dst, p1.x - dlx1 * w, p1.y - dly1 * w, 1, 1);
    } else {
        float rx0, ry0, rx1, ry1;
        chooseBevel(innerBevel, p0, p1, -w, rx0, ry0, rx1, ry1);
        float a0 = std::atan2(dly0, dlx0);
        float a1 = std::atan2(dly1, dlx1);
        // The mirror case: on a right turn the outer arc lies on the left side and runs through
        // rising angles.
        if (a1 < a0)
            a1 += pi * 2;
        vertex(dst, p1.x + dlx0 * w, p1.y + dly0 * w, 0, 1);
        vertex(dst, rx0, ry0, 1, 1);
        int n = ceilClamped((a1 - a0) / pi * float(ncap), 2, ncap);
        for (int i = 0; i < n; ++i) {
            float a = a0 + (a1 - a0) * (float(i) / float(n - 1));
            vertex(dst, p1.x + std::cos(a) * w, p1.y + std::sin(a) * w, 0, 1);
            vertex(dst, p1.x, p1.y, 0.5f, 1);
        }
        // The outer side ends where the next segment's left edge begins, the inner
        // side on its cut corner, as at the start of the join.
        vertex(dst, p1.x + dlx1 * w, p1.y + dly1 * w, 0, 1);
        vertex(dst, rx1, ry1, 1, 1);
    }
}

// Butt caps sit half a fringe inside the end point, square caps reach w beyond it;
// both fade out over one fringe width.
void capStart(PainterVertex*& dst, const PathPoint& p, float dx, float dy, float w, float offset, float aa)
{
    // A positive offset moves the cap outwards, a negative one into the line. With w 5 and aa 1, a
    // square cap passes 4 and fades from 4 to 5 beyond the end point; a butt cap passes -0.5 and
    // fades from half a unit inside to half a unit outside.
    float px = p.x - dx * offset;
    float py = p.y - dy * offset;
    float nx = dy, ny = -dx;
    // The outer pair comes first, with v 0, so the strip starts at the faded edge and runs into
    // the line.
    vertex(dst, px + nx * w - dx * aa, py + ny * w - dy * aa, 0, 0);
    vertex(dst, px - nx * w - dx * aa, py - ny * w - dy * aa, 1, 0);
    vertex(dst, px + nx * w, py + ny * w, 0, 1);
    vertex(dst, px - nx * w, py - ny * w, 1, 1);
}

// Mirrors capStart in the opposite order: the solid pair joins on to the strip of the last segment
// and the faded pair ends it.
void capEnd(PainterVertex*& dst, const PathPoint& p, float dx, float dy, float w, float offset, float aa)
{
    float px = p.x + dx * offset;
    float py = p.y + dy * offset;
    float nx = dy, ny = -dx;
    vertex(dst, px + nx * w, py + ny * w, 0, 1);
    vertex(dst, px - nx * w, py - ny * w, 1, 1);
    vertex(dst, px + nx * w + dx * aa, py + ny * w + dy * aa, 0, 0);
    vertex(dst, px - nx * w + dx * aa, py - ny * w + dy * aa, 1, 0);
}

// Sweeps half a circle behind the end point, from the right edge (angle 0) to the left (angle pi),
// pairing each rim point with the centre. The closing pair across the line is where the first
// segment starts. Writes 2 * ncap + 2 vertices and needs ncap of at least 2.
void roundCapStart(PainterVertex*& dst, const PathPoint& p, float dx, float dy, float w, int ncap)
{
    float nx = dy, ny = -dx;
    for (int i = 0; i < ncap; ++i) {
        float a = float(i) / float(ncap - 1) * pi;
        float ax = std::cos(a) * w, ay = std::sin(a) * w;
        vertex(dst, p.x - nx * ax - dx * ay, p.y - ny * ax - dy * ay, 0, 1);
        vertex(dst, p.x, p.y, 0.5f, 1);
    }
    vertex(dst, p.x + nx * w, p.y + ny * w, 0, 1);
    vertex(dst, p.x - nx * w, p.y - ny * w, 1, 1);
}

// The same half circle in front of the last point, with the pair across the line first so that the
// strip goes on from the last segment.
void roundCapEnd(PainterVertex*& dst, const PathPoint& p, float dx, float dy, float w, int ncap)
{
    float nx = dy, ny = -dx;
    vertex(dst, p.x + nx * w, p.y + ny * w, 0, 1);
    vertex(dst, p.x - nx * w, p.y - ny * w, 1, 1);
    for (int i = 0; i < ncap; ++i) {
        float a = float(i) / float(ncap - 1) * pi;
        float ax = std::cos(a) * w, ay = std::sin(a) * w;
        vertex(dst, p.x, p.y, 0.5f, 1);
        vertex(dst, p.x - nx * ax + dx * ay, p.y - ny * ax + dy * ay, 0, 1);
    }
}

// Adds one path's vertex need; false when the total no longer fits a 32-bit count.
bool addNeed(std::size_t& total, std::size_t count, std::size_t bevels, std::size_t perBevel, std::size_t factor,
             std::size_t extra)
{
    // The need is (count + bevels * perBevel + 1) * factor + extra, the 1 leaving room for the
    // pair that closes a loop. For 4 points, 2 of them bevelled at 5 each, with factor 2, it is (4
    // + 10 + 1) * 2 = 30.
    std::size_t n = 0;
    if (!checkedMultiply(bevels, perBevel, n) || !checkedAdd(n, count, n) || !checkedAdd(n, 1, n)
        || !checkedMultiply(n, factor, n) || !checkedAdd(n, extra, n) || !checkedAdd(total, n, total))
        return false;
    // The vertex counts of a path are stored as 32-bit signed integers, so a larger total is
    // refused here, before anything is written.
    return total <= std::size_t(std::numeric_limits<std::int32_t>::max());
}

// The scratch area with room for `need` vertices, grown in steps of 256; null when it cannot grow.
PainterVertex* allocateVertices(PathCache& cache, std::size_t need)
{
    // A need of 300 becomes 555 / 256 * 256 = 512. Growing happens before a build takes its first
    // pointer, never during it, because the paths keep raw pointers into this storage.
    if (need > cache.vertices.capacity()) {
        std::size_t rounded = 0;
        if (!checkedAdd(need, 255, rounded) || !cache.vertices.setCapacity(rounded / 256 * 256))
            return nullptr;
    }
    // Every build writes from the start of the area, so the vertices of one build last only until
    // the next one.
    return cache.vertices.data();
}

// Run for each path at the start of a build, so that a path skipped for having too few points
// shows zero counts instead of those of an earlier build.
void clearVertices(PainterPath& path)
{
    path.fill = path.stroke = path.clip = nullptr;
    path.fillCount = path.strokeCount = path.clipCount = 0;
}

} // namespace

// Stops at the first array that cannot get its capacity, so after false some arrays may have
// theirs and others not.
bool PathCache::allocate()
{
    return points.setCapacity(initialPoints) && paths.setCapacity(initialPaths)
        && vertices.setCapacity(initialVertices);
}

// The vertex area is left alone, since each build overwrites it. The position flatten resumes from
// is kept in the context, not here, so it has to go back to zero as well before the commands are
// read again from the start.
void PathCache::clear()
{
    points.clear();
    paths.clear();
    orientedPaths = 0;
    lastPathReversed = lastPathDroppedClosing = lastPathClosedByPass = false;
}

void PainterContext::addPath()
{
    PathCache& cache = *m_cache;
    std::size_t count = cache.paths.size();
    // Indices into the path and point arrays are 32-bit, hence the limit. Asking for half the
    // capacity on top keeps repeated appends cheap.
    if (count >= std::size_t(std::numeric_limits<std::int32_t>::max())
        || !cache.paths.ensure(count + 1, count + 1 + cache.paths.capacity() / 2))
        return;
    PainterPath path;
    // An index and not a pointer, so it stays right when the point array grows.
    path.first = std::int32_t(cache.points.size());
    cache.paths.append(path);
}

void PainterContext::addPoint(float x, float y, std::uint8_t flags)
{
    PathCache& cache = *m_cache;
    if (cache.paths.empty())
        return;
    PainterPath& path = cache.paths.back();
    // Only points of the same path are merged: a new path that starts where the last one ended
    // still gets its own first point.
    if (path.count > 0 && !cache.points.empty()) {
        PathPoint& last = cache.points.back();
        if (pointsEqual(last.x, last.y, x, y, m_distanceTolerance)) {
            // The merged point keeps the flags of both, so a corner that lands on a smooth curve
            // point still counts as a corner.
            last.flags |= flags;
            return;
        }
    }
    std::size_t count = cache.points.size();
    if (count >= std::size_t(std::numeric_limits<std::int32_t>::max())
        || !cache.points.ensure(count + 1, count + 1 + cache.points.capacity() / 2))
        return;
    PathPoint point;
    point.x = x;
    point.y = y;
    point.flags = flags;
    cache.points.append(point);
    ++path.count;
}

// Halves the curve until each piece is nearly straight and adds only the piece's end point; the
// start must already be in the path.
void PainterContext::tessellateCubic(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                     int level, std::uint8_t flags)
{
    // Bounds the recursion whatever the coordinates: level 10 has at most 1024 pieces, so one
    // curve adds at most 1024 points.
    if (level > 10)
        return;
    float dx = x4 - x1;
    float dy = y4 - y1;
    // Each value is a control point's distance from the chord times the chord's length, so the
    // test below compares distances without a root or a division. With a chord of 10 and both
    // control points 0.2 away, the sum is 4, and 16 < tolerance * 100 holds for a tolerance of
    // 0.25. A curve that ends where it starts gives 0 < 0, which is false, so it is split.
    float d2 = std::fabs((x2 - x4) * dy - (y2 - y4) * dx);
    float d3 = std::fabs((x3 - x4) * dy - (y3 - y4) * dx);
    if ((d2 + d3) * (d2 + d3) < m_tessellationTolerance * (dx * dx + dy * dy)) {
        addPoint(x4, y4, flags);
        return;
    }
    float x12 = (x1 + x2) * 0.5f, y12 = (y1 + y2) * 0.5f;
    float x23 = (x2 + x3) * 0.5f, y23 = (y2 + y3) * 0.5f;
    float x34 = (x3 + x4) * 0.5f, y34 = (y3 + y4) * 0.5f;
    float x123 = (x12 + x23) * 0.5f, y123 = (y12 + y23) * 0.5f;
    float x234 = (x23 + x34) * 0.5f, y234 = (y23 + y34) * 0.5f;
    float x1234 = (x123 + x234) * 0.5f, y1234 = (y123 + y234) * 0.5f;
    // The split point in the middle gets no corner flag, so computeJoins never bevels it for the
    // mitre limit or the join style. Only the curve's real end carries the caller's flags.
    tessellateCubic(x1, y1, x12, y12, x123, y123, x1234, y1234, level + 1, 0);
    tessellateCubic(x1234, y1234, x234, y234, x34, y34, x4, y4, level + 1, flags);
}

// Undoes orientPath on the last path, in reverse order of its steps. It needs a last path that has
// been oriented and the three flags recorded for it.
void PainterContext::reopenLastPath()
{
    PathCache& cache = *m_cache;
    PainterPath& path = cache.paths.back();
    PathPoint* points = cache.points.data() + path.first;
    // Must come before the dropped point is restored: the reversal covered only the points that
    // were left. A B C D A was cut to A B C D and turned to D C B A; turning it back first puts
    // the final A at the end again.
    if (cache.lastPathReversed)
        std::reverse(points, points + path.count);
    if (cache.lastPathDroppedClosing) {
        // The dropped point is still in place just past the count: nothing was added since.
        cache.points.resize(cache.points.size() + 1);
        ++path.count;
    }
    // Withdrawn only when orienting closed the path; a path closed by its own command stays
    // closed.
    if (cache.lastPathClosedByPass)
        path.closed = 0;
    cache.lastPathReversed = cache.lastPathDroppedClosing = cache.lastPathClosedByPass = false;
    // Lets the loop in flatten orient this path again once the new commands are in.
    --cache.orientedPaths;
}

// Turns the commands not yet read into points, then orients the new or reopened paths and measures
// all of them. Repeated calls continue where the last one stopped, so a path that grows between
// draws is not flattened again from its beginning.
void PainterContext::flatten()
{
    PathCache& cache = *m_cache;
    const float* commands = m_commands.data();
    std::size_t count = m_commands.size();
    std::size_t i = m_flattenedCommands;
    // New commands that continue the last path continue it as it was given, not as
    // orienting it left it (reversed, or with its closing point dropped).
    if (i < count && !cache.paths.empty() && cache.orientedPaths == cache.paths.size()
        && int(commands[i]) != CommandMoveTo)
        reopenLastPath();
    while (i < count) {
        switch (int(commands[i])) {
        case CommandMoveTo:
            addPath();
            addPoint(commands[i + 1], commands[i + 2], PointCorner);
            i += 3;
            break;
        case CommandLineTo:
            // A line with no path open starts one, so its end point becomes the path's first
            // point.
            if (cache.paths.empty())
                addPath();
            addPoint(commands[i + 1], commands[i + 2], PointCorner);
            i += 3;
            break;
        case CommandBezierTo:
            // A curve needs a current point to start from; without one its command is passed over.
            if (!cache.points.empty() && !cache.paths.empty() && cache.paths.back().count > 0) {
                const PathPoint& last = cache.points.back();
                tessellateCubic(last.x, last.y, commands[i + 1], commands[i + 2], commands[i + 3], commands[i + 4],
                                commands[i + 5], commands[i + 6], 0, PointCorner);
            }
            i += 7;
            break;
        case CommandClose:
            if (!cache.paths.empty())
                cache.paths.back().closed = 1;
            i += 1;
            break;
        default:
            // The length of an unknown command is not known, so reading cannot go on behind it.
            i = count;
            break;
        }
    }
    m_flattenedCommands = count;

    // Paths are oriented once; every path is measured again, for the bounds.
    std::size_t pathCount = cache.paths.size();
    // Only the last path can be continued by later commands, so orientPath is told which one that
    // is and records how to undo its work there.
    for (std::size_t p = cache.orientedPaths; p < pathCount; ++p)
        orientPath(cache.paths[p], p + 1 == pathCount);
    cache.orientedPaths = pathCount;
    // Starts inside out, so the first point sets all four sides; with no points the minimum stays
    // above the maximum.
    cache.bounds = {1e6f, 1e6f, -1e6f, -1e6f};
    for (std::size_t p = 0; p < pathCount; ++p)
        measurePath(cache.paths[p]);
}

void PainterContext::orientPath(PainterPath& path, bool lastPath)
{
    PathCache& cache = *m_cache;
    if (lastPath)
        cache.lastPathReversed = cache.lastPathDroppedClosing = cache.lastPathClosedByPass = false;
    PathPoint* points = cache.points.data() + path.first;
    if (path.count > 1) {
        const PathPoint& first = points[0];
        const PathPoint& last = points[path.count - 1];
        if (pointsEqual(first.x, first.y, last.x, last.y, m_distanceTolerance)) {
            --path.count;
            if (lastPath) {
                // Only the last path's points end the array, so only there can the array be
                // shortened. In an earlier path the dropped point stays in place, outside the
                // path's count, and the first index of later paths remains valid.
                cache.points.resize(cache.points.size() - 1);
                cache.lastPathDroppedClosing = true;
                cache.lastPathClosedByPass = !path.closed;
            }
            path.closed = 1;
        }
    }
    if (path.count > 2) {
        // Twice the signed area, positive when the path turns left (counter-clockwise
        // with y down): solid paths are kept that way, so that the join vectors point
        // inwards and each fringe straddles its edge.
        const PathPoint& p0 = points[0];
        float area = 0;
        for (std::int32_t i = 2; i < path.count; ++i) {
            const PathPoint& b = points[i - 1];
            const PathPoint& c = points[i];
            // Adds up the triangles fanned from the first point. The square (0,0), (0,10),
            // (10,10), (10,0) gives 100 + 100 = 200, so an area of 100, and is kept; the same
            // points in the opposite order give -100 and are reversed.
            area += (c.x - p0.x) * (b.y - p0.y) - (b.x - p0.x) * (c.y - p0.y);
        }
        if (area * 0.5f < 0) {
            // Open paths are turned as well; both of their ends get the same kind of cap, so the
            // stroke keeps its shape.
            std::reverse(points, points + path.count);
            if (lastPath)
                cache.lastPathReversed = true;
        }
    }
}

// Stores at each point the unit direction and the length to the next one, so it must run after
// orientPath has settled the order. The last point's direction leads back to the first even in an
// open path, where the stroke builder works out the end's direction itself.
void PainterContext::measurePath(PainterPath& path)
{
    PathCache& cache = *m_cache;
    PathPoint* points = cache.points.data() + path.first;
    for (std::int32_t i = 0; i < path.count; ++i) {
        PathPoint& p0 = points[i];
        const PathPoint& p1 = points[i + 1 < path.count ? i + 1 : 0];
        p0.dx = p1.x - p0.x;
        p0.dy = p1.y - p0.y;
        p0.length = normalize(p0.dx, p0.dy);
        cache.bounds[0] = std::min(cache.bounds[0], p0.x);
        cache.bounds[1] = std::min(cache.bounds[1], p0.y);
        cache.bounds[2] = std::max(cache.bounds[2], p0.x);
        cache.bounds[3] = std::max(cache.bounds[3], p0.y);
    }
}

// Works out for each point the mitre vector, the turn and the kind of join for offsets of w. It
// can run again on the same points for another width, and has to run before a builder sums its
// need, which depends on bevelCount.
void PainterContext::computeJoins(float w, std::int32_t lineJoin, float miterLimit)
{
    PathCache& cache = *m_cache;
    float inverseWidth = w > 0 ? 1.0f / w : 0;
    for (std::size_t p = 0; p < cache.paths.size(); ++p) {
        PainterPath& path = cache.paths[p];
        path.bevelCount = 0;
        path.convex = 0;
        if (path.count == 0)
            continue;
        PathPoint* points = cache.points.data() + path.first;
        PathPoint* p0 = &points[path.count - 1];
        PathPoint* p1 = &points[0];
        std::int32_t leftTurns = 0;
        for (std::int32_t j = 0; j < path.count; ++j) {
            float dlx0 = p0->dy, dly0 = -p0->dx;
            float dlx1 = p1->dy, dly1 = -p1->dx;
            p1->dmx = (dlx0 + dlx1) * 0.5f;
            p1->dmy = (dly0 + dly1) * 0.5f;
            float dmr2 = p1->dmx * p1->dmx + p1->dmy * p1->dmy;
            if (dmr2 > 1e-6f) {
                // Dividing the mean normal by its squared length makes w times the vector reach
                // the meeting point of both offset edges. At a right angle the normals (0,-1) and
                // (-1,0) average to (-0.5,-0.5), squared length 0.5, scaled by 2 to (-1,-1). The
                // cap of 600 holds the vector down where the path nearly doubles back.
                float scale = std::min(1.0f / dmr2, 600.0f);
                p1->dmx *= scale;
                p1->dmy *= scale;
            }
            // Only the corner flag describes the path itself; the others are left from an earlier
            // call and must not mix with this one's.
            p1->flags = (p1->flags & PointCorner) ? PointCorner : 0;
            float cross = p1->dx * p0->dy - p0->dx * p1->dy;
            if (cross > 0) {
                ++leftTurns;
                p1->flags |= PointLeft;
            }
            // The inner mitre point must not lie further away than the shorter neighbouring
            // segment reaches. At a right angle with w 10, a shortest segment of 5 gives the limit
            // 1.01 and 0.5 * 1.02 < 1, so the inside is cut; a segment of 20 gives limit 2 and 0.5
            // * 4 = 2, so it keeps its point.
            float limit = std::max(1.01f, std::min(p0->length, p1->length) * inverseWidth);
            if (dmr2 * limit * limit < 1.0f)
                p1->flags |= PointInnerBevel;
            if (p1->flags & PointCorner) {
                // Bevels where the mitre would be longer than miterLimit times w. With 2.4 a right
                // angle passes, as 0.5 * 5.76 = 2.88. Round joins set the same flag;
                // buildStrokeGeometry then chooses roundJoin for them.
                if (dmr2 * miterLimit * miterLimit < 1.0f || lineJoin == LineJoinBevel || lineJoin == LineJoinRound)
                    p1->flags |= PointBevel;
            }
            if (p1->flags & (PointBevel | PointInnerBevel))
                ++path.bevelCount;
            p0 = p1++;
        }
        // A point on a straight line does not count as a left turn, so one such point is enough to
        // make the path non-convex here.
        path.convex = leftTurns == path.count ? 1 : 0;
    }
}

// Writes for each path a fan for the inside and, when w is above zero, a strip of fringe along the
// edge. Returns false when no path has three points, and also when the vertices cannot be counted
// or allocated.
bool PainterContext::buildFillGeometry(float w)
{
    PathCache& cache = *m_cache;
    bool fringe = w > 0;
    computeJoins(w, LineJoinMiter, 2.4f);

    // A path needs three points to cover anything.
    std::size_t need = 0;
    for (std::size_t p = 0; p < cache.paths.size(); ++p) {
        const PainterPath& path = cache.paths[p];
        if (path.count < 3)
            continue;
        // In the fan a bevelled point takes two vertices instead of one, hence one extra per
        // bevel.
        if (!addNeed(need, std::size_t(path.count), std::size_t(path.bevelCount), 1, 1, 0))
            return false;
        if (fringe && !addNeed(need, std::size_t(path.count), std::size_t(path.bevelCount), 5, 2, 0))
            return false;
    }
    PainterVertex* verts = allocateVertices(cache, need);
    if (!verts)
        return false;

    // A single convex path gets half a fringe on each side of its edge, so that the
    // back end can fill it without the stencil.
    bool convex = cache.paths.size() == 1 && cache.paths[0].convex;
    bool drawable = false;
    for (std::size_t p = 0; p < cache.paths.size(); ++p) {
        PainterPath& path = cache.paths[p];
        clearVertices(path);
        if (path.count < 3)
            continue;
        drawable = true;
        const PathPoint* points = cache.points.data() + path.first;
        float woff = 0.5f * w;

        PainterVertex* dst = verts;
        path.fill = dst;
        if (fringe) {
            const PathPoint* p0 = &points[path.count - 1];
            const PathPoint* p1 = &points[0];
            for (std::int32_t j = 0; j < path.count; ++j) {
                // The mitre vectors point inwards, so the fan is drawn in by half a fringe. A
                // point that turns right is a notch in the outline, where this side is the outer
                // one of the turn; if bevelled, it is cut with two vertices.
                if ((p1->flags & PointBevel) && !(p1->flags & PointLeft)) {
                    vertex(dst, p1->x + p0->dy * woff, p1->y - p0->dx * woff, 0.5f, 1);
                    vertex(dst, p1->x + p1->dy * woff, p1->y - p1->dx * woff, 0.5f, 1);
                } else {
                    vertex(dst, p1->x + p1->dmx * woff, p1->y + p1->dmy * woff, 0.5f, 1);
                }
                p0 = p1++;
            }
        } else {
            for (std::int32_t j = 0; j < path.count; ++j)
                vertex(dst, points[j].x, points[j].y, 0.5f, 1);
        }
        path.fillCount = std::int32_t(dst - verts);
        verts = dst;

        if (fringe) {
            // With w 1 the strip reaches from 1.5 inside the edge to 0.5 outside, u going from 0
            // to 1, so u 0.5 falls on the border of the fan, half a unit inside. The convex case
            // starts the strip at that border with u 0.5 and so does not overlap the fan.
            float lw = w + woff, rw = w - woff, lu = 0, ru = 1;
            if (convex) {
                lw = woff;
                lu = 0.5f;
            }
            path.stroke = dst;
            const PathPoint* p0 = &points[path.count - 1];
            const PathPoint* p1 = &points[0];
            for (std::int32_t j = 0; j < path.count; ++j) {
                if (p1->flags & (PointBevel | PointInnerBevel)) {
                    bevelJoin(dst, *p0, *p1, lw, rw, lu, ru);
                } else {
                    vertex(dst, p1->x + p1->dmx * lw, p1->y + p1->dmy * lw, lu, 1);
                    vertex(dst, p1->x - p1->dmx * rw, p1->y - p1->dmy * rw, ru, 1);
                }
                p0 = p1++;
            }
            // Closes the ring by repeating its first pair. At this point verts still marks the
            // start of the strip, having been moved past the fan above.
            vertex(dst, verts[0].x, verts[0].y, lu, 1);
            vertex(dst, verts[1].x, verts[1].y, ru, 1);
            path.strokeCount = std::int32_t(dst - verts);
            verts = dst;
        }
    }
    return drawable;
}

// Writes one strip per path that reaches w to either side of its line, so w is half the drawn
// width. Closed paths join up with their start, open ones get a cap at each end. Returns false
// when no path has two points or the vertices cannot be had.
bool PainterContext::buildStrokeGeometry(float w, std::int32_t lineCap, std::int32_t lineJoin, float miterLimit)
{
    PathCache& cache = *m_cache;
    float aa = m_fringeWidth;
    int ncap = capDivisions(w, m_tessellationTolerance);
    computeJoins(w, lineJoin, miterLimit);

    // A path needs two points to have a direction.
    std::size_t need = 0;
    for (std::size_t p = 0; p < cache.paths.size(); ++p) {
        const PainterPath& path = cache.paths[p];
        if (path.count < 2)
            continue;
        // Two round caps of 2 * ncap + 2 vertices each; butt and square caps take 4 each, so 12
        // leaves some to spare.
        std::size_t caps = path.closed ? 0 : lineCap == LineCapRound ? (std::size_t(ncap) * 2 + 2) * 2 : 12;
        std::size_t perBevel = lineJoin == LineJoinRound ? std::size_t(ncap) + 2 : 5;
        if (!addNeed(need, std::size_t(path.count), std::size_t(path.bevelCount), perBevel, 2, caps))
            return false;
    }
    PainterVertex* verts = allocateVertices(cache, need);
    if (!verts)
        return false;

    bool drawable = false;
    for (std::size_t p = 0; p < cache.paths.size(); ++p) {
        PainterPath& path = cache.paths[p];
        clearVertices(path);
        if (path.count < 2)
            continue;
        drawable = true;
        const PathPoint* points = cache.points.data() + path.first;
        PainterVertex* dst = verts;
        path.stroke = dst;

        bool loop = path.closed;
        const PathPoint* p0;
        const PathPoint* p1;
        std::int32_t start, end;
        if (loop) {
            p0 = &points[path.count - 1];
            p1 = &points[0];
            start = 0;
            end = path.count;
        } else {
            // An open path has joins only at its inner points, from the second to the last but
            // one. With two points the loop below does not run and the strip is just the two caps.
            p0 = &points[0];
            p1 = &points[1];
            start = 1;
            end = path.count - 1;
            float dx = p1->x - p0->x;
            float dy = p1->y - p0->y;
            normalize(dx, dy);
            if (lineCap == LineCapRound)
                roundCapStart(dst, *p0, dx, dy, w, ncap);
            else
                capStart(dst, *p0, dx, dy, w, lineCap == LineCapSquare ? w - aa : -aa * 0.5f, aa);
        }

        for (std::int32_t j = start; j < end; ++j) {
            if (p1->flags & (PointBevel | PointInnerBevel)) {
                if (lineJoin == LineJoinRound)
                    roundJoin(dst, *p0, *p1, w, ncap);
                else
                    bevelJoin(dst, *p0, *p1, w, w, 0, 1);
            } else {
                vertex(dst, p1->x + p1->dmx * w, p1->y + p1->dmy * w, 0, 1);
                vertex(dst, p1->x - p1->dmx * w, p1->y - p1->dmy * w, 1, 1);
            }
            p0 = p1++;
        }

        if (loop) {
            // Repeats the strip's first pair, which verts still points at, to close the loop.
            vertex(dst, verts[0].x, verts[0].y, 0, 1);
            vertex(dst, verts[1].x, verts[1].y, 1, 1);
        } else {
            // After the loop p1 is the last point, whose stored direction leads back to the first,
            // so the direction of the final segment is taken from p0 to p1.
            float dx = p1->x - p0->x;
            float dy = p1->y - p0->y;
            normalize(dx, dy);
            if (lineCap == LineCapRound)
                roundCapEnd(dst, *p1, dx, dy, w, ncap);
            else
                capEnd(dst, *p1, dx, dy, w, lineCap == LineCapSquare ? w - aa : -aa * 0.5f, aa);
        }
        path.strokeCount = std::int32_t(dst - verts);
        verts = dst;
    }
    return drawable;
}

// Writes the bare outlines, with neither fringe nor offset. Unlike the other two builders it
// returns true even when no path has three points; their clip counts are then zero.
bool PainterContext::buildClipGeometry()
{
    PathCache& cache = *m_cache;
    // Called for the bevel counts that enter the need; the mitre vectors are not used here. As
    // each point gives one vertex, the area reserved is larger than what is written.
    computeJoins(0, LineJoinMiter, 2.4f);
    std::size_t need = 0;
    for (std::size_t p = 0; p < cache.paths.size(); ++p) {
        const PainterPath& path = cache.paths[p];
        if (path.count >= 3 && !addNeed(need, std::size_t(path.count), std::size_t(path.bevelCount), 1, 1, 0))
            return false;
    }
    PainterVertex* verts = allocateVertices(cache, need);
    if (!verts)
        return false;
    for (std::size_t p = 0; p < cache.paths.size(); ++p) {
        PainterPath& path = cache.paths[p];
        clearVertices(path);
        path.clip = verts;
        if (path.count < 3)
            continue;
        const PathPoint* points = cache.points.data() + path.first;
        for (std::int32_t j = 0; j < path.count; ++j)
            vertex(verts, points[j].x, points[j].y, 0.5f, 1);
        path.clipCount = path.count;
    }
    return true;
}

} // namespace ostrel
