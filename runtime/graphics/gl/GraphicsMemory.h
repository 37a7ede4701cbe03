#pragma once

// One budget, for the whole process, of the pixel memory that pages make the runtime hold:
// canvas storage, texture levels and decoded image pixels. What asks for memory holds a
// GraphicsMemoryLease; a lease the budget cannot grant leaves its holder without the memory
// (a canvas without storage, an upload refused with OUT_OF_MEMORY, an image not decoded),
// so a hostile page cannot make the host run out. Images decode on worker threads too:
// the count is atomic.
//
// Much of what a page holds may already be garbage the script collector has not found: a game
// that changes scene drops a level's canvases and pictures and asks for the next level's in the
// same frame. Where a refusal can wait for nothing (a getContext, a draw script asked for), the
// caller reclaims first: a full collection, and the release there and then of what it freed.

#include <cstdint>
#include <functional>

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

    // What frees the memory held by native objects whose script objects are garbage: a full
    // collection, then the release of what it finalized. Given by the runtime that owns the
    // script engine, with the number of the frame it plays; `owner` names the giver, and only
    // the giver takes it away. Runs only on the thread that gave it.
    struct Reclaimer {
        std::function<void()> collectAndRelease;
        std::function<std::uint64_t()> frame;
    };
    static void setReclaimer(const void* owner, Reclaimer reclaimer);
    static void clearReclaimer(const void* owner);
    // What a refused request is for. Script asks once for what it needs now (a context, a
    // canvas size, a texture level, buffer data) and again every frame for what it draws (a
    // picture): a run for a request of the second kind waits while earlier ones made no
    // progress, since the game asks the same each frame.
    enum class Ask { Once, EveryFrame };
    // True when `bytes` more fit now; when they do not, reclaims first (see reclaim) and asks
    // again. Only for callers that hold every object they are using by a reference or through
    // script, with no drawing half done: the release may free any other native object.
    static bool makeRoom(std::uint64_t bytes, Ask ask = Ask::Once);
    // Runs the reclaimer for a request of `bytes` that the budget refused; true when it ran. It
    // does not run on another thread, inside itself, for a request larger than the whole budget,
    // or while runs that made no progress back off: a run makes progress when the request then
    // fits or a quarter of it was freed; one that did not doubles the frames to wait before the
    // next (up to 64), so a game over its budget for good is not collected for every refusal.
    // New evidence ends the wait: what was leased since the last run and is still held reaching
    // a quarter of the request (it may be garbage already; a lease given back again is none),
    // and, for a request made once, a later frame than the last run's, in which script may have
    // let go of what that run found held (a level dropped for the next one: only a collection
    // can tell).
    static bool reclaim(std::uint64_t bytes, Ask ask = Ask::Once);

    // Marks a call script made that holds, through its arguments or references, everything
    // it uses, with nothing half drawn: a lease refused within it may reclaim (makeRoomInCall).
    // Native callers (the renderer's own frames, a batched flush) make none.
    class ScriptCall {
    public:
        ScriptCall();
        ~ScriptCall();
        ScriptCall(const ScriptCall&) = delete;
        ScriptCall& operator=(const ScriptCall&) = delete;
    };
    // makeRoom (once) inside a ScriptCall on this thread; elsewhere only whether `bytes` fit.
    static bool makeRoomInCall(std::uint64_t bytes);
    // The bytes held now above the least held since the reclaimer last ran: leased since then
    // and not given back (garbage by now, perhaps).
    static std::uint64_t heldSinceReclaim();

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
