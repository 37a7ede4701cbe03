#pragma once

// The depth cap's light scan of a text: it follows which elements the tree builder would
// have open, as far as depth needs its rules, and notes where an element would open past
// DomDepthCap::kMaxDepth and which open element an end tag put in there closes.

#include <cstdint>
#include <string_view>
#include <vector>

namespace ostrel {

struct DomDepthCut {
    // Where the start tag of the element that would open too deep begins.
    std::uint32_t at;
    std::uint32_t line;
    // The deepest open element, closed there.
    std::string_view name;
    std::uint32_t closes;
    // The parser matches the end tag of a foreign element by its whole text between "</"
    // and ">": no padding may go in there.
    bool foreign;
};

struct DomDepthScan {
    // In the order of the text; the names point into it.
    std::vector<DomDepthCut> cuts;
    // Text scanned below an element: some element would open past the cap.
    bool overflowed = false;
};

// A page: the scan starts in its body and notes every cut. Otherwise the text goes below an
// element `depth` deep, and the scan stops at the first element that would open past the cap.
DomDepthScan scanDepth(std::string_view text, bool page, std::uint32_t depth);

} // namespace ostrel
