#pragma once

// One budget, for the whole process, of the pixel memory that pages make the runtime hold:
// canvas storage, texture levels and decoded image pixels. What asks for memory holds a
// GraphicsMemoryLease; a lease the budget cannot grant leaves its holder without the memory
// (a canvas without storage, an upload refused with OUT_OF_MEMORY, an image not decoded),
// so a hostile page cannot make the host run out. Images decode on worker threads too:
// the count is atomic.

#include <cstdint>

namespace ostrel {

class GraphicsMemory {
public:
    // A phone's share for a game's pictures: four times the largest canvas a mobile browser
    // keeps, well inside what the system lets an application hold.
    static constexpr std::uint64_t kDefaultBudget = 512ull * 1024 * 1024;
    // Browsers give no canvas a side above 32767 or an area above 16384 x 16384 pixels; a
    // canvas past either (or past the GL texture size) has no storage, while its width and
    // height stay as the page set them.
    static constexpr std::int64_t kMaxCanvasSide = 32767;
    static constexpr std::int64_t kMaxCanvasArea = 16384ll * 16384ll;

    static void setBudget(std::uint64_t bytes);
    static std::uint64_t budget();
    static std::uint64_t inUse();
    // The most bytes held at once since the budget was last set.
    static std::uint64_t peak();

    // True when a canvas of that size may have storage: within the side, area and GL limits.
    static bool canvasSizeAllowed(std::int64_t width, std::int64_t height, std::int32_t maxTextureSide);
    // The RGBA bytes of a canvas's storage (a side of 0 counts as 1); 64-bit, never overflowing.
    static std::uint64_t canvasBytes(std::int64_t width, std::int64_t height);
    // True when `bytes` more would fit in the budget now.
    static bool available(std::uint64_t bytes);

private:
    friend class GraphicsMemoryLease;
    static bool take(std::uint64_t bytes);
    static void takeAnyway(std::uint64_t bytes);
    static void give(std::uint64_t bytes);
};

// Bytes held against the budget until the lease changes or goes.
class GraphicsMemoryLease {
public:
    GraphicsMemoryLease() = default;
    ~GraphicsMemoryLease() { reset(); }
    GraphicsMemoryLease(GraphicsMemoryLease&& other) noexcept
        : m_bytes(other.m_bytes)
    {
        other.m_bytes = 0;
    }
    GraphicsMemoryLease& operator=(GraphicsMemoryLease&& other) noexcept;
    GraphicsMemoryLease(const GraphicsMemoryLease&) = delete;
    GraphicsMemoryLease& operator=(const GraphicsMemoryLease&) = delete;

    // Holds `bytes` in all; false, holding what it held, when the budget cannot give the rest.
    bool resize(std::uint64_t bytes);
    // Holds `bytes` in all even past the budget: for memory the runtime itself must have (the
    // buffers a canvas draws with), counted so that what pages ask for next sees it.
    void hold(std::uint64_t bytes);
    void reset() { resize(0); }
    std::uint64_t bytes() const { return m_bytes; }

private:
    std::uint64_t m_bytes = 0;
};

} // namespace ostrel
