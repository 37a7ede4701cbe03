#pragma once

// The words a frame's traversal records for the GL executor: one 32-bit word
// per field, a float stored as its bit pattern. Word 0 receives the length
// just before execution; commands run from word 1. The list only grows, and
// keeps its storage across frames. No GL here. Main thread.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

namespace ostrel::nr {

enum class RenderCommand : std::int32_t {
    Clear = 0,
    DrawTexture = 1,
    SetBlendMode = 2,
    BindRenderTarget = 4,
    ResizeBuffer = 5,
    ScissorOn = 6,
    ScissorOff = 7,
    StencilOn = 8,
    StencilOff = 9,
    PushMask = 10,
    PopMask = 11,
    ClearBuffers = 12,
    UploadVertices = 14,
    DrawRenderBuffer = 15,
    DrawTextureFiltered = 19,
    DrawRenderBufferFiltered = 20,
    DrawText = 21,
    DrawGraphics = 22,
    DrawTextFiltered = 23,
    DrawGraphicsFiltered = 24,
    IndexSource = 25,
    UploadIndices = 26,
    SetSmoothing = 27,
};

// Words of a command with this id, the id word included; 0 for an unknown id.
std::int32_t renderCommandLength(std::int32_t id);

class RenderCommandList {
public:
    static constexpr std::int32_t kInitialCapacity = 2000;
    // Beyond this a list grows only as far as one more command needs.
    static constexpr std::int32_t kGrowthLimit = 800000;
    // Room kept above the high-water mark: the largest append (an upload pair) is six words.
    static constexpr std::int32_t kSpareWords = 10;

    RenderCommandList();
    ~RenderCommandList();
    RenderCommandList(const RenderCommandList&) = delete;
    RenderCommandList& operator=(const RenderCommandList&) = delete;

    // Forgets the last frame's words: the next command goes to word 1.
    void reset();

    void clear();
    // Adds to the previous command when it is a drawTexture of the same texture written last.
    void drawTexture(std::int32_t textureId, std::int32_t sourceKind, std::int32_t triangleCount);
    void setBlendMode(std::int32_t mode);
    void bindRenderTarget(std::int32_t renderBufferId, float width, float height);
    void resizeBuffer(std::int32_t renderBufferId, float width, float height);
    void scissorOn(float x, float y, float width, float height);
    void scissorOff();
    void stencilOn();
    void stencilOff();
    void pushMask(std::int32_t level);
    void popMask(std::int32_t level);
    void clearBuffers(bool colour, bool depth, bool stencil);
    // Closes the open upload pair at these starts and opens the next one.
    void beginUploadSegment(std::int32_t vertexStart, std::int32_t indexStart);
    // Closes the open upload pair, if any, at these ends.
    void closeUploadSegment(std::int32_t vertexEnd, std::int32_t indexEnd);
    void drawRenderBuffer(std::int32_t renderBufferId);
    void drawTextureFiltered(std::int32_t textureId, std::int32_t filterId, std::int32_t sourceKind,
                             std::int32_t triangleCount);
    void drawRenderBufferFiltered(std::int32_t renderBufferId, std::int32_t filterId);
    void drawText(std::int32_t nodeId);
    void drawGraphics(std::int32_t nodeId);
    void drawTextFiltered(std::int32_t nodeId, std::int32_t filterId);
    void drawGraphicsFiltered(std::int32_t nodeId, std::int32_t filterId);
    void setSmoothing(std::int32_t textureId, bool smooth);
    // Writes an indexSource command reading the static quad indices...
    void indexSource();
    // ...and switches it to the uploaded index ranges (a frame that draws a mesh).
    void useUploadedIndices();

    // Stores the length into word 0; the words are then ready to run.
    void seal();
    // False once a growth could not allocate: the frame is dropped.
    bool failed() const { return m_failed; }

    const std::uint32_t* words() const { return m_words; }
    std::int32_t writeIndex() const { return m_writeIndex; }
    std::int32_t capacity() const { return m_capacity; }
    std::int32_t intAt(std::int32_t index) const { return static_cast<std::int32_t>(m_words[index]); }
    float floatAt(std::int32_t index) const { return std::bit_cast<float>(m_words[index]); }
    // Tests put raw words (unknown ids among them) into the list.
    void appendRaw(std::initializer_list<std::uint32_t> words) { append(words); }
    // Tests stand for a machine out of memory; null puts the C library's back.
    using Reallocate = void* (*)(void*, std::size_t);
    void setReallocateForTesting(Reallocate reallocate) { m_reallocate = reallocate ? reallocate : &reallocateWords; }

private:
    static void* reallocateWords(void* words, std::size_t bytes) { return std::realloc(words, bytes); }
    static std::uint32_t word(std::int32_t value) { return static_cast<std::uint32_t>(value); }
    static std::uint32_t word(float value) { return std::bit_cast<std::uint32_t>(value); }
    void append(std::initializer_list<std::uint32_t> words);
    void grow();

    std::uint32_t* m_words = nullptr;
    std::int32_t m_writeIndex = 1;
    std::int32_t m_capacity = 0;
    std::int32_t m_highWater = 0;
    std::int32_t m_lastDraw = 0;
    std::int32_t m_uploadPatch = 0;
    std::int32_t m_indexSourceArg = 0;
    bool m_failed = false;
    Reallocate m_reallocate;
};

} // namespace ostrel::nr
