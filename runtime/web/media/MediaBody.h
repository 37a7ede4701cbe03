#pragma once

// A resource body as the sound and video decoders read it: the bytes in memory, or the file,
// kept (with the cache's pin on it) for as long as a decoder may read it.

#include "platform/media/MediaSource.h"
#include "runtime/web/loader/ResourceBody.h"

#include <memory>

namespace ostrel {

// Null for an empty body.
std::shared_ptr<const platform::MediaSource> mediaSourceOf(ResourceBody body);

} // namespace ostrel
