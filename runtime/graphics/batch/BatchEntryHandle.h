#pragma once

// How a rendering context owns its registration with a GL batch without seeing
// the batch: a unique pointer whose deleter lives with the entry.

#include <memory>
#include <utility>

namespace ostrel {

class BatchContextEntry;

struct BatchContextEntryDeleter {
    void operator()(BatchContextEntry* entry) const;
};

using BatchEntryHandle = std::unique_ptr<BatchContextEntry, BatchContextEntryDeleter>;

} // namespace ostrel
