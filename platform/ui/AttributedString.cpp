/*
 * Keeps text together with colour, font and link ranges and adjusts them as the text changes. Each
 * setter clips its range first, so the ranges it stores are non-empty and end within the text.
 * Colour runs are cut up so that at most one covers a byte, while fonts and links may overlap and
 * are searched from the newest back. append shifts the other text's ranges, and deleteCharacters
 * shrinks, moves or drops them.
 */
#include "platform/ui/AttributedString.h"

#include <algorithm>
#include <type_traits>

namespace ostrel::platform {

AttributedString::AttributedString(std::string text)
    : m_text(std::move(text))
{
}

AttributedString::AttributedString(std::string text, const Color& color)
    : m_text(std::move(text))
{
    // Empty text gets no run, so it compares equal to an empty string made without a colour.
    if (!m_text.empty())
        m_runs.push_back({0, m_text.size(), color});
}

std::optional<Color> AttributedString::colorAt(std::size_t index) const
{
    for (const Run& run : m_runs) {
        if (index >= run.location && index < run.location + run.length)
            return run.color;
    }
    return std::nullopt;
}

void AttributedString::setFontSize(std::size_t location, std::size_t length, double pointSize)
{
    location = std::min(location, m_text.size());
    // Needs the clipped location, or the subtraction could wrap. With 10 bytes of text, location 8
    // and length 5 give length 2, and location 12 gives 0.
    length = std::min(length, m_text.size() - location);
    if (length > 0)
        m_fontRuns.push_back({location, length, pointSize});
}

std::optional<double> AttributedString::fontSizeAt(std::size_t index) const
{
    for (auto run = m_fontRuns.rbegin(); run != m_fontRuns.rend(); ++run) {
        if (index >= run->location && index < run->location + run->length)
            return run->pointSize;
    }
    return std::nullopt;
}

void AttributedString::append(const AttributedString& other)
{
    // Read before the text grows: appending a run {0, 2} to 3 bytes stores {3, 2}. Shifted runs
    // start at or after the old end, so the colour runs stay sorted.
    std::size_t base = m_text.size();
    m_text += other.m_text;
    for (const FontRun& run : other.m_fontRuns)
        m_fontRuns.push_back({base + run.location, run.length, run.pointSize});
    for (const Run& run : other.m_runs)
        m_runs.push_back({base + run.location, run.length, run.color});
    for (const Link& link : other.m_links)
        m_links.push_back({base + link.location, link.length, link.url});
}

void AttributedString::setColor(std::size_t location, std::size_t length, const Color& color)
{
    location = std::min(location, m_text.size());
    length = std::min(length, m_text.size() - location);
    if (length == 0)
        return;
    // For an old run {0, 10} and a new colour at location 3, length 4, end is 7: the old run
    // leaves {0, 3} and {7, 3} around the new {3, 4}.
    std::size_t end = location + length;
    std::vector<Run> runs;
    for (const Run& run : m_runs) {
        std::size_t runEnd = run.location + run.length;
        if (runEnd <= location || run.location >= end) {
            runs.push_back(run);
            continue;
        }
        // Keep the parts of an overlapped run that stick out on either side.
        if (run.location < location)
            runs.push_back({run.location, location - run.location, run.color});
        if (runEnd > end)
            runs.push_back({end, runEnd - end, run.color});
    }
    runs.push_back({location, length, color});
    // Pieces to the right of the new run were added before it, so the order needs restoring.
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.location < b.location; });
    m_runs = std::move(runs);
}

void AttributedString::deleteCharacters(std::size_t location, std::size_t length)
{
    location = std::min(location, m_text.size());
    length = std::min(length, m_text.size() - location);
    if (length == 0)
        return;
    m_text.erase(location, length);
    std::size_t end = location + length;
    // Where a position before the deletion lands after it.
    auto moved = [&](std::size_t p) { return p <= location ? p : (p >= end ? p - length : location); };
    // Colours, links and fonts alike: a range moves with its text and goes when all of it
    // is gone.
    auto follow = [&](auto& ranges) {
        std::remove_reference_t<decltype(ranges)> kept;
        for (auto range : ranges) {
            // Deleting 4 bytes at 3 makes end 7. A range {5, 4} becomes {3, 2}, while {4, 2} maps
            // to 3 on both sides and is dropped.
            std::size_t start = moved(range.location);
            std::size_t stop = moved(range.location + range.length);
            if (stop > start) {
                range.location = start;
                range.length = stop - start;
                kept.push_back(std::move(range));
            }
        }
        // Survivors keep their order, on which the sorted colours and the newest-first lookups
        // rely.
        ranges = std::move(kept);
    };
    follow(m_runs);
    follow(m_links);
    follow(m_fontRuns);
}

void AttributedString::addLink(std::size_t location, std::size_t length, const std::string& url)
{
    location = std::min(location, m_text.size());
    length = std::min(length, m_text.size() - location);
    if (length == 0)
        return;
    m_links.push_back({location, length, url});
}

std::optional<std::string> AttributedString::linkAt(std::size_t index) const
{
    for (auto it = m_links.rbegin(); it != m_links.rend(); ++it) {
        if (index >= it->location && index < it->location + it->length)
            return it->url;
    }
    return std::nullopt;
}

} // namespace ostrel::platform
