/*
 * Reads large regular files into malloc'd blocks and recycles those blocks between reads. readFile
 * opens a path and passes the descriptor to readDescriptor, which gets memory from take and fills
 * it. Destroying the Block sends the memory to give, which lists it as idle or frees it. m_idle
 * and m_idleBytes change together under m_mutex.
 */
#include "runtime/web/fs/FsReadBufferPool.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

FsReadBufferPool::Block::~Block()
{
    // When take found no memory, bytes and pool are both still null.
    if (bytes)
        pool->give(bytes, capacity);
}

FsReadBufferPool::~FsReadBufferPool()
{
    for (const Idle& idle : m_idle)
        std::free(idle.bytes);
}

std::unique_ptr<FsReadBufferPool::Block> FsReadBufferPool::readFile(const std::string& diskPath)
{
    int fd = ::open(diskPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<Block> block = readDescriptor(fd);
    ::close(fd);
    return block;
}

std::unique_ptr<FsReadBufferPool::Block> FsReadBufferPool::readDescriptor(int fd)
{
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < static_cast<off_t>(kMinimumSize))
        return nullptr;
    auto block = std::make_unique<Block>();
    auto size = static_cast<std::size_t>(info.st_size);
    block->bytes = take(size, &block->capacity);
    if (!block->bytes)
        return nullptr;
    // Set before the first read: a failed read returns early, and the block's destructor then
    // needs the pool to give the memory back.
    block->pool = shared_from_this();
    auto* next = static_cast<char*>(block->bytes);
    // A file that shrinks meanwhile gives what it still holds; one that grows, its first size.
    while (block->size < size) {
        ssize_t got = ::read(fd, next + block->size, size - block->size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return nullptr;
        if (got == 0)
            break;
        block->size += static_cast<std::size_t>(got);
    }
    return block;
}

std::size_t FsReadBufferPool::idleBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_idleBytes;
}

void* FsReadBufferPool::take(std::size_t size, std::size_t* capacity)
{
    {
        std::lock_guard lock(m_mutex);
        for (std::size_t i = m_idle.size(); i-- > 0;) {
            Idle idle = m_idle[i];
            // For 300 KiB, an idle block of 600 KiB fits, while one of 700 KiB is passed over (350
            // > 300).
            if (idle.capacity < size || idle.capacity / 2 > size)
                continue;
            m_idle.erase(m_idle.begin() + static_cast<std::ptrdiff_t>(i));
            m_idleBytes -= idle.capacity;
            *capacity = idle.capacity;
            return idle.bytes;
        }
    }
    *capacity = size;
    return std::malloc(size);
}

void FsReadBufferPool::give(void* bytes, std::size_t capacity)
{
    {
        std::lock_guard lock(m_mutex);
        // With 60 MiB idle, a 5 MiB block is freed instead of kept.
        if (m_idleBytes + capacity <= kMaxIdleBytes) {
            m_idle.push_back({bytes, capacity});
            m_idleBytes += capacity;
            return;
        }
    }
    std::free(bytes);
}

} // namespace ostrel
