#pragma once

// Stands in for a view's backing layer: a node of a tree of layers with its
// sublayers in drawing order (index 0 drawn first, right above the layer's own
// contents) and a position and bounds of its own. Nothing is drawn headless. A
// layer owns its sublayers; the link up is a plain pointer that the superlayer
// clears when it goes. Main thread only.

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::platform {

// A 2D affine transform (x' = a x + c y + tx, y' = b x + d y + ty), as layers and views carry it.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform rotation(double radians)
    {
        return {std::cos(radians), std::sin(radians), -std::sin(radians), std::cos(radians), 0, 0};
    }
    static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    bool isIdentity() const { return *this == AffineTransform {}; }
    // The rotation this transform applies, in radians (-pi to pi); a scale or translation
    // alone gives 0.
    double rotationAngle() const { return std::atan2(b, a); }
    friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

// The corners a rounded mask rounds, as a bit set.
enum RectCorner : unsigned {
    RectCornerTopLeft = 1,
    RectCornerTopRight = 2,
    RectCornerBottomLeft = 4,
    RectCornerBottomRight = 8,
    RectCornerAll = 15,
};

// A mask shaped as a rectangle with some corners rounded (a shape layer's rounded path).
struct RoundedCornerMask {
    Rect frame;
    unsigned corners = 0;
    Size radii;
    friend bool operator==(const RoundedCornerMask&, const RoundedCornerMask&) = default;
};

// A property animation added to a layer. Nothing moves headless; the record is what tests read.
struct LayerAnimation {
    std::string keyPath;
    double fromValue = 0;
    double toValue = 0;
    double duration = 0;
    std::string timingFunction;
    // Infinity, or the largest float, repeats without end.
    double repeatCount = 0;
};

class Layer {
public:
    Layer() = default;
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return m_sublayers; }
    Layer* superlayer() const { return m_superlayer; }
    void addSublayer(const std::shared_ptr<Layer>& layer);
    // Takes the layer from its previous superlayer; an index past the end appends.
    void insertSublayer(const std::shared_ptr<Layer>& layer, std::size_t index);
    void removeFromSuperlayer();

    Rect bounds() const { return m_bounds; }
    void setBounds(const Rect& bounds) { m_bounds = bounds; }
    Point position() const { return m_position; }
    void setPosition(const Point& position) { m_position = position; }

    // What the layer draws besides its sublayers. Headless, these are records for tests.
    Color backgroundColor = Color::clearColor();
    double cornerRadius = 0;
    bool masksToBounds = false;
    Color shadowColor = Color::blackColor();
    double shadowOpacity = 0;
    double shadowRadius = 3;
    Size shadowOffset {0, -3};
    AffineTransform transform;
    std::shared_ptr<RoundedCornerMask> mask;

    void addAnimation(const LayerAnimation& animation, const std::string& key) { m_animations[key] = animation; }
    void removeAllAnimations() { m_animations.clear(); }
    const std::map<std::string, LayerAnimation>& animations() const { return m_animations; }

private:
    std::map<std::string, LayerAnimation> m_animations;
    std::vector<std::shared_ptr<Layer>> m_sublayers;
    Layer* m_superlayer = nullptr;
    Rect m_bounds;
    Point m_position;
};

// Draws its sublayers `instanceCount` times, each copy transformed by one more step of the
// instance transform and running its animations `instanceDelay` seconds later.
class ReplicatorLayer : public Layer {
public:
    int instanceCount = 1;
    AffineTransform instanceTransform;
    double instanceDelay = 0;
};

} // namespace ostrel::platform
