#pragma once

// Measures text as the system font would lay it out, without a font: every
// character of the Latin and nearby scripts advances a fixed share of the font
// size and CJK characters a full em, lines are 1.2 em high, and lines wrap at
// spaces (inside a word when it alone is too wide). Enough to place labels
// and panels the same way on every machine.

#include "platform/ui/Geometry.h"

#include <string>

namespace ostrel::platform {

class TextLayout {
public:
    // constraint: the widest and tallest the text may be; numberOfLines 0 means any.
    static Size measure(const std::string& text, double fontSize, const Size& constraint, int numberOfLines = 0);
    static double lineHeight(double fontSize);
    static double advance(char32_t character, double fontSize);
};

} // namespace ostrel::platform
