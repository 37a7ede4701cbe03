#pragma once

// Stands in for a font of the system family at a point size. Line heights come
// from the text metrics every view of the tree uses, so layouts agree.

#include "platform/text/TextLayout.h"

namespace ostrel::platform {

struct Font {
    double pointSize = 17;

    static Font systemFontOfSize(double size) { return {size}; }
    double lineHeight() const { return TextLayout::lineHeight(pointSize); }

    friend bool operator==(const Font&, const Font&) = default;
};

} // namespace ostrel::platform
