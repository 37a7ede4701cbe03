#pragma once

// The wall clock as the SDK's order numbers, timestamps and signed page arguments read it:
// seconds since 1970, with their fraction.

#include <chrono>

namespace ostrel::channel {

inline double secondsSince1970()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

} // namespace ostrel::channel
