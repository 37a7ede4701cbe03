#pragma once

// The storage of large ArrayBuffers that fs.readFile hands to script, kept
// for the next reads once the collector frees them. Script keeps every
// buffer until a collection, and by then the allocator has mostly given the
// memory back to the system, so each read would fault in fresh pages, which
// costs several times the read itself. A bounded amount of freed blocks is
// kept instead; the rest go back to the allocator.
//
// One per fs object; each block holds the pool, so the pool lives until the
// last buffer it backs is freed. Reads run on the task workers and blocks
// come back on the collector's threads: the idle list is locked.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ostrel {

class FsReadBufferPool : public std::enable_shared_from_this<FsReadBufferPool> {
public:
    // Smaller files use ordinary allocations, whose pages the allocator keeps anyway.
    static constexpr std::size_t kMinimumSize = 256 * 1024;
    // The most memory kept idle.
    static constexpr std::size_t kMaxIdleBytes = 64u << 20;

    // A file's bytes in memory of the pool; the memory goes back to it when the block goes.
    struct Block {
        std::shared_ptr<FsReadBufferPool> pool;
        void* bytes = nullptr;
        std::size_t capacity = 0;
        std::size_t size = 0;

        Block() = default;
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        ~Block();
    };

    FsReadBufferPool() = default;
    ~FsReadBufferPool();
    FsReadBufferPool(const FsReadBufferPool&) = delete;
    FsReadBufferPool& operator=(const FsReadBufferPool&) = delete;

    // The whole regular file at the disk path; null when it is smaller than kMinimumSize or
    // cannot be read (the caller reads it the ordinary way then).
    std::unique_ptr<Block> readFile(const std::string& diskPath);
    // The same for a file the caller opened (and keeps open).
    std::unique_ptr<Block> readDescriptor(int fd);

    std::size_t idleBytes() const;

private:
    struct Idle {
        void* bytes;
        std::size_t capacity;
    };

    // An idle block of at least `size` bytes and at most twice that, else a new one.
    void* take(std::size_t size, std::size_t* capacity);
    void give(void* bytes, std::size_t capacity);

    mutable std::mutex m_mutex;
    std::vector<Idle> m_idle;
    std::size_t m_idleBytes = 0;
};

} // namespace ostrel
