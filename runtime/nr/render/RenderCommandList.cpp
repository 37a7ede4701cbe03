/*
 * Records drawing commands as runs of 32-bit words, an id followed by its arguments, in one
 * growable array. New commands go through append, which grows the array afterwards so that the
 * next command already has room. Values known only later are patched in place: the triangle count
 * of a merged draw, the ends of an upload segment and the index source. A frame goes through
 * reset, the recorders, closeUploadSegment and then seal; after a failed growth nothing more is
 * recorded until the next reset.
 */
#include "runtime/nr/render/RenderCommandList.h"

#include "runtime/core/Log.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace ostrel::nr {

// Must agree with the number of words the matching recorder appends, as the executor steps by it:
// if DrawTexture returned 3 here, its fourth word would be read as the next id.
std::int32_t renderCommandLength(std::int32_t id)
{
    switch (static_cast<RenderCommand>(id)) {
    case RenderCommand::Clear:
        return 3;
    case RenderCommand::DrawTexture:
        return 4;
    case RenderCommand::SetBlendMode:
        return 2;
    case RenderCommand::BindRenderTarget:
    case RenderCommand::ResizeBuffer:
        return 4;
    case RenderCommand::ScissorOn:
        return 5;
    case RenderCommand::ScissorOff:
    case RenderCommand::StencilOn:
    case RenderCommand::StencilOff:
        return 1;
    case RenderCommand::PushMask:
    case RenderCommand::PopMask:
        return 2;
    case RenderCommand::ClearBuffers:
        return 4;
    case RenderCommand::UploadVertices:
        return 3;
    case RenderCommand::DrawRenderBuffer:
        return 3;
    case RenderCommand::DrawTextureFiltered:
        return 5;
    case RenderCommand::DrawRenderBufferFiltered:
        return 4;
    case RenderCommand::DrawText:
    case RenderCommand::DrawGraphics:
        return 3;
    case RenderCommand::DrawTextFiltered:
    case RenderCommand::DrawGraphicsFiltered:
        return 4;
    case RenderCommand::IndexSource:
        return 2;
    case RenderCommand::UploadIndices:
        return 3;
    case RenderCommand::SetSmoothing:
        return 3;
    }
    return 0;
}

RenderCommandList::RenderCommandList()
    : m_reallocate(&reallocateWords)
{
    m_words = static_cast<std::uint32_t*>(std::calloc(kInitialCapacity, sizeof(std::uint32_t)));
    if (!m_words)
        throw std::bad_alloc();
    m_capacity = kInitialCapacity;
    // append checks this mark after writing, so at 2000 words of capacity growth starts once the
    // write index passes 1990.
    m_highWater = m_capacity - kSpareWords;
}

RenderCommandList::~RenderCommandList()
{
    std::free(m_words);
}

void RenderCommandList::reset()
{
    // Word 0 holds the length and no command starts there, so 0 can stand for "none" in these
    // three positions.
    m_lastDraw = 0;
    m_uploadPatch = 0;
    m_indexSourceArg = 0;
    m_writeIndex = 1;
    // A failed growth costs one frame only: the old storage is still there, and recording starts
    // over in it.
    m_failed = false;
}

void RenderCommandList::append(std::initializer_list<std::uint32_t> words)
{
    // After a failed growth the frame is lost anyway; nothing more is written.
    if (m_failed)
        return;
    // Written without a bounds check. The room is there because the previous append left the write
    // index at or below the high-water mark; one call must not pass more than kSpareWords words.
    for (std::uint32_t w : words)
        m_words[m_writeIndex++] = w;
    if (m_writeIndex > m_highWater)
        grow();
}

void RenderCommandList::grow()
{
    // Grows by half, 2000 to 3000 to 4500, up to kGrowthLimit. The sum is done in 64 bits, and the
    // second line makes sure that the spare words fit after the current position even past the
    // limit.
    std::int64_t wanted = std::min<std::int64_t>(static_cast<std::int64_t>(m_capacity) * 3 / 2, kGrowthLimit);
    wanted = std::max<std::int64_t>(wanted, static_cast<std::int64_t>(m_writeIndex) + kSpareWords);
    auto newCapacity = static_cast<std::int32_t>(wanted);
    void* moved = m_reallocate(m_words, static_cast<std::size_t>(newCapacity) * sizeof(std::uint32_t));
    if (!moved) {
        // The old words stay valid; the frame they describe is incomplete, so it is not drawn.
        nativeLog(LogLevel::Error, "resize cmd buffer: %d -> %d failed, the frame is dropped", m_capacity, newCapacity);
        m_failed = true;
        return;
    }
    nativeLog(LogLevel::Debug, "resize cmd buffer: %d -> %d", m_capacity, newCapacity);
    m_words = static_cast<std::uint32_t*>(moved);
    m_capacity = newCapacity;
    m_highWater = newCapacity - kSpareWords;
}

void RenderCommandList::clear()
{
    // The executor reads neither of the two trailing words, but they count towards the command's
    // length of 3.
    append({word(0), word(1), word(1)});
}

void RenderCommandList::drawTexture(std::int32_t textureId, std::int32_t sourceKind, std::int32_t triangleCount)
{
    // Merging needs the last draw to be the final four words of the list, since any command in
    // between could change state. Two draws of texture 5 with 2 triangles each become one with 4.
    // The source kind is not compared.
    if (!m_failed && m_lastDraw != 0 && m_lastDraw == m_writeIndex - 4 && intAt(m_lastDraw + 1) == textureId) {
        m_words[m_lastDraw + 2] = word(intAt(m_lastDraw + 2) + triangleCount);
        return;
    }
    std::int32_t at = m_writeIndex;
    append({word(1), word(textureId), word(triangleCount), word(sourceKind)});
    m_lastDraw = at;
}

void RenderCommandList::setBlendMode(std::int32_t mode)
{
    append({word(2), word(mode)});
}

void RenderCommandList::bindRenderTarget(std::int32_t renderBufferId, float width, float height)
{
    append({word(4), word(renderBufferId), word(width), word(height)});
}

void RenderCommandList::resizeBuffer(std::int32_t renderBufferId, float width, float height)
{
    append({word(5), word(renderBufferId), word(width), word(height)});
}

void RenderCommandList::scissorOn(float x, float y, float width, float height)
{
    append({word(6), word(x), word(y), word(width), word(height)});
}

void RenderCommandList::scissorOff()
{
    append({word(7)});
}

void RenderCommandList::stencilOn()
{
    append({word(8)});
}

void RenderCommandList::stencilOff()
{
    append({word(9)});
}

void RenderCommandList::pushMask(std::int32_t level)
{
    append({word(10), word(level)});
}

void RenderCommandList::popMask(std::int32_t level)
{
    append({word(11), word(level)});
}

void RenderCommandList::clearBuffers(bool colour, bool depth, bool stencil)
{
    append({word(12), word(colour ? 1 : 0), word(depth ? 1 : 0), word(stencil ? 1 : 0)});
}

void RenderCommandList::beginUploadSegment(std::int32_t vertexStart, std::int32_t indexStart)
{
    closeUploadSegment(vertexStart, indexStart);
    std::int32_t at = m_writeIndex;
    // Writes both upload commands in one go with their ends still 0. If the vertex command starts
    // at word 3, its end is word 5 and the index end is word 8, three further on.
    append({word(14), word(vertexStart), word(0), word(26), word(indexStart), word(0)});
    if (!m_failed)
        m_uploadPatch = at + 2;
}

void RenderCommandList::closeUploadSegment(std::int32_t vertexEnd, std::int32_t indexEnd)
{
    // The patch position is kept after closing, so a second close overwrites the same two ends.
    if (m_uploadPatch == 0 || m_failed)
        return;
    m_words[m_uploadPatch] = word(vertexEnd);
    m_words[m_uploadPatch + 3] = word(indexEnd);
}

void RenderCommandList::drawRenderBuffer(std::int32_t renderBufferId)
{
    // The 2 is a triangle count: one quad, for which the executor moves on by six indices.
    append({word(15), word(renderBufferId), word(2)});
}

void RenderCommandList::drawTextureFiltered(std::int32_t textureId, std::int32_t filterId, std::int32_t sourceKind,
                                            std::int32_t triangleCount)
{
    // The words are not in parameter order: the triangle count goes second, where the executor
    // looks for it in the other draws too.
    append({word(19), word(textureId), word(triangleCount), word(filterId), word(sourceKind)});
}

void RenderCommandList::drawRenderBufferFiltered(std::int32_t renderBufferId, std::int32_t filterId)
{
    append({word(20), word(renderBufferId), word(2), word(filterId)});
}

void RenderCommandList::drawText(std::int32_t nodeId)
{
    append({word(21), word(nodeId), word(2)});
}

void RenderCommandList::drawGraphics(std::int32_t nodeId)
{
    append({word(22), word(nodeId), word(2)});
}

void RenderCommandList::drawTextFiltered(std::int32_t nodeId, std::int32_t filterId)
{
    append({word(23), word(nodeId), word(2), word(filterId)});
}

void RenderCommandList::drawGraphicsFiltered(std::int32_t nodeId, std::int32_t filterId)
{
    append({word(24), word(nodeId), word(2), word(filterId)});
}

void RenderCommandList::indexSource()
{
    std::int32_t at = m_writeIndex;
    append({word(25), word(0)});
    // Remembered because whether the frame draws a mesh may be known only after this command was
    // written; useUploadedIndices then turns the 0 into 1.
    if (!m_failed)
        m_indexSourceArg = at + 1;
}

void RenderCommandList::useUploadedIndices()
{
    // Has no effect before indexSource, and changes only the latest such command.
    if (m_indexSourceArg != 0 && !m_failed)
        m_words[m_indexSourceArg] = word(1);
}

void RenderCommandList::setSmoothing(std::int32_t textureId, bool smooth)
{
    append({word(27), word(textureId), word(smooth ? 1 : 0)});
}

void RenderCommandList::seal()
{
    // The write index is one past the last word, which the executor takes as its exclusive end.
    // Commands appended after this need another seal to be run.
    m_words[0] = word(m_writeIndex);
}

} // namespace ostrel::nr
