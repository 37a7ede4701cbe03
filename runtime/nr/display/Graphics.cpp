/*
 * Turns drawing calls into a list of fill and stroke paths and works out the content bounds along
 * the way. A shape goes through inPaths into the current fill and the current stroke, whichever
 * exist. The call then widens the bounds, leaves the pen at its end point through penTo and
 * reports the change through drawn. The list owns the paths, and the two current pointers only
 * refer into it. Style calls start new paths, so a shape lands in the paths that were current when
 * it was drawn.
 */
#include "runtime/nr/display/Graphics.h"

#include "runtime/graphics/webgl/WebGLObjects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ostrel::nr {

namespace {

// Slightly above a quarter turn, so four of them reach just past kTurn. A full circle from angle 0
// therefore ends on its end angle at the fourth segment.
constexpr double kQuarter = 1.5707964;
constexpr double kTurn = 2 * std::numbers::pi;

// The low byte of a packed colour: alpha x 255 truncated, 0 for what no integer holds.
std::uint32_t alphaByte(float alpha)
{
    double scaled = double(alpha) * 255.0;
    // Must come before the cast, which is undefined for a value that does not fit.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 2147483648.0)
        return 0;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(scaled)) & 0xFFu;
}

} // namespace

void GraphicsPath::arc(float cx, float cy, float rx, float ry, double a0, double a1, bool anticlockwise)
{
    if (!std::isfinite(a0) || !std::isfinite(a1))
        return;
    // Segments end on multiples of a quarter turn; the first runs from the start to the
    // next one in the arc's direction (a start within 0.001 of one skips it).
    double h = std::fmod(a0, kQuarter);
    // fmod keeps the sign of a0; this makes h the distance past the quarter mark below. For a0 =
    // -0.5 it is about 1.07.
    if (h < 0)
        h += kQuarter;
    double first;
    if (anticlockwise) {
        if (h < 0.001)
            h += kQuarter;
        first = std::max(a0 - h, a1);
    } else {
        if (kQuarter - h < 0.001)
            h -= kQuarter;
        first = std::min(a0 + (kQuarter - h), a1);
    }
    float px = cx + rx * float(std::cos(a0));
    float py = cy + ry * float(std::sin(a0));
    // An arc that starts exactly at the path's current point continues the outline; otherwise it
    // begins a new one.
    if (currentX != px || currentY != py)
        moveTo(px, py);
    double g = a0;
    double e = first;
    // A turn is at most five segments: a partial quarter, three whole ones and the rest.
    for (int segment = 0; segment < 5; ++segment) {
        // Handle length of the usual cubic approximation of an arc, about 0.5523 of the radius for
        // a quarter turn. It is negative when anticlockwise, which turns both handles round
        // without other formulas.
        float k = float(std::tan((e - g) / 4) * 4 / 3);
        float ex = cx + rx * float(std::cos(e));
        float ey = cy + ry * float(std::sin(e));
        float sinG = float(std::sin(g)), cosG = float(std::cos(g));
        float sinE = float(std::sin(e)), cosE = float(std::cos(e));
        cubicCurveTo(px - rx * sinG * k, py + ry * cosG * k, ex + rx * sinE * k, ey - ry * cosE * k, ex, ey);
        px = ex;
        py = ey;
        // An exact comparison works because the min or max that chose e returns a1 itself on the
        // last step.
        if (e == a1)
            break;
        g = e;
        e = anticlockwise ? std::max(e - kQuarter, a1) : std::min(e + kQuarter, a1);
    }
    currentX = px;
    currentY = py;
}

Graphics::Graphics(SceneTables& tables)
    : DisplayObject(tables, NodeKind::Graphics)
{
    drawId = id();
}

Graphics::~Graphics()
{
    m_currentFill = nullptr;
    m_currentStroke = nullptr;
}

std::uint32_t Graphics::packColour(std::int32_t colour, float alpha)
{
    auto value = static_cast<std::uint32_t>(colour);
    // The colour moves up to make room for alpha: 0x336699 with alpha 1 gives 0x336699FF.
    std::uint32_t packed = (value << 8) | alphaByte(alpha);
    // The shift loses the top byte. A colour with any bit set there gets its highest remaining
    // byte filled instead: 0x1000000 with alpha 1 gives 0xFF0000FF.
    if (value >> 24)
        packed |= 0xFF000000u;
    return packed;
}

void Graphics::updateBounds()
{
    contentBounds = {m_minX, m_minY, std::ceil(m_maxX - m_minX), std::ceil(m_maxY - m_minY)};
}

// Widens the range by the reach of the stroke in force now, so a later lineStyle does not change
// what earlier points added. With thickness 3, x = 10 covers 9 to 12.
void Graphics::extendX(float v)
{
    m_minX = std::min(m_minX, v - float(m_strokeLow));
    m_maxX = std::max(m_maxX, v + float(m_strokeHigh));
    updateBounds();
}

void Graphics::extendY(float v)
{
    m_minY = std::min(m_minY, v - float(m_strokeLow));
    m_maxY = std::max(m_maxY, v + float(m_strokeHigh));
    updateBounds();
}

// A point reached by moveTo is not in the bounds yet. It is added here, once something is drawn,
// so moves alone do not widen them.
void Graphics::penTo(float x, float y)
{
    if (!m_penCounted) {
        extendX(m_penX);
        extendY(m_penY);
        m_penCounted = true;
    }
    m_penX = x;
    m_penY = y;
    extendX(x);
    extendY(y);
}

// Runs the step on the fill first and then on the stroke. With neither set no path changes, but
// the callers still move the pen and widen the bounds.
template<typename Add>
void Graphics::inPaths(Add add)
{
    if (m_currentFill)
        add(*m_currentFill);
    if (m_currentStroke)
        add(*m_currentStroke);
}

void Graphics::drawn()
{
    changed = 1;
    markDirty(true);
}

// Takes ownership of the path. The raw current pointers stay valid when the list grows or shifts,
// because only the unique_ptrs move and not the paths themselves.
void Graphics::addPath(std::unique_ptr<GraphicsPath> path, bool beforeStroke)
{
    auto at = m_paths.end();
    if (beforeStroke && m_currentStroke) {
        at = std::find_if(m_paths.begin(), m_paths.end(),
                          [this](const std::unique_ptr<GraphicsPath>& p) { return p.get() == m_currentStroke; });
    }
    m_paths.insert(at, std::move(path));
}

void Graphics::beginFill(std::int32_t colour, float alpha)
{
    auto path = std::make_unique<SolidFillPath>(packColour(colour, alpha));
    m_currentFill = path.get();
    // Fills are painted beneath the line being drawn.
    addPath(std::move(path), true);
    // The new path is already counted, so this holds only if there was another before it.
    if (m_paths.size() >= 2)
        m_currentFill->moveTo(m_penX, m_penY);
}

void Graphics::beginGradientFill(std::int32_t type, std::vector<std::uint8_t> data)
{
    auto path = std::make_unique<GradientFillPath>(type, std::move(data));
    m_currentFill = path.get();
    addPath(std::move(path), false);
    if (m_paths.size() >= 2)
        m_currentFill->moveTo(m_penX, m_penY);
}

void Graphics::lineStyle(std::int32_t thickness, std::int32_t colour, float alpha)
{
    // Ends the current stroke; the path drawn so far stays in the list.
    if (thickness <= 0) {
        m_currentStroke = nullptr;
        m_strokeLow = 0;
        m_strokeHigh = 0;
        return;
    }
    // Splits the thickness into a reach towards smaller and larger coordinates: 1 gives 0 and 1, 3
    // gives 1 and 2, and others half on each side rounded up, so 2 gives 1 and 1, and 5 gives 3
    // and 3.
    if (thickness == 1) {
        m_strokeLow = 0;
        m_strokeHigh = 1;
    } else if (thickness == 3) {
        m_strokeLow = 1;
        m_strokeHigh = 2;
    } else {
        m_strokeLow = m_strokeHigh = static_cast<std::int32_t>(std::ceil(thickness / 2.0));
    }
    auto path = std::make_unique<StrokePath>(thickness, packColour(colour, alpha));
    m_currentStroke = path.get();
    addPath(std::move(path), false);
    m_currentStroke->moveTo(m_penX, m_penY);
}

void Graphics::rectanglePaths(float x, float y, float w, float h)
{
    inPaths([&](GraphicsPath& p) {
        p.moveTo(x, y);
        p.lineTo(x + w, y);
        p.lineTo(x + w, y + h);
        p.lineTo(x, y + h);
        p.lineTo(x, y);
    });
}

void Graphics::drawRect(float x, float y, float w, float h)
{
    rectanglePaths(x, y, w, h);
    // Only the far corner is added here; penTo adds the near one.
    extendX(x + w);
    extendY(y + h);
    penTo(x, y);
    drawn();
}

void Graphics::drawRoundRect(float x, float y, float w, float h, float ew, float eh)
{
    float rx = ew / 2;
    // A height of -1 means the same radius as across.
    float ry = eh == -1 ? rx : eh / 2;
    if (rx < 0 || ry < 0) {
        rectanglePaths(x, y, w, h);
    } else {
        // Radii stop at half the side. When both reach it no straight edge is left, and the shape
        // is drawn as one full ellipse.
        rx = std::min(rx, w / 2);
        ry = std::min(ry, h / 2);
        if (rx == w / 2 && ry == h / 2) {
            inPaths([&](GraphicsPath& p) { p.arc(x + rx, y + ry, rx, ry, 0, kTurn, false); });
        } else {
            float r = x + w, b = y + h;
            inPaths([&](GraphicsPath& p) {
                p.moveTo(r, b - ry);
                p.curveTo(r, b, r - rx, b);
                p.lineTo(x + rx, b);
                p.curveTo(x, b, x, b - ry);
                p.lineTo(x, y + ry);
                p.curveTo(x, y, x + rx, y);
                p.lineTo(r - rx, y);
                p.curveTo(r, y, r, y + ry);
                p.lineTo(r, b - ry);
            });
        }
    }
    extendX(x);
    extendY(y);
    extendX(x + w);
    extendY(y + h);
    float k = eh == 0 ? ew / 2 : eh / 2;
    penTo(x + w, y + h - k);
    drawn();
}

void Graphics::drawCircle(float x, float y, float r)
{
    inPaths([&](GraphicsPath& p) { p.arc(x, y, r, r, 0, kTurn, false); });
    extendX(x - r - 1);
    extendY(y - r - 1);
    extendX(x + r + 2);
    extendY(y + r + 2);
    // The pen ends at angle 0, where the full arc starts and closes.
    penTo(x + r, y);
    drawn();
}

void Graphics::drawEllipse(float x, float y, float w, float h)
{
    inPaths([&](GraphicsPath& p) { p.arc(x + w / 2, y + h / 2, w / 2, h / 2, 0, kTurn, false); });
    extendX(x - 1);
    extendY(y - 1);
    extendX(x + w + 2);
    extendY(y + h + 2);
    penTo(x + w, y + h / 2);
    drawn();
}

void Graphics::moveTo(float x, float y)
{
    inPaths([&](GraphicsPath& p) { p.moveTo(x, y); });
    m_penCounted = false;
    m_penX = x;
    m_penY = y;
    drawn();
}

void Graphics::lineTo(float x, float y)
{
    inPaths([&](GraphicsPath& p) { p.lineTo(x, y); });
    penTo(x, y);
    drawn();
}

void Graphics::curveTo(float cx, float cy, float ax, float ay)
{
    inPaths([&](GraphicsPath& p) { p.curveTo(cx, cy, ax, ay); });
    // A Bezier curve stays within the hull of its points, so counting the control points may give
    // too large a box but not one that cuts the curve.
    extendX(cx);
    extendY(cy);
    extendX(ax);
    extendY(ay);
    penTo(ax, ay);
    drawn();
}

void Graphics::cubicCurveTo(float c1x, float c1y, float c2x, float c2y, float ax, float ay)
{
    inPaths([&](GraphicsPath& p) { p.cubicCurveTo(c1x, c1y, c2x, c2y, ax, ay); });
    extendX(c1x);
    extendY(c1y);
    extendX(c2x);
    extendY(c2y);
    extendX(ax);
    extendY(ay);
    penTo(ax, ay);
    drawn();
}

void Graphics::drawArc(float x, float y, float r, float start, float end, bool anticlockwise)
{
    double a0 = start;
    double a1 = end;
    // Puts the end on the side the arc runs to: clockwise from 3 to 1 becomes 3 to about 7.28.
    // Equal angles become a full turn.
    if (anticlockwise && a0 <= a1)
        a1 -= kTurn;
    else if (!anticlockwise && a0 >= a1)
        a1 += kTurn;
    // More than a turn draws the turn: the circle is all there is to cover.
    if (std::fabs(a1 - a0) > kTurn)
        a1 = anticlockwise ? a0 - kTurn : a0 + kTurn;
    inPaths([&](GraphicsPath& p) {
        // Lets arc compare its start with the pen and add a move only when they differ.
        p.currentX = m_penX;
        p.currentY = m_penY;
        p.arc(x, y, r, r, a0, a1, anticlockwise);
    });
    // arcBounds runs from its first angle upwards, so an anticlockwise arc is passed with its ends
    // swapped.
    if (anticlockwise)
        arcBounds(x, y, r, end, start);
    else
        arcBounds(x, y, r, start, end);
    penTo(x + r * std::cos(end), y + r * std::sin(end));
    drawn();
}

void Graphics::arcBounds(float cx, float cy, float r, double s, double e)
{
    // Nearly equal or non-finite angles count as the whole circle.
    if (std::fabs(s - e) < 0.01 || !std::isfinite(s) || !std::isfinite(e)) {
        extendX(cx - r);
        extendY(cy - r);
        extendX(cx + r);
        extendY(cy + r);
        return;
    }
    if (s > e)
        e += kTurn;
    double minX = std::min(r * std::cos(s), r * std::cos(e));
    double maxX = std::max(r * std::cos(s), r * std::cos(e));
    double minY = std::min(r * std::sin(s), r * std::sin(e));
    double maxY = std::max(r * std::sin(s), r * std::sin(e));
    // The end points alone miss the extremes in between, so each quarter mark passed sets one side
    // to the full radius. From 1 to 4 the marks are 1 and 2, which set maxY and minX.
    double first = std::ceil(s / kQuarter);
    double last = std::trunc(e / kQuarter);
    // Four quarters set every side; more steps change nothing.
    last = std::min(last, first + 3);
    for (double i = first; i <= last; ++i) {
        // fmod keeps the sign, so a mark of -1 comes out as -1 and has to become 3.
        int m = static_cast<int>(std::fmod(i, 4.0));
        if (m < 0)
            m += 4;
        switch (m) {
        case 0:
            maxX = r;
            break;
        case 1:
            maxY = r;
            break;
        case 2:
            minX = -r;
            break;
        default:
            minY = -r;
            break;
        }
    }
    // Offsets are rounded outwards before the centre is added, so a fractional centre keeps its
    // fraction: minX -9.2 with cx 0.5 gives -9.5.
    extendX(float(std::floor(minX) + cx));
    extendY(float(std::floor(minY) + cy));
    extendX(float(std::ceil(maxX) + cx));
    extendY(float(std::ceil(maxY) + cy));
}

void Graphics::clear()
{
    // Both pointers refer to paths that the next step destroys, so they are cleared first.
    m_currentFill = nullptr;
    m_currentStroke = nullptr;
    m_paths.clear();
    drawn();
}

void Graphics::disposeTexture()
{
    // Raises the same flag as a drawing call but does not mark the node dirty; the paths are kept.
    changed = 1;
    raster.texture.reset();
}

} // namespace ostrel::nr
