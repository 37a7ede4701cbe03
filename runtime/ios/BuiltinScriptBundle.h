#pragma once

// The start-up scripts, stored in the program as one zlib stream (made by the
// build from resources/scripts). Inflated, it is one text holding three scripts,
// each ended by a NUL byte, in the order of Script. The block is checked when it
// is inflated: a zlib error, a length other than the recorded one, or a layout
// other than three NUL-ended scripts makes the whole block unusable.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace ostrel {

class BuiltinScriptBundle {
public:
    enum Script { OXMLParser = 0, DIRove = 1, VodAder = 2, Count = 3 };

    // "OXMLParser.js", ... and "ostrel://native/OXMLParser.js", ...
    static const char* name(Script script);
    static const char* sourceUrl(Script script);

    // Inflates the block into `text` and points `scripts` into it (without the NULs).
    // False when the block is bad; `scripts` is then left empty.
    static bool inflate(std::string& text, std::array<std::string_view, Count>& scripts);

    static std::size_t compressedSize();
    static std::size_t inflatedSize();

    // Replaces the program's block (bytes are not copied); null restores it.
    static void setBlockForTesting(const unsigned char* block, std::size_t size, std::size_t inflatedSize);
};

} // namespace ostrel
