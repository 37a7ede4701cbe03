/*
 * Turns the kernel's machine id into a model name by exact or prefix matches, tried from the top
 * down.
 */
#include "sdk/channel/core/state/DeveicePlatform.h"

#include <sys/utsname.h>

namespace ostrel::channel {

std::string DeveicePlatform::platform()
{
    struct utsname name { };
    // A failed uname gives an empty text, not a name.
    if (uname(&name) != 0)
        return {};
    return platform(name.machine);
}

std::string DeveicePlatform::platform(const std::string& machine)
{
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    auto startsWith = [&](const char* prefix) { return machine.rfind(prefix, 0) == 0; };
    if (startsWith("iPhone3"))
        return "iPhone 4";
    if (machine == "iPhone4,1")
        return "iPhone 4S";
    if (machine == "iPhone5,1" || machine == "iPhone5,2")
        return "iPhone 5";
    if (machine == "iPhone5,3" || machine == "iPhone5,4")
        return "iPhone 5C";
    if (startsWith("iPhone6"))
        return "iPhone 5S";
    if (machine == "iPhone7,1")
        return "iPhone 6 Plus";
    if (machine == "iPhone7,2")
        return "iPhone 6";
    if (machine == "i386" || machine == "x86_64")
        return "Simulator";
    // An id outside the table comes back unchanged, so "iPhone8,1" stays "iPhone8,1".
    return machine;
}

} // namespace ostrel::channel
