#pragma once

// Stands in for the system's UUID class where a fresh identifier is made: a random
// (version 4, variant 1) UUID from the kernel's random source.

#include <string>

namespace ostrel::platform {

// "XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX" in upper-case hex, as the system writes one.
std::string randomUuidString();

} // namespace ostrel::platform
