#pragma once

// Stands in for the string operations text measuring relies on: a UTF-8 text
// seen as UTF-16 units, the composed character sequence (grapheme cluster) at
// a unit, and the UTF-8 form of a prefix. Boundaries come from ICU, so a
// surrogate pair or a letter with its combining marks is never split.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace ostrel::platform {

class ComposedText {
public:
    // Broken UTF-8 reads as U+FFFD.
    explicit ComposedText(std::string_view utf8);
    ~ComposedText();
    ComposedText(const ComposedText&) = delete;
    ComposedText& operator=(const ComposedText&) = delete;

    // In UTF-16 units.
    std::size_t length() const;
    struct Range {
        std::size_t start;
        std::size_t end;
    };
    // The composed character sequence holding the unit at `index` (clamped into the text).
    Range rangeAt(std::size_t index) const;
    // The first `units` UTF-16 units as UTF-8.
    std::string prefix(std::size_t units) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace ostrel::platform
