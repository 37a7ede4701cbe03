/*
 * Turns a resource body into the source a decoder reads, preferring bytes in memory to the file.
 */
#include "runtime/web/media/MediaBody.h"

namespace ostrel {

std::shared_ptr<const platform::MediaSource> mediaSourceOf(ResourceBody body)
{
    if (body.empty())
        return nullptr;
    // Shared, so the source can co-own the body it reads.
    auto kept = std::make_shared<const ResourceBody>(std::move(body));
    if (kept->inMemory())
        return platform::MediaSource::memory(kept->bytes(), kept->path(), kept);
    return platform::MediaSource::file(kept->path(), kept);
}

} // namespace ostrel
