/*
 * Works out at start how the engine packs numbers into 64-bit values, and proves the result before
 * the fast path is switched on. installValueEncoding derives the integer tag and the double offset
 * from one encoded zero, then runs the header's inline helpers against the engine's public calls.
 * The helpers read both globals, so these must be set before the check; a failed check clears them
 * and leaves jsFastValues false.
 */
#include "runtime/script/ValueEncoding.h"

#include "runtime/core/Log.h"

#include <cmath>

namespace ostrel {

std::uint32_t jsIntTag = 0;
std::uint64_t jsDoubleOffset = 0;
bool jsFastValues = false;

namespace {

// Kept apart from jsFastValues so that a test can turn the fast path off and on again without a
// new measurement.
bool s_encodingVerified = false;

// Plain == would accept 0.0 for -0.0, two values that are encoded differently.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every check compares our reading or writing of a value with what the
// engine's public functions say about the same value.
bool encodingAgreesWithEngine(JSContextRef ctx)
{
    if (jsIntTag == 0 || jsDoubleOffset == 0)
        return false;
    // These sit on the edges of the integer form: 2147483647 is the last value to take it,
    // 2147483648 must be a double, -1.9 would truncate to -1, and -0.0 has to keep its sign.
    const double samples[] = {
        0.0,           1.0,          -1.0,         3.0,  3.5,   -0.0,    2147483647.0,
        -2147483648.0, 2147483648.0, 4294967297.0, -1.9, 1e300, -1e-300, std::numeric_limits<double>::infinity()};
    for (double d : samples) {
        JSValueRef engine = JSValueMakeNumber(ctx, d);
        std::uint64_t bits = jsValueBits(engine);
        if (!jsBitsAreNumber(bits) || jsBitsFromDouble(d) != bits)
            return false;
        if (!sameBits(jsBitsToDouble(bits), JSValueToNumber(ctx, engine, nullptr)))
            return false;
        JSValueRef ours = jsValueFromBits(jsBitsFromDouble(d));
        if (!JSValueIsNumber(ctx, ours) || !sameBits(JSValueToNumber(ctx, ours, nullptr), d))
            return false;
    }
    JSValueRef nan = JSValueMakeNumber(ctx, std::nan(""));
    if (!jsBitsAreNumber(jsValueBits(nan)) || !std::isnan(jsBitsToDouble(jsValueBits(nan))))
        return false;
    if (!std::isnan(JSValueToNumber(ctx, jsValueFromBits(jsBitsFromDouble(std::nan(""))), nullptr)))
        return false;
    // These four constants are fixed in the header, not measured, so this comparison is what ties
    // them to the engine.
    if (jsValueBits(JSValueMakeUndefined(ctx)) != kJsUndefined || jsValueBits(JSValueMakeNull(ctx)) != kJsNull
        || jsValueBits(JSValueMakeBoolean(ctx, true)) != kJsTrue
        || jsValueBits(JSValueMakeBoolean(ctx, false)) != kJsFalse)
        return false;
    // A cell must read as neither a number nor an immediate.
    JSStringRef text = JSStringCreateWithUTF8CString("x");
    JSValueRef cell = JSValueMakeString(ctx, text);
    JSStringRelease(text);
    std::uint64_t cellBits = jsValueBits(cell);
    return !jsBitsAreNumber(cellBits) && !jsBitsAreImmediate(cellBits);
}

void reportPath(bool fast)
{
    if (fast)
        nativeLog(LogLevel::Info, "script values: fast encoding (int tag 0x%08x, double offset 0x%016llx)", jsIntTag,
                  static_cast<unsigned long long>(jsDoubleOffset));
    else
        nativeLog(LogLevel::Warning, "script values: encoding check failed, using the engine's public calls");
}

} // namespace

bool installValueEncoding(JSContextRef ctx)
{
    std::uint64_t zero = jsValueBits(JSValueMakeNumber(ctx, 0));
    jsIntTag = static_cast<std::uint32_t>(zero >> 32);
    // For a tag that is a run of ones from the top bit, this isolates the lowest one:
    // 0xfffe000000000000 ^ 0xfffc000000000000 gives 0x0002000000000000.
    jsDoubleOffset = zero ^ (zero << 1);
    s_encodingVerified = encodingAgreesWithEngine(ctx);
    if (!s_encodingVerified) {
        // Keeps the inline readers from ever taking a cell for a number.
        jsIntTag = 0;
        jsDoubleOffset = 0;
    }
    jsFastValues = s_encodingVerified;
    reportPath(jsFastValues);
    return jsFastValues;
}

void setFastValuesForTesting(bool fast)
{
    jsFastValues = fast && s_encodingVerified;
}

} // namespace ostrel
