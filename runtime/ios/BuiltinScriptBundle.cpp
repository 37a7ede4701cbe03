/*
 * Unpacks the start-up scripts from one compressed block into a text the caller owns and hands out
 * a view of each. currentBlock chooses between the program's block and one set for testing, and
 * inflate and both size queries go through it, so they describe the same block. The testing block
 * sits in plain statics without a lock, so it must not be changed while another thread inflates.
 */
#include "runtime/ios/BuiltinScriptBundle.h"

#include <zlib.h>

namespace ostrel {

namespace builtin_scripts {
// The generated source of the build step.
extern const unsigned char kBlock[];
extern const std::size_t kBlockSize;
extern const std::size_t kTextSize;
} // namespace builtin_scripts

namespace {

struct Block {
    const unsigned char* bytes;
    std::size_t size;
    std::size_t inflatedSize;
};

const unsigned char* s_testBlock = nullptr;
std::size_t s_testSize = 0;
std::size_t s_testInflatedSize = 0;

// The pointer alone decides, so a testing block of size 0 still replaces the program's.
Block currentBlock()
{
    if (s_testBlock)
        return {s_testBlock, s_testSize, s_testInflatedSize};
    return {builtin_scripts::kBlock, builtin_scripts::kBlockSize, builtin_scripts::kTextSize};
}

} // namespace

const char* BuiltinScriptBundle::name(Script script)
{
    static const char* const names[Count] = {"OXMLParser.js", "DIRove.ro", "VodAder.js"};
    return names[script];
}

const char* BuiltinScriptBundle::sourceUrl(Script script)
{
    static const char* const urls[Count] = {
        "ostrel://native/OXMLParser.js",
        "ostrel://native/DIRove.ro",
        "ostrel://native/VodAder.js",
    };
    return urls[script];
}

bool BuiltinScriptBundle::inflate(std::string& text, std::array<std::string_view, Count>& scripts)
{
    // Cleared first, so that every early return leaves the views empty.
    scripts = {};
    Block block = currentBlock();
    text.assign(block.inflatedSize, '\0');
    uLongf length = static_cast<uLongf>(block.inflatedSize);
    int result = uncompress(reinterpret_cast<Bytef*>(text.data()), &length, block.bytes,
                            static_cast<uLong>(block.size));
    // A stream that fills the buffer exactly but goes on is a buffer error, so a longer text
    // is caught here as well as a shorter one below.
    if (result != Z_OK || length != block.inflatedSize)
        return false;

    // Views are gathered here and handed over only once the whole layout has passed. They point
    // into text, which must outlive them unchanged.
    std::array<std::string_view, Count> found;
    std::string_view rest(text);
    for (std::size_t i = 0; i < Count; ++i) {
        std::size_t end = rest.find('\0');
        if (end == std::string_view::npos)
            return false;
        found[i] = rest.substr(0, end);
        rest.remove_prefix(end + 1);
    }
    // Bytes after the third NUL fail the block: "a\0b\0c\0" passes, "a\0b\0c\0d" doesn't.
    if (!rest.empty())
        return false;
    scripts = found;
    return true;
}

std::size_t BuiltinScriptBundle::compressedSize()
{
    return currentBlock().size;
}

std::size_t BuiltinScriptBundle::inflatedSize()
{
    return currentBlock().inflatedSize;
}

void BuiltinScriptBundle::setBlockForTesting(const unsigned char* block, std::size_t size, std::size_t inflatedSize)
{
    s_testBlock = block;
    s_testSize = block ? size : 0;
    s_testInflatedSize = block ? inflatedSize : 0;
}

} // namespace ostrel
