/*
 * Plain value types for layout arithmetic, zero by default and compared by exact double equality.
 * Rect combines a Point and a Size, derives its far edges from them, and builds its overlap test
 * on those edges.
 */
#pragma once

// Points, sizes, rectangles and insets of the view tree, in points as doubles
// (the phone's geometry type is a double on 64-bit devices).

#include <algorithm>

namespace ostrel::platform {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s)
        : origin(o)
        , size(s)
    {
    }
    constexpr Rect(double x, double y, double width, double height)
        : origin {x, y}
        , size {width, height}
    {
    }

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    Point center() const { return {origin.x + size.width / 2, origin.y + size.height / 2}; }
    // A zero or negative side counts as empty, so such a rectangle intersects nothing, even when
    // it lies inside another.
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }

    bool intersects(const Rect& other) const
    {
        // The strict comparisons mean that rectangles sharing just an edge do not intersect: one
        // spanning x 0 to 10 misses one starting at x 10.
        return !isEmpty() && !other.isEmpty() && x() < other.maxX() && other.x() < maxX() && y() < other.maxY()
            && other.y() < maxY();
    }
    // The common part; an empty rectangle at the origin when there is none.
    Rect intersection(const Rect& other) const
    {
        if (!intersects(other))
            return {};
        // The overlap runs from the larger near edges to the smaller far edges. {0, 0, 10, 10} and
        // {5, 5, 10, 10} give {5, 5, 5, 5}. The check above guarantees a positive width and height
        // here.
        double left = std::max(x(), other.x());
        double top = std::max(y(), other.y());
        return {left, top, std::min(maxX(), other.maxX()) - left, std::min(maxY(), other.maxY()) - top};
    }
    Rect offsetBy(double dx, double dy) const { return {x() + dx, y() + dy, width(), height()}; }

    friend bool operator==(const Rect&, const Rect&) = default;
};

} // namespace ostrel::platform
