#include "runtime/core/Utf8.h"

namespace ostrel {

namespace {

enum class Step { Ok, Invalid, Truncated };

struct Decoded {
    char32_t value;
    int used;
    Step step;
};

// One strict UTF-8 sequence. `available` is the byte count left, or -1 when
// the text ends at a NUL. The allowed range of the second byte rules out
// overlong forms (E0, F0), surrogates (ED) and values above U+10FFFF (F4);
// C0, C1 and F5-FF can only start such forms and are refused outright.
// An invalid sequence consumes only the bytes that were acceptable, so the
// byte that broke it is decoded again on its own.
Decoded decodeOne(const unsigned char* p, std::int64_t available)
{
    unsigned char lead = p[0];
    if (lead < 0x80)
        return {lead, 1, Step::Ok};

    int trailing;
    char32_t value;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        value = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return {kReplacementChar, 1, Step::Invalid};
    }

    for (int i = 1; i <= trailing; ++i) {
        bool atEnd = available < 0 ? p[i] == 0 : i >= available;
        if (atEnd)
            return {kReplacementChar, i, Step::Truncated};
        unsigned char c = p[i];
        if (c < low || c > high)
            return {kReplacementChar, i, Step::Invalid};
        value = value << 6 | (c & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {value, trailing + 1, Step::Ok};
}

// Calls f for each code point of strict UTF-8 input; stops at a cut-off
// sequence at the end, after passing it on as U+FFFD when `cutOffToo`.
template<typename F>
void forEachUtf8CodePoint(const char* bytes, std::int64_t length, F f, bool cutOffToo = false)
{
    auto* p = reinterpret_cast<const unsigned char*>(bytes);
    std::int64_t pos = 0;
    while (length < 0 ? p[pos] != 0 : pos < length) {
        Decoded d = decodeOne(p + pos, length < 0 ? -1 : length - pos);
        if (d.step == Step::Truncated) {
            if (cutOffToo)
                f(kReplacementChar);
            return;
        }
        f(d.value);
        pos += d.used;
    }
}

// UTF-16 units of the code points that forEachUtf8CodePoint passes on, 0-terminated.
std::unique_ptr<std::uint16_t[]> toUtf16(const char* bytes, std::int64_t length, bool cutOffToo, std::size_t* outCount)
{
    if (outCount)
        *outCount = 0;
    if (!bytes)
        return nullptr;
    std::size_t size = 0;
    forEachUtf8CodePoint(
        bytes, length, [&](char32_t c) { size += c >= 0x10000 ? 2 : 1; }, cutOffToo);
    std::unique_ptr<std::uint16_t[]> result(new std::uint16_t[size + 1]);
    std::uint16_t* out = result.get();
    forEachUtf8CodePoint(
        bytes, length,
        [&](char32_t c) {
            if (c >= 0x10000) {
                c -= 0x10000;
                *out++ = static_cast<std::uint16_t>(0xD800 + (c >> 10));
                *out++ = static_cast<std::uint16_t>(0xDC00 + (c & 0x3FF));
            } else {
                *out++ = static_cast<std::uint16_t>(c);
            }
        },
        cutOffToo);
    *out = 0;
    if (outCount)
        *outCount = size;
    return result;
}

// Calls f for each code point of UTF-16 input; unpaired surrogates of either
// kind become U+FFFD rather than vanishing, so no two characters are joined.
template<typename F>
void forEachUtf16CodePoint(const std::uint16_t* units, std::int64_t count, F f)
{
    std::int64_t i = 0;
    while (count < 0 ? units[i] != 0 : i < count) {
        char32_t unit = units[i++];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            bool hasNext = count < 0 || i < count;
            char32_t next = hasNext ? units[i] : 0;
            if (next >= 0xDC00 && next <= 0xDFFF) {
                ++i;
                f(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
            } else {
                f(kReplacementChar);
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            f(kReplacementChar);
        } else {
            f(unit);
        }
    }
}

} // namespace

std::int64_t utf8CodePointCount(const char* bytes, std::int64_t length)
{
    if (!bytes)
        return 0;
    std::int64_t count = 0;
    forEachUtf8CodePoint(bytes, length, [&](char32_t) { ++count; });
    return count;
}

char32_t utf8DecodeChar(const char* bytes, int* used, std::int64_t length)
{
    if (!bytes || length == 0) {
        if (used)
            *used = 0;
        return kReplacementChar;
    }
    Decoded d = decodeOne(reinterpret_cast<const unsigned char*>(bytes), length);
    if (used)
        *used = d.used;
    return d.value;
}

int utf8EncodeChar(char32_t codePoint, char* out)
{
    if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
        codePoint = kReplacementChar;
    int count;
    unsigned char lead;
    if (codePoint < 0x80) {
        count = 1;
        lead = 0;
    } else if (codePoint < 0x800) {
        count = 2;
        lead = 0xC0;
    } else if (codePoint < 0x10000) {
        count = 3;
        lead = 0xE0;
    } else {
        count = 4;
        lead = 0xF0;
    }
    if (out) {
        for (int i = count - 1; i > 0; --i) {
            out[i] = static_cast<char>(0x80 | (codePoint & 0x3F));
            codePoint >>= 6;
        }
        out[0] = static_cast<char>(lead | codePoint);
    }
    return count;
}

std::unique_ptr<char[]> utf16ToUtf8Buffer(const std::uint16_t* units, std::int64_t count, std::size_t* outLength)
{
    if (outLength)
        *outLength = 0;
    if (!units)
        return nullptr;
    // Sized first with the same walk that writes, so the two always agree.
    std::size_t size = 0;
    forEachUtf16CodePoint(units, count, [&](char32_t c) { size += utf8EncodeChar(c); });
    std::unique_ptr<char[]> result(new char[size + 1]);
    char* out = result.get();
    forEachUtf16CodePoint(units, count, [&](char32_t c) { out += utf8EncodeChar(c, out); });
    *out = 0;
    if (outLength)
        *outLength = size;
    return result;
}

std::unique_ptr<std::uint16_t[]> utf8ToUtf16Buffer(const char* bytes, std::int64_t length, std::size_t* outCount)
{
    return toUtf16(bytes, length, false, outCount);
}

std::unique_ptr<std::uint16_t[]> utf8ToUtf16Text(const char* bytes, std::size_t length, std::size_t* outCount)
{
    return toUtf16(bytes, static_cast<std::int64_t>(length), true, outCount);
}

} // namespace ostrel
