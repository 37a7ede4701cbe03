#pragma once

// Colours from hexadecimal text and numbers, the way the SDK writes its palette
// ("#6137E7" accent, "#4958A7" selection, "#4988FD" tab tint).

#include "platform/ui/Color.h"

#include <cstdint>
#include <string>

namespace ostrel::channel {

// "#RRGGBB", "0xRRGGBB" or "RRGGBB", any case, blanks around it ignored. Any other form
// (three or eight digits, too short) is the clear colour. A digit that is not hexadecimal
// reads as 0, so "GG" is a component of 0 and "7G" one of 0x70.
platform::Color colorWithHexString(const std::string& text);
// 0xAARRGGBB or 0xRRGGBB: a top byte of 0 means opaque.
platform::Color fromHexValue(std::uint32_t value);
platform::Color fromHexValue(std::uint32_t value, double alpha);
// 0xRGB.
platform::Color fromShortHexValue(std::uint32_t value, double alpha = 1);

} // namespace ostrel::channel
