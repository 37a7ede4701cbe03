#pragma once

// Comparison of protocol texts (header names, methods, schemes) without regard
// to ASCII case. Locale-independent on purpose: these texts are ASCII by their
// protocols, and a locale must not change which header a name matches.

#include <cstddef>
#include <string_view>

namespace ostrel::platform {

constexpr char toLowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (toLowerAscii(a[i]) != toLowerAscii(b[i]))
            return false;
    }
    return true;
}

} // namespace ostrel::platform
