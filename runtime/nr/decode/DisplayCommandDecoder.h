#pragma once

// The decoder of the page's display command buffer: word 1 is the end index,
// commands follow from word 2, each an id, usually a target id, then its
// arguments. The bytes are script memory the downloaded engine wrote, so the
// end index must fit the real length and every command's whole extent
// (counts, strings found by their NUL, the pad before doubles) is checked
// before any of it is read. A view may be unaligned: every read is a memcpy.
// The commands are the rows of DisplayCommands.h; their handlers read their
// arguments through the accessors below, relative to the command being applied.

#include "runtime/nr/decode/DisplayCommands.h"
#include "runtime/nr/display/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::nr {

class DisplayList;
class DisplayObject;
class DisplayObjectContainer;
class FilterData;
enum class NodeKind : std::int32_t;
struct SceneTables;

class DisplayCommandDecoder {
public:
    explicit DisplayCommandDecoder(DisplayList& list);

    // Applies one flush: `length` bytes, read as words.
    void apply(const std::uint8_t* bytes, std::size_t length);

    // Word k of the command being applied (0 is its id).
    std::int32_t i(std::size_t k) const;
    std::uint32_t u(std::size_t k) const { return static_cast<std::uint32_t>(i(k)); }
    float f(std::size_t k) const;
    // Words k to k + 3 as x, y, width, height.
    Rect rect(std::size_t k) const;
    // The bytes from word k on; the command's extent was checked.
    const std::uint8_t* bytes(std::size_t k) const { return m_bytes + (m_pos + k) * 4; }
    // `count` words from word k, as floats, doubles (which start at k) or words, in a buffer
    // the decoder reuses.
    const std::vector<float>& floats(std::size_t k, std::size_t count);
    const std::vector<double>& doubles(std::size_t k, std::size_t count);
    const std::vector<std::uint32_t>& words(std::size_t k, std::size_t count);
    // The string at word k as valid UTF-8 (bad sequences become U+FFFD), and the words it takes.
    std::string string(std::size_t k) const;
    std::size_t stringWords(std::size_t k) const;
    // Word k is the first after one pad word when it is odd in the buffer.
    std::size_t aligned(std::size_t k) const { return k + (m_pos + k) % 2; }
    // The command's words, its id included.
    std::size_t length() const { return m_length; }

    DisplayList& list() const { return m_list; }
    SceneTables& tables() const { return m_tables; }
    // The record word 1 names: a live node, one of a kind, a container, a filter; or null.
    std::int32_t target() const { return i(1); }
    DisplayObject* node() const;
    template<typename T>
    T* nodeOf(NodeKind kind) const;
    DisplayObjectContainer* container() const;
    FilterData* filter() const;

private:
    // The length of the command at m_pos in words, or a negative value (see the .cpp).
    std::int64_t commandLength(const display_commands::Shape& shape) const;
    std::int64_t countAt(std::size_t k) const;

    DisplayList& m_list;
    SceneTables& m_tables;
    const std::uint8_t* m_bytes = nullptr;
    std::size_t m_end = 0;
    std::size_t m_pos = 0;
    std::size_t m_length = 0;
    std::vector<float> m_floats;
    std::vector<double> m_doubles;
    std::vector<std::uint32_t> m_words;
};

} // namespace ostrel::nr
