#pragma once

// The core of the vector painter: a state stack, a flat buffer of path commands
// whose points are stored already transformed, and the caches their flattened
// geometry is built in. Fills, strokes, clips, rectangles, text and images turn
// into calls of the back-end table; nothing is drawn before the back end's
// flushFrame at endFrame. Main thread only.

#include "runtime/graphics/painter/GradientStops.h"
#include "runtime/graphics/painter/PainterArray.h"
#include "runtime/graphics/painter/PainterBackend.h"
#include "runtime/graphics/painter/PainterClipRegion.h"
#include "runtime/graphics/painter/PainterState.h"
#include "runtime/graphics/painter/PathCache.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel {

enum PainterCommand : std::int32_t { CommandMoveTo = 0, CommandLineTo = 1, CommandBezierTo = 2, CommandClose = 3 };
enum PainterArcDirection : std::int32_t { ArcCounterClockwise = 1, ArcClockwise = 2 };

class PainterContext {
public:
    static constexpr std::int32_t maxStates = 32;
    static constexpr std::int32_t gradientTexels = gradientRampTexels;

    // Null when the table lacks a slot the painter calls, an allocation fails or
    // the back end's create fails; the back end is not destroyed then.
    static std::unique_ptr<PainterContext> create(const PainterBackend& backend);
    ~PainterContext();
    PainterContext(const PainterContext&) = delete;
    PainterContext& operator=(const PainterContext&) = delete;

    void beginFrame(float width, float height, float devicePixelRatio);
    void endFrame(int argument);
    // See PainterBackend::targetChanged.
    void targetChanged()
    {
        if (m_backend.targetChanged)
            m_backend.targetChanged(m_backend.user);
    }
    // See PainterBackend::takeChangedArea.
    bool takeChangedArea(std::int32_t area[4])
    {
        return m_backend.takeChangedArea && m_backend.takeChangedArea(m_backend.user, area);
    }
    // See PainterBackend::heldPixels.
    MemorySurface::Picture heldPixels(std::uint32_t texture)
    {
        return m_backend.heldPixels ? m_backend.heldPixels(m_backend.user, texture) : MemorySurface::Picture {};
    }

    // See PainterBackend::textureBehind and catchUpTexture.
    bool textureBehind() { return m_backend.textureBehind && m_backend.textureBehind(m_backend.user); }
    void catchUpTexture()
    {
        if (m_backend.catchUpTexture)
            m_backend.catchUpTexture(m_backend.user);
    }

    void save();
    void restore();

    void setTransform(float a, float b, float c, float d, float e, float f);
    void transform(float a, float b, float c, float d, float e, float f);
    void translate(float x, float y);
    void rotate(float angle);
    void scale(float sx, float sy);
    void setGlobalAlpha(float alpha);
    void setCompositeOperation(std::int32_t index);
    void setFillColor(std::uint32_t packedRGBA);
    void setStrokeColor(std::uint32_t packedRGBA);
    // Stop data from script: a header of 4 floats (x0, y0, x1, y1; type 0, linear)
    // or 6 (x0, y0, r0, x1, y1, r1; radial), then stops of an offset float and a
    // packed colour. Nothing is read at or past byteLength.
    void setFillGradient(std::int32_t type, const std::uint8_t* data, std::size_t byteLength);
    void setStrokeGradient(std::int32_t type, const std::uint8_t* data, std::size_t byteLength);
    void setStrokeWidth(float width);
    float getStrokeWidth() const { return state().strokeWidth; }
    void setLineCap(std::int32_t cap);

    void beginPath();
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void bezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
    void quadTo(float cx, float cy, float x, float y);
    void arc(float cx, float cy, float r, float a0, float a1, std::int32_t direction);
    void rect(float x, float y, float w, float h);
    void closePath();

    void fill();
    void stroke();
    // Clips to the current path, inside the clips in force; with `region`, that gets the
    // clip's outlines. False when the clip could not be set (its geometry had no room).
    bool clip(PainterClipRegion* region = nullptr);
    // The current path's clip region, without clipping: false when its geometry had no room.
    bool clipRegion(PainterClipRegion& region);
    // Clips to a region kept from an earlier clip, as that clip did. With `narrows`, a region
    // inside the innermost clip set at this save level takes its place instead (see
    // clip_region::intersection); without such a clip it is added as any other.
    void clipToRegion(const PainterClipRegion& region, bool narrows = false);
    void fillRect(float x, float y, float w, float h);
    void clearRect(float x, float y, float w, float h);
    void drawText(std::unique_ptr<PainterTextCommand> command);
    void drawImage(ImageDrawCommand& command);
    // Under the copy operation, clears the whole view (within the clip): a draw in that mode
    // leaves nothing of the old picture outside its shape. Nothing under any other operation.
    void clearForCopy();
    // Clears the whole view (within the clip), whatever the operation: a shape that falls
    // outside the view under an operation that keeps nothing outside its shape.
    void clearView();

    // Geometry (see PainterGeometry.cpp). They work on the active cache: the
    // path cache, or the rect cache while fillRect and clearRect build.
    void flatten();
    void addPath();
    void addPoint(float x, float y, std::uint8_t flags);
    void tessellateCubic(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int level,
                         std::uint8_t flags);
    void computeJoins(float w, std::int32_t lineJoin, float miterLimit);
    bool buildFillGeometry(float fringeWidth);
    bool buildStrokeGeometry(float halfWidth, std::int32_t lineCap, std::int32_t lineJoin, float miterLimit);
    bool buildClipGeometry();

    const PainterState& state() const { return m_states[m_stateCount - 1]; }
    std::int32_t stateCount() const { return m_stateCount; }
    const PathCache& pathCache() const { return m_pathCache; }
    const PathCache& rectCache() const { return m_rectCache; }
    const float* commands() const { return m_commands.data(); }
    std::size_t commandCount() const { return m_commands.size(); }
    float tessellationTolerance() const { return m_tessellationTolerance; }
    float distanceTolerance() const { return m_distanceTolerance; }
    float fringeWidth() const { return m_fringeWidth; }

private:
    explicit PainterContext(const PainterBackend& backend);

    PainterState& top() { return m_states[m_stateCount - 1]; }
    void setTolerances(float ratio);
    void appendCommands(const float* values, std::size_t count);
    PaintStyle gradientPaint(std::int32_t type, const std::uint8_t* data, std::size_t byteLength, bool& made);
    void buildRectPath(float x, float y, float w, float h);
    bool rectCacheIsPixelAligned() const;
    void fillRectCache(const PaintStyle& paint, const BlendState& blend);
    void orientPath(PainterPath& path, bool lastPath);
    void measurePath(PainterPath& path);
    void reopenLastPath();
    void deleteUnusedGradientTextures();

    PainterBackend m_backend;
    bool m_backendCreated = false;
    PainterArray<float> m_commands;
    float m_lastCommandX = 0;
    float m_lastCommandY = 0;
    std::array<PainterState, maxStates> m_states {};
    std::int32_t m_stateCount = 0;
    PathCache m_pathCache;
    PathCache m_rectCache;
    PathCache* m_cache = &m_pathCache;
    float m_tessellationTolerance = 0.25f;
    float m_distanceTolerance = 0.01f;
    float m_fringeWidth = 1;
    float m_devicePixelRatio = 1;
    float m_viewWidth = 0;
    float m_viewHeight = 0;
    // One texture per gradient, each kept until a flush has drawn everything
    // queued with it (and no state still names it).
    std::vector<std::int32_t> m_gradientTextures;
    std::size_t m_flattenedCommands = 0;
};

} // namespace ostrel
