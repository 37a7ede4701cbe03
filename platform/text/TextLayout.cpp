#include "platform/text/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ostrel::platform {

namespace {

// Decodes one UTF-8 sequence; a broken one counts as one replacement character.
char32_t nextCharacter(const std::string& text, std::size_t& i)
{
    unsigned char lead = static_cast<unsigned char>(text[i++]);
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
    if (extra < 0)
        return 0xFFFD;
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return 0xFFFD;
        c = (c << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    return c;
}

} // namespace

double TextLayout::lineHeight(double fontSize)
{
    return std::ceil(fontSize * 1.2);
}

double TextLayout::advance(char32_t c, double fontSize)
{
    if (c == '\n')
        return 0;
    bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3)
        || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFF60) || c >= 0x1F000;
    return fontSize * (wide ? 1.0 : 0.55);
}

Size TextLayout::measure(const std::string& text, double fontSize, const Size& constraint, int numberOfLines)
{
    double maxWidth = constraint.width > 0 ? constraint.width : 1e9;
    std::vector<double> lines; // width of each laid-out line, trailing blanks not counted

    // Split into paragraphs at line breaks; a final line break ends the last
    // line rather than starting an empty one.
    std::vector<std::vector<char32_t>> paragraphs(1);
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = nextCharacter(text, i);
        if (c == '\n') {
            if (i < text.size())
                paragraphs.emplace_back();
        } else {
            paragraphs.back().push_back(c);
        }
    }
    if (text.empty())
        paragraphs.clear();

    for (const auto& paragraph : paragraphs) {
        double line = 0;  // pen position on the current line
        double inked = 0; // pen position after the line's last non-blank
        std::size_t i = 0;
        while (i < paragraph.size()) {
            if (paragraph[i] == ' ') {
                line += advance(' ', fontSize);
                ++i;
                continue;
            }
            std::size_t end = i;
            double word = 0;
            while (end < paragraph.size() && paragraph[end] != ' ')
                word += advance(paragraph[end++], fontSize);
            if (inked > 0 && line + word > maxWidth) {
                lines.push_back(inked);
                line = inked = 0;
            }
            // A word wider than a whole line breaks where it must.
            for (; i < end; ++i) {
                double w = advance(paragraph[i], fontSize);
                if (line > 0 && line + w > maxWidth) {
                    lines.push_back(inked);
                    line = inked = 0;
                }
                line += w;
                inked = line;
            }
        }
        lines.push_back(inked);
    }

    if (numberOfLines > 0 && lines.size() > static_cast<std::size_t>(numberOfLines))
        lines.resize(static_cast<std::size_t>(numberOfLines));
    double h = lineHeight(fontSize);
    if (constraint.height > 0 && h > 0) {
        // Only whole lines fit. Compared as reals first: an unlimited height (the
        // largest float) has no size_t value.
        double fitting = std::floor(constraint.height / h);
        if (static_cast<double>(lines.size()) > fitting)
            lines.resize(static_cast<std::size_t>(fitting));
    }
    double width = 0;
    for (double w : lines)
        width = std::max(width, std::min(w, maxWidth));
    return {std::ceil(width), h * static_cast<double>(lines.size())};
}

} // namespace ostrel::platform
