#pragma once

// The engine's 64-bit value encoding, read once at start so that numbers,
// booleans and the immediates cross without an engine call. The constants are
// measured, never built in; when the measurement does not agree with the
// public API the conversions fall back to the engine's own functions.

#include <JavaScriptCore/JavaScript.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace ostrel {

// High 32 bits of an integer-encoded number.
extern std::uint32_t jsIntTag;
// Added to a double's bits to encode it.
extern std::uint64_t jsDoubleOffset;
// True while the measured encoding passed its self-check.
extern bool jsFastValues;

// Measures the encoding with `ctx` and checks it against the public API.
// Returns whether the fast path is in use; logs which path was chosen.
bool installValueEncoding(JSContextRef ctx);

// Tests switch to the public-API path (false) and back (true, only when the
// measured encoding passed).
void setFastValuesForTesting(bool fast);

inline std::uint64_t jsValueBits(JSValueRef value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline JSValueRef jsValueFromBits(std::uint64_t bits)
{
    JSValueRef value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

constexpr std::uint64_t kJsNull = 2;
constexpr std::uint64_t kJsFalse = 6;
constexpr std::uint64_t kJsTrue = 7;
constexpr std::uint64_t kJsUndefined = 10;

inline bool jsBitsAreNumber(std::uint64_t bits)
{
    return ((bits >> 32) & jsIntTag) != 0;
}
inline bool jsBitsAreInt(std::uint64_t bits)
{
    return (bits >> 32) == jsIntTag;
}
inline bool jsBitsAreImmediate(std::uint64_t bits)
{
    return bits < 16;
}

inline double jsBitsToDouble(std::uint64_t bits)
{
    if (jsBitsAreInt(bits))
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
    std::uint64_t raw = bits - jsDoubleOffset;
    double d;
    std::memcpy(&d, &raw, sizeof d);
    return d;
}

// Integral doubles within 32 bits (but not -0) take the integer form; NaN is
// written in its one canonical form, since other NaN bit patterns would
// collide with the tags once the offset is added.
inline std::uint64_t jsBitsFromDouble(double d)
{
    if (d >= -2147483648.0 && d <= 2147483647.0) {
        auto i = static_cast<std::int32_t>(d);
        if (static_cast<double>(i) == d && !(i == 0 && std::signbit(d)))
            return (static_cast<std::uint64_t>(jsIntTag) << 32) | static_cast<std::uint32_t>(i);
    }
    if (d != d)
        d = std::numeric_limits<double>::quiet_NaN();
    std::uint64_t raw;
    std::memcpy(&raw, &d, sizeof raw);
    return raw + jsDoubleOffset;
}

} // namespace ostrel
