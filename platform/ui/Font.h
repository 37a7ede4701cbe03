#pragma once

// Stands in for a font at a point size: the system family, or a family the
// text layer (platform/text) knows by name. Line heights come from the text
// metrics every view of the tree uses, so layouts agree.

#include "platform/text/TextLayout.h"

#include <string>

namespace ostrel::platform {

struct Font {
    double pointSize = 17;
    // Empty for the system font.
    std::string fontName;

    static Font systemFontOfSize(double size) { return {size, {}}; }
    // A family or PostScript name the text layer's fonts answer to; a name they do not know
    // (a phone's "PingFangSC-Medium") falls back to the system font of that size.
    static Font fontWithName(const std::string& name, double size);
    double lineHeight() const { return TextLayout::lineHeight(pointSize); }

    friend bool operator==(const Font&, const Font&) = default;
};

} // namespace ostrel::platform
