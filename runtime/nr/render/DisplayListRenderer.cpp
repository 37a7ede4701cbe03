/*
 * Fills fixed vertex and index arrays during the walk and records in the command list where each
 * upload segment begins. beginFrame puts the write positions back to 1 and opens the first
 * segment; addQuad and addMesh check the room, open a new segment when the current one is full,
 * append and advance the counters; endFrame closes the last one. Slot 0 of both arrays stays
 * unused, so the amount in use is the position minus one.
 */
#include "runtime/nr/render/DisplayListRenderer.h"

#include "runtime/nr/display/DisplayList.h"
#include "runtime/nr/display/RenderBuffer.h"
#include "runtime/nr/display/SceneTables.h"

#include <algorithm>
#include <cmath>

namespace ostrel::nr {

std::uint32_t vertexColour(std::uint32_t tint, float alpha)
{
    // Clamping lets NaN through, and converting it to an integer is undefined, so NaN becomes 0
    // first.
    const float a = std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f);
    const auto k = static_cast<std::uint32_t>(a * 255.0f + 0.5f);
    if (k >= 255)
        return (tint & 0xFFFFFFu) | 0xFF000000u;
    // c x k / 255 rounded, in integers.
    auto premultiply = [k](std::uint32_t channel) {
        // At alpha 0.5, k is 128; a channel of 200 gives t = 25728 and then (25728 + 100) / 256 =
        // 100.
        std::uint32_t t = channel * k + 128;
        return (t + t / 256) / 256;
    };
    std::uint32_t r = premultiply(tint & 0xFF);
    std::uint32_t g = premultiply((tint >> 8) & 0xFF);
    std::uint32_t b = premultiply((tint >> 16) & 0xFF);
    return r | (g << 8) | (b << 16) | (k << 24);
}

DisplayListRenderer::DisplayListRenderer(DisplayList& displayList)
    : m_displayList(displayList)
    , m_vertices(std::make_unique<float[]>(kVertexFloats))
    , m_indices(std::make_unique<std::uint16_t[]>(kIndexCount))
{
}

DisplayListRenderer::~DisplayListRenderer() = default;

void DisplayListRenderer::init()
{
    currentTarget = m_screenTarget;
}

void DisplayListRenderer::clear()
{
    m_commands.clear();
}

void DisplayListRenderer::beginFrame()
{
    m_commands.reset();
    m_vertexWrite = 1;
    m_segmentFloats = 1;
    m_indexWrite = 1;
    m_frameFloats = 1;
    m_frameIndices = 1;
    m_commands.indexSource();
    m_commands.beginUploadSegment(1, 1);
}

void DisplayListRenderer::endFrame()
{
    m_commands.closeUploadSegment(m_vertexWrite, m_indexWrite);
}

RenderBuffer* DisplayListRenderer::makeRenderBuffer()
{
    return m_displayList.tables().renderBuffers.make<RenderBuffer>(m_displayList.tables(), nullptr);
}

void DisplayListRenderer::executeEarly()
{
    // The flag covers endFrame alone. Afterwards the arrays are empty, so a shape that did not fit
    // has to be added again by the caller.
    m_executingEarly = true;
    endFrame();
    m_executingEarly = false;
    beginFrame();
}

void DisplayListRenderer::resize(float width, float height)
{
    m_screenTarget.width = width;
    m_screenTarget.height = height;
}

void DisplayListRenderer::reserveSegment(std::int32_t floats)
{
    // 4096 quads make 81920 floats, so the next quad opens a new segment. The second test avoids
    // leaving an empty one behind.
    if (m_segmentFloats - 1 + floats > kSegmentFloatLimit && m_segmentFloats > 1) {
        m_commands.beginUploadSegment(m_vertexWrite, m_indexWrite);
        m_segmentFloats = 1;
    }
}

bool DisplayListRenderer::addQuad(const RenderVertex (&corners)[4])
{
    constexpr std::int32_t floats = 4 * kFloatsPerVertex;
    // Tested before reserveSegment, so a refusal leaves neither vertices nor a stray segment in
    // the list.
    if (m_vertexWrite + floats > kVertexFloats || m_indexWrite + 6 > kIndexCount)
        return false;
    reserveSegment(floats);
    // Indices start over in each segment: after three quads m_segmentFloats is 61 and base is 60 /
    // 5 = 12.
    auto base = static_cast<std::uint16_t>((m_segmentFloats - 1) / kFloatsPerVertex);
    float* out = m_vertices.get() + m_vertexWrite;
    for (const RenderVertex& corner : corners) {
        *out++ = corner.x;
        *out++ = corner.y;
        *out++ = corner.u;
        *out++ = corner.v;
        *out++ = std::bit_cast<float>(corner.colour);
    }
    std::uint16_t* index = m_indices.get() + m_indexWrite;
    for (std::uint16_t k : {0, 1, 2, 0, 2, 3})
        *index++ = static_cast<std::uint16_t>(base + k);
    m_vertexWrite += floats;
    m_segmentFloats += floats;
    m_frameFloats += floats;
    m_indexWrite += 6;
    m_frameIndices += 6;
    return true;
}

bool DisplayListRenderer::addMesh(const RenderVertex* vertices, std::int32_t vertexCount, const std::uint16_t* indices,
                                  std::int32_t indexCount)
{
    // At most 16384 vertices, since a mesh is not split between segments; its indices then stay
    // within 16 bits.
    if (vertexCount <= 0 || indexCount <= 0 || vertexCount > kSegmentFloatLimit / kFloatsPerVertex)
        return false;
    std::int32_t floats = vertexCount * kFloatsPerVertex;
    if (m_vertexWrite + floats > kVertexFloats || m_indexWrite + indexCount > kIndexCount)
        return false;
    reserveSegment(floats);
    std::int32_t base = (m_segmentFloats - 1) / kFloatsPerVertex;
    float* out = m_vertices.get() + m_vertexWrite;
    for (std::int32_t k = 0; k < vertexCount; ++k) {
        *out++ = vertices[k].x;
        *out++ = vertices[k].y;
        *out++ = vertices[k].u;
        *out++ = vertices[k].v;
        *out++ = std::bit_cast<float>(vertices[k].colour);
    }
    std::uint16_t* index = m_indices.get() + m_indexWrite;
    // The indices are not checked here; the caller must keep them below vertexCount.
    for (std::int32_t k = 0; k < indexCount; ++k)
        *index++ = static_cast<std::uint16_t>(base + indices[k]);
    m_vertexWrite += floats;
    m_segmentFloats += floats;
    m_frameFloats += floats;
    m_indexWrite += indexCount;
    m_frameIndices += indexCount;
    m_commands.useUploadedIndices();
    return true;
}

} // namespace ostrel::nr
