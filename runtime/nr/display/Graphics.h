#pragma once

// The engine's vector drawing on a node: an ordered list of paths (solid fills,
// gradient fills, strokes), each with its own stream of path commands. Arcs,
// circles, ellipses and rounded corners become Bézier commands when recorded;
// the renderer replays the paths into a texture of the node's size while
// `changed` is set. Bounds are kept as the calls arrive, so measuring is a copy.

#include "runtime/nr/display/DisplayObject.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel::nr {

enum class GraphicsPathType : std::int32_t { Solid = 1, Gradient = 2, Stroke = 3 };

// Path command words: 1 moveTo x y; 2 lineTo x y; 3 curveTo cx cy ax ay
// (quadratic); 4 cubicCurveTo c1x c1y c2x c2y ax ay.
enum GraphicsCommand : std::int32_t { MoveTo = 1, LineTo = 2, CurveTo = 3, CubicCurveTo = 4 };

class GraphicsPath {
public:
    virtual ~GraphicsPath() = default;

    GraphicsPathType type() const { return m_type; }
    // Where the last arc left off: an arc starting here needs no moveTo.
    float currentX = 0;
    float currentY = 0;
    std::vector<float> commands;

    void moveTo(float x, float y) { commands.insert(commands.end(), {float(MoveTo), x, y}); }
    void lineTo(float x, float y) { commands.insert(commands.end(), {float(LineTo), x, y}); }
    void curveTo(float cx, float cy, float ax, float ay)
    {
        commands.insert(commands.end(), {float(CurveTo), cx, cy, ax, ay});
    }
    void cubicCurveTo(float c1x, float c1y, float c2x, float c2y, float ax, float ay)
    {
        commands.insert(commands.end(), {float(CubicCurveTo), c1x, c1y, c2x, c2y, ax, ay});
    }
    // Cubic segments of at most a quarter turn from a0 to a1 (the caller keeps the sweep
    // within one turn), with a moveTo first when the path is not already at the start.
    void arc(float cx, float cy, float rx, float ry, double a0, double a1, bool anticlockwise);

protected:
    explicit GraphicsPath(GraphicsPathType type)
        : m_type(type)
    {
    }

private:
    GraphicsPathType m_type;
};

class SolidFillPath final : public GraphicsPath {
public:
    explicit SolidFillPath(std::uint32_t colour)
        : GraphicsPath(GraphicsPathType::Solid)
        , colour(colour)
    {
    }
    // 0xRRGGBBAA.
    std::uint32_t colour;
};

class GradientFillPath final : public GraphicsPath {
public:
    // `data`: six floats (the matrix, its first four scaled by 819.2), then per stop a
    // float ratio / 255 and a 0xRRGGBBAA colour word: 24 + 8n bytes.
    GradientFillPath(std::int32_t gradientType, std::vector<std::uint8_t> data)
        : GraphicsPath(GraphicsPathType::Gradient)
        , gradientType(gradientType)
        , data(std::move(data))
    {
    }
    // 0 linear, 1 otherwise.
    std::int32_t gradientType;
    std::vector<std::uint8_t> data;
};

class StrokePath final : public GraphicsPath {
public:
    StrokePath(std::int32_t thickness, std::uint32_t colour)
        : GraphicsPath(GraphicsPathType::Stroke)
        , thickness(thickness)
        , colour(colour)
    {
    }
    std::int32_t thickness;
    std::uint32_t colour;
};

class Graphics final : public DisplayObject {
public:
    explicit Graphics(SceneTables& tables);
    ~Graphics() override;

    // The id the renderer names the texture by: its own, its Sprite's or its text field's.
    std::int32_t drawId = 0;
    Rect contentBounds;
    // The rasterised paths and whether their last drawing succeeded.
    RasterTexture raster {{}, true};
    // Set by every drawing call; the renderer redraws the texture while it is.
    std::int32_t changed = 0;

    const std::vector<std::unique_ptr<GraphicsPath>>& paths() const { return m_paths; }
    GraphicsPath* currentFill() const { return m_currentFill; }
    GraphicsPath* currentStroke() const { return m_currentStroke; }

    // (colour << 8) with alpha in the low byte; a colour with a top byte keeps 0xFF there.
    static std::uint32_t packColour(std::int32_t colour, float alpha);

    void beginFill(std::int32_t colour, float alpha);
    // `data`: 24 + 8n bytes as GradientFillPath keeps them.
    void beginGradientFill(std::int32_t type, std::vector<std::uint8_t> data);
    void endFill() { m_currentFill = nullptr; }
    void lineStyle(std::int32_t thickness, std::int32_t colour, float alpha);
    void drawRect(float x, float y, float w, float h);
    void drawRoundRect(float x, float y, float w, float h, float ew, float eh);
    void drawCircle(float x, float y, float r);
    void drawEllipse(float x, float y, float w, float h);
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void curveTo(float cx, float cy, float ax, float ay);
    void cubicCurveTo(float c1x, float c1y, float c2x, float c2y, float ax, float ay);
    void drawArc(float x, float y, float r, float start, float end, bool anticlockwise);
    void clear();
    // The texture is to be made again.
    void disposeTexture();

    void measureContentBounds(Rect& rect) override { rect = contentBounds; }
    const RasterTexture* rasterTexture() const override { return &raster; }

private:
    template<typename Add>
    void inPaths(Add add);
    void drawn();
    void rectanglePaths(float x, float y, float w, float h);
    void extendX(float v);
    void extendY(float v);
    void updateBounds();
    void penTo(float x, float y);
    void arcBounds(float cx, float cy, float r, double s, double e);
    void addPath(std::unique_ptr<GraphicsPath> path, bool beforeStroke);

    std::vector<std::unique_ptr<GraphicsPath>> m_paths;
    GraphicsPath* m_currentFill = nullptr;
    GraphicsPath* m_currentStroke = nullptr;
    float m_penX = 0;
    float m_penY = 0;
    float m_minX = 4096;
    float m_minY = 4096;
    float m_maxX = -4096;
    float m_maxY = -4096;
    std::int32_t m_strokeLow = 0;
    std::int32_t m_strokeHigh = 0;
    bool m_penCounted = true;
};

} // namespace ostrel::nr
