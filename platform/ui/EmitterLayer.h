#pragma once

// Stands in for a particle emitter layer and its cells. Nothing draws headless:
// the layer and the cells keep their settings for whoever reads them. Cells start
// with the system's defaults (scale 1, white, everything else 0, no contents).
// Main thread only.

#include "platform/ui/Color.h"
#include "platform/ui/Layer.h"

#include <memory>
#include <string>
#include <vector>

namespace ostrel::platform {

class Image;

class EmitterCell {
public:
    std::string name;
    float birthRate = 0;
    float lifetime = 0;
    double velocity = 0;
    double velocityRange = 0;
    double xAcceleration = 0;
    double yAcceleration = 0;
    double emissionLongitude = 0;
    double emissionRange = 0;
    double spin = 0;
    double spinRange = 0;
    float alphaSpeed = 0;
    double scale = 1;
    double scaleRange = 0;
    Color color = Color::whiteColor();
    // The sprite; none draws nothing.
    std::shared_ptr<Image> contents;
};

class EmitterLayer : public Layer {
public:
    // The system's names of the modes and shapes.
    static constexpr const char* kEmitterModeSurface = "surface";
    static constexpr const char* kEmitterModePoints = "points";
    static constexpr const char* kEmitterShapeLine = "line";
    static constexpr const char* kEmitterShapePoint = "point";

    Point emitterPosition() const { return m_emitterPosition; }
    void setEmitterPosition(const Point& position) { m_emitterPosition = position; }
    Size emitterSize() const { return m_emitterSize; }
    void setEmitterSize(const Size& size) { m_emitterSize = size; }
    const std::string& emitterMode() const { return m_emitterMode; }
    void setEmitterMode(const std::string& mode) { m_emitterMode = mode; }
    const std::string& emitterShape() const { return m_emitterShape; }
    void setEmitterShape(const std::string& shape) { m_emitterShape = shape; }
    // The layer keeps its own copy of the list; the cells themselves are shared.
    const std::vector<std::shared_ptr<EmitterCell>>& emitterCells() const { return m_emitterCells; }
    void setEmitterCells(std::vector<std::shared_ptr<EmitterCell>> cells) { m_emitterCells = std::move(cells); }

private:
    Point m_emitterPosition;
    Size m_emitterSize;
    std::string m_emitterMode = kEmitterModePoints;
    std::string m_emitterShape = kEmitterShapePoint;
    std::vector<std::shared_ptr<EmitterCell>> m_emitterCells;
};

} // namespace ostrel::platform
