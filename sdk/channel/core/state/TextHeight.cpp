/*
 * Measures how tall a text stands when wrapped to a width, replacing missing or out-of-range
 * arguments before the layout call.
 */
#include "sdk/channel/core/state/URLEncode.h"

#include "platform/text/TextLayout.h"

#include <cmath>
#include <limits>

namespace ostrel::channel {

double URLEncode::getHeightWithText(const std::optional<std::string>& text, double width, double fontSize)
{
    std::string measured = text && !text->empty() ? *text : std::string("无");
    if (width < 0)
        width = 0;
    if (fontSize <= 0)
        fontSize = 13;
    platform::Size size = platform::TextLayout::measure(measured, fontSize,
                                                        {width, double(std::numeric_limits<float>::max())});
    // Narrowing to float first drops tiny excesses: 20.0000000001 gives 20, not 21.
    return std::ceil(static_cast<float>(size.height));
}

} // namespace ostrel::channel
