/*
 * Counts reserved bytes in one atomic total that reserve raises and that the deleter attached by
 * hold lowers again; a held file is removed with its holder.
 */
#include "runtime/web/loader/UnstoredBodies.h"

#include <cstdio>

namespace ostrel {

std::shared_ptr<UnstoredBodies> UnstoredBodies::create(std::uint64_t limit)
{
    return std::shared_ptr<UnstoredBodies>(new UnstoredBodies(limit));
}

bool UnstoredBodies::reserve(std::uint64_t bytes)
{
    std::uint64_t used = m_used.load(std::memory_order_relaxed);
    do {
        // Subtracting from the limit avoids overflow in the sum: with limit 100 and 90 used, 20 is
        // refused because 90 > 80.
        if (bytes > limit() || used > limit() - bytes)
            return false;
    } while (!m_used.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
    return true;
}

void UnstoredBodies::release(std::uint64_t bytes)
{
    m_used.fetch_sub(bytes, std::memory_order_relaxed);
}

UnstoredBodies::Bytes UnstoredBodies::hold(std::vector<std::uint8_t> body, std::uint64_t reserved)
{
    auto* bytes = new std::vector<std::uint8_t>(std::move(body));
    if (reserved == 0)
        return Bytes(bytes);
    // The captured owner keeps the counter alive until the last reader is gone.
    return Bytes(bytes, [owner = shared_from_this(), reserved](const std::vector<std::uint8_t>* held) {
        delete held;
        owner->release(reserved);
    });
}

HeldFile::~HeldFile()
{
    std::remove(m_path.c_str());
}

} // namespace ostrel
