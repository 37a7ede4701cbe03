/*
 * Turns the wall clock into decimal texts: an order number of milliseconds with a random tail, and
 * a timestamp of whole seconds.
 */
#include "sdk/channel/core/state/URLEncode.h"

#include "sdk/channel/core/state/WallClock.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>

namespace ostrel::channel {

std::string URLEncode::getOrderNumber()
{
    double milliseconds = std::round(secondsSince1970() * 1000);
    std::random_device device;
    std::uint32_t random = static_cast<std::uint32_t>(device()) + 1000u;
    char text[64];
    // The tail is not padded, so 7 adds one digit and 4217 adds four.
    std::snprintf(text, sizeof text, "%.f%ld", milliseconds, static_cast<long>(random % 10000));
    return text;
}

std::string URLEncode::getNowTimeTimestamp()
{
    char text[32];
    std::snprintf(text, sizeof text, "%0.f", secondsSince1970());
    return text;
}

} // namespace ostrel::channel
