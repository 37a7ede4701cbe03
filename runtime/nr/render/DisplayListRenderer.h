#pragma once

// The half of the native renderer that knows no GL: the frame's command list,
// the vertex and index arrays the traversal fills with their counters, and
// the screen target. The GL half (OpenGLRenderer) derives from it and runs the
// list. Main thread.

#include "runtime/nr/display/Geometry.h"
#include "runtime/nr/render/RenderCommandList.h"

#include <bit>
#include <cstdint>
#include <memory>

namespace ostrel {
class CanvasRenderingContext2D;
}

namespace ostrel::nr {

class DisplayList;
class FilterData;
class RenderBuffer;

// The vertex colour word holds R, G, B, A in memory order; built as an integer
// with R in the low byte, that order holds only on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "vertex colours assume a little-endian machine");

struct RenderVertex {
    float x = 0;
    float y = 0;
    float u = 0;
    float v = 0;
    std::uint32_t colour = 0;
};

// The premultiplied colour word of a tint (0xBBGGRR) at an alpha in [0, 1].
std::uint32_t vertexColour(std::uint32_t tint, float alpha);

// A target the traversal draws into: the screen (id 0) or a render buffer,
// with the transform, alpha and tint the walk has reached and the clipping it
// has recorded there.
struct RenderTargetState {
    std::int32_t renderBufferId = 0;
    float width = 0;
    float height = 0;
    // From the node being drawn into target pixels.
    Matrix2D matrix;
    float alpha = 1;
    // 0xBBGGRR; 0xFFFFFF is none.
    std::uint32_t tint = 0xFFFFFF;
    bool insideScissor = false;
    std::int32_t maskDepth = 0;
    // Drawn through directly while set (one colour transform or custom filter).
    FilterData* directFilter = nullptr;
    RenderBuffer* renderBuffer = nullptr;
    float pendingOffsetX = 0;
    float pendingOffsetY = 0;
    bool stencilOn = false;
    bool scissorOn = false;
    Rect scissorBox;
};

class DisplayListRenderer {
public:
    static constexpr std::int32_t kVertexFloats = 327650;
    static constexpr std::int32_t kIndexCount = 800000;
    static constexpr std::int32_t kFloatsPerVertex = 5;
    static constexpr std::int32_t kQuadsPerSegment = 4096;
    // A segment holds at most 4096 quads, the reach of the static index buffer.
    static constexpr std::int32_t kSegmentFloatLimit = kQuadsPerSegment * 4 * kFloatsPerVertex;

    explicit DisplayListRenderer(DisplayList& displayList);
    virtual ~DisplayListRenderer();
    DisplayListRenderer(const DisplayListRenderer&) = delete;
    DisplayListRenderer& operator=(const DisplayListRenderer&) = delete;

    // Writes a clear command.
    virtual void clear();
    // Empties the list and the arrays and opens the frame's first upload pair.
    virtual void beginFrame();
    // Closes the last upload pair.
    virtual void endFrame();
    // Stores the screen size.
    virtual void resize(float width, float height);
    // Makes the screen target.
    virtual void init();
    // None here; the GL renderer's offscreen 2D context.
    virtual CanvasRenderingContext2D* getCanvasContext() { return nullptr; }
    // A render buffer for an offscreen target of the walk: without GL here, so it draws nothing.
    virtual RenderBuffer* makeRenderBuffer();
    // Runs what the walk wrote so far when the arrays are full, and starts the arrays
    // again; the frame goes on, and what script released waits for the frame's end.
    void executeEarly();
    // True while executeEarly runs: the records script released stay until the frame's end.
    bool executingEarly() const { return m_executingEarly; }
    RenderTargetState& screenTargetState() { return m_screenTarget; }
    // The largest side of an offscreen target of the walk; its content past that is cut.
    std::int32_t maxTargetSide() const { return 8192; }

    // Puts one quad's four vertices and six indices (relative to its segment)
    // into the arrays, opening a new upload segment first when the current one
    // is full. False, writing nothing, when the arrays cannot take it.
    bool addQuad(const RenderVertex (&corners)[4]);
    // The same for a mesh: its indices are relative to its own first vertex.
    // The frame then uploads its index ranges instead of the static quads.
    bool addMesh(const RenderVertex* vertices, std::int32_t vertexCount, const std::uint16_t* indices,
                 std::int32_t indexCount);

    RenderCommandList& commands() { return m_commands; }
    const float* vertices() const { return m_vertices.get(); }
    const std::uint16_t* indices() const { return m_indices.get(); }
    std::int32_t vertexWrite() const { return m_vertexWrite; }
    std::int32_t indexWrite() const { return m_indexWrite; }
    std::int32_t segmentFloats() const { return m_segmentFloats; }
    std::int32_t quadsPerSegment() const { return m_quadsPerSegment; }
    DisplayList& displayList() const { return m_displayList; }
    const RenderTargetState& screenTarget() const { return m_screenTarget; }

    std::int32_t currentBlendMode = 0;
    RenderTargetState currentTarget;
    float pendingOffsetX = 0;
    float pendingOffsetY = 0;

protected:
    RenderTargetState m_screenTarget;

private:
    // Opens a new segment when `floats` more would not fit in the current one.
    void reserveSegment(std::int32_t floats);

    DisplayList& m_displayList;
    RenderCommandList m_commands;
    std::unique_ptr<float[]> m_vertices;
    std::unique_ptr<std::uint16_t[]> m_indices;
    std::int32_t m_vertexWrite = 1;
    std::int32_t m_indexWrite = 1;
    std::int32_t m_segmentFloats = 1;
    std::int32_t m_frameFloats = 1;
    std::int32_t m_frameIndices = 1;
    std::int32_t m_quadsPerSegment = kQuadsPerSegment;
    bool m_executingEarly = false;
};

} // namespace ostrel::nr
