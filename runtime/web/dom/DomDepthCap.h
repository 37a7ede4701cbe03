#pragma once

// Keeps a page tree at most kMaxDepth elements deep, before the HTML parser
// sees the text.
//
// The parser looks down the whole open-element stack at each start tag, so a
// page of thousands of unclosed elements parses in a time that grows with the
// square of its depth. As browsers do, an element that would open below
// kMaxDepth open elements goes in beside the deepest one instead: a light scan
// follows which elements are open and, where one would open too deep, puts
// the end tag of the deepest open element just before it. The parser reads
// that text; the positions it reports are mapped back to the page's own text.
//
// The scan follows the tree builder's rules only as far as depth needs them.
// Where it misjudges, the parse shows it (an inserted end tag that did not
// close exactly the element it was put in for, at the cap), and the caller
// parses the page as it stands.

#include <gumbo.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class DomDepthCap {
public:
    // The depth of an element: html is 1, body 2, what the body holds 3 and further.
    static constexpr std::uint32_t kMaxDepth = 512;

    // Scans a whole page; afterwards text() is what the parser reads.
    void scan(std::string_view page);
    // Whether text parsed alone below an element `depth` deep opens nothing past the cap.
    static bool fitsBelow(std::string_view text, std::uint32_t depth);
    // End tags were put in.
    bool capped() const { return !m_insertions.empty(); }
    std::size_t insertionCount() const { return m_insertions.size(); }
    // The text for the parser: the page itself when nothing was put in. Valid until the next
    // scan or clear.
    std::string_view text(std::string_view page) const { return capped() ? std::string_view(m_text) : page; }
    // Whether the parse of text() agrees with the scan: each inserted end tag closed exactly
    // the element it was put in for, and that element is kMaxDepth deep.
    bool confirmedBy(const GumboOutput* output) const;
    // Where a position of text() lies in the page.
    GumboSourcePosition toPage(GumboSourcePosition position) const;
    std::uint32_t toPageOffset(std::uint32_t offset) const;
    // The element's end tag is one the cap put in: the page gives it none.
    bool closedByCap(const GumboElement& element) const;
    void clear();

private:
    struct Insertion {
        // Where the inserted end tag begins in text(), and its length.
        std::uint32_t at;
        std::uint32_t length;
        // Bytes inserted up to and including this one.
        std::uint32_t shift;
        // The line it is on, and the bytes inserted on that line up to and including this one.
        std::uint32_t line;
        std::uint32_t lineShift;
        // Where the start tag of the element it closes begins in text().
        std::uint32_t closes;
    };
    // The last insertion that ends at or before `offset` of text(), or null.
    const Insertion* lastBefore(std::uint32_t offset) const;

    std::string m_text;
    std::vector<Insertion> m_insertions;
};

} // namespace ostrel
