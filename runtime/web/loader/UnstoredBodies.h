#pragma once

// Bounds the bytes that answers no cache may keep ("no-store") hold in memory at once, across
// every answer and every reader that keeps one (an image keeps its picture's bytes for as long
// as it lives). An answer that finds no room goes through a temporary file beside the cache's
// entries instead, which no entry ever names and which goes when its last reader lets it go.
// Without the bound, a page asking for a thousand such pictures at once held every one of
// them whole. Any thread: answers arrive on the network's delegate queue.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

class UnstoredBodies : public std::enable_shared_from_this<UnstoredBodies> {
public:
    using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

    // What the answers may hold in memory at once when no test says otherwise.
    static constexpr std::uint64_t kDefaultLimit = 32ull << 20;

    static std::shared_ptr<UnstoredBodies> create(std::uint64_t limit = kDefaultLimit);

    std::uint64_t limit() const { return m_limit.load(std::memory_order_relaxed); }
    void setLimit(std::uint64_t bytes) { m_limit.store(bytes, std::memory_order_relaxed); }
    std::uint64_t used() const { return m_used.load(std::memory_order_relaxed); }

    // Takes `bytes` more of the bound; false, taking nothing, when they do not fit.
    bool reserve(std::uint64_t bytes);
    void release(std::uint64_t bytes);
    // The body of a finished answer, shared by its readers; the `reserved` bytes it took of the
    // bound come back when the last reader lets it go.
    Bytes hold(std::vector<std::uint8_t> body, std::uint64_t reserved);

private:
    explicit UnstoredBodies(std::uint64_t limit)
        : m_limit(limit)
    {
    }

    std::atomic<std::uint64_t> m_limit;
    std::atomic<std::uint64_t> m_used {0};
};

// The temporary file of an answer no cache keeps: removed when the last holder lets it go, and
// at the next start after a kill (its name carries the "#temp" mark and the process's id).
class HeldFile {
public:
    explicit HeldFile(std::string path)
        : m_path(std::move(path))
    {
    }
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace ostrel
