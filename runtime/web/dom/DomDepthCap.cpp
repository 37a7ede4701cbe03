#include "runtime/web/dom/DomDepthCap.h"

#include "runtime/web/dom/DomDepthScanner.h"

#include <algorithm>

namespace ostrel {

namespace {

// The parser moves a tab to the next multiple of this column: inserted text padded to a
// multiple of it leaves every later column of its line shifted by exactly its length. (The
// end tag of a foreign element cannot be padded; a tab after it on its line may then map to
// a column off by less than a tab stop.)
constexpr std::size_t kTabStop = 8;

} // namespace

void DomDepthCap::clear()
{
    m_text.clear();
    m_text.shrink_to_fit();
    m_insertions.clear();
    m_insertions.shrink_to_fit();
}

void DomDepthCap::scan(std::string_view page)
{
    clear();
    const DomDepthScan found = scanDepth(page, true, 0);
    const auto& cuts = found.cuts;
    if (cuts.empty())
        return;
    m_text.reserve(page.size() + cuts.size() * 16);
    m_insertions.reserve(cuts.size());
    std::size_t copied = 0;
    std::uint32_t shift = 0;
    for (const DomDepthCut& cut : cuts) {
        m_text.append(page.substr(copied, cut.at - copied));
        copied = cut.at;
        // The closed element's start tag, in the text the parser reads: after every end tag
        // put in at or before it.
        auto before = std::partition_point(m_insertions.begin(), m_insertions.end(), [&](const Insertion& insertion) {
            return insertion.at - (insertion.shift - insertion.length) <= cut.closes;
        });
        std::uint32_t closes = cut.closes + (before == m_insertions.begin() ? 0 : std::prev(before)->shift);
        std::size_t length = cut.name.size() + 3;
        if (!cut.foreign)
            length = (length + kTabStop - 1) / kTabStop * kTabStop;
        auto at = static_cast<std::uint32_t>(m_text.size());
        m_text += "</";
        m_text.append(cut.name);
        m_text.append(length - cut.name.size() - 3, ' ');
        m_text += '>';
        shift += static_cast<std::uint32_t>(length);
        std::uint32_t lineShift = static_cast<std::uint32_t>(length);
        if (!m_insertions.empty() && m_insertions.back().line == cut.line)
            lineShift += m_insertions.back().lineShift;
        m_insertions.push_back({at, static_cast<std::uint32_t>(length), shift, cut.line, lineShift, closes});
    }
    m_text.append(page.substr(copied));
}

bool DomDepthCap::fitsBelow(std::string_view text, std::uint32_t depth)
{
    return !scanDepth(text, false, depth).overflowed;
}

const DomDepthCap::Insertion* DomDepthCap::lastBefore(std::uint32_t offset) const
{
    auto after = std::partition_point(m_insertions.begin(), m_insertions.end(), [offset](const Insertion& insertion) {
        return insertion.at + insertion.length <= offset;
    });
    return after == m_insertions.begin() ? nullptr : &*std::prev(after);
}

std::uint32_t DomDepthCap::toPageOffset(std::uint32_t offset) const
{
    const Insertion* before = lastBefore(offset);
    return before ? offset - before->shift : offset;
}

GumboSourcePosition DomDepthCap::toPage(GumboSourcePosition position) const
{
    const Insertion* before = lastBefore(position.offset);
    if (!before)
        return position;
    position.offset -= before->shift;
    if (before->line == position.line)
        position.column -= before->lineShift;
    return position;
}

bool DomDepthCap::closedByCap(const GumboElement& element) const
{
    if (m_insertions.empty() || element.original_end_tag.length == 0)
        return false;
    const char* data = element.original_end_tag.data;
    if (data < m_text.data() || data >= m_text.data() + m_text.size())
        return false;
    auto offset = static_cast<std::uint32_t>(data - m_text.data());
    auto found = std::partition_point(m_insertions.begin(), m_insertions.end(),
                                      [offset](const Insertion& insertion) { return insertion.at < offset; });
    return found != m_insertions.end() && found->at == offset;
}

bool DomDepthCap::confirmedBy(const GumboOutput* output) const
{
    if (m_insertions.empty())
        return true;
    if (!output || !output->root)
        return false;
    std::vector<bool> closed(m_insertions.size(), false);
    struct Visit {
        const GumboNode* node;
        std::uint32_t depth;
    };
    std::vector<Visit> stack {{output->root, 1}};
    while (!stack.empty()) {
        Visit visit = stack.back();
        stack.pop_back();
        const GumboElement& element = visit.node->v.element;
        if (closedByCap(element)) {
            auto offset = static_cast<std::uint32_t>(element.original_end_tag.data - m_text.data());
            auto found = std::partition_point(m_insertions.begin(), m_insertions.end(),
                                              [offset](const Insertion& insertion) { return insertion.at < offset; });
            auto index = static_cast<std::size_t>(found - m_insertions.begin());
            // More than one element closed by it, or another element than the one meant. (The
            // parser marks a foreign element closed by its own end tag as closed implicitly.)
            bool implicit = (visit.node->parse_flags & GUMBO_INSERTION_IMPLICIT_END_TAG) != 0
                && element.tag_namespace == GUMBO_NAMESPACE_HTML;
            if (implicit || closed[index] || element.start_pos.offset != found->closes || visit.depth != kMaxDepth)
                return false;
            closed[index] = true;
        }
        for (unsigned i = 0; i < element.children.length; ++i) {
            const auto* child = static_cast<const GumboNode*>(element.children.data[i]);
            if (child->type == GUMBO_NODE_ELEMENT || child->type == GUMBO_NODE_TEMPLATE)
                stack.push_back({child, visit.depth + 1});
        }
    }
    return std::find(closed.begin(), closed.end(), false) == closed.end();
}

} // namespace ostrel
