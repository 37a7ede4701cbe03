/*
 * Draws sixteen random bytes, overwrites the version and variant bits, and prints the result as
 * grouped upper-case hex.
 */
#include "platform/foundation/Uuid.h"

#include <cstdio>
#include <random>

namespace ostrel::platform {

std::string randomUuidString()
{
    std::random_device device;
    unsigned char bytes[16];
    for (auto& b : bytes)
        b = static_cast<unsigned char>(device());
    // The low four bits stay random: 0xAB becomes 0x4B.
    bytes[6] = (bytes[6] & 0x0F) | 0x40; // version 4: random
    bytes[8] = (bytes[8] & 0x3F) | 0x80; // variant 1
    // 32 digits, 4 hyphens and the terminating NUL.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

} // namespace ostrel::platform
