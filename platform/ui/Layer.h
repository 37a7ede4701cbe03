#pragma once

// Stands in for a view's backing layer: a node of a tree of layers with its
// sublayers in drawing order (index 0 drawn first, right above the layer's own
// contents) and a position and bounds of its own. Nothing is drawn headless. A
// layer owns its sublayers; the link up is a plain pointer that the superlayer
// clears when it goes. Main thread only.

#include "platform/ui/Geometry.h"

#include <memory>
#include <vector>

namespace ostrel::platform {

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

private:
    std::vector<std::shared_ptr<Layer>> m_sublayers;
    Layer* m_superlayer = nullptr;
    Rect m_bounds;
    Point m_position;
};

} // namespace ostrel::platform
