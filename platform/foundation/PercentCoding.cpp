/*
 * Turns bytes into percent escapes and back. Both decoders walk the text once and leave each '%'
 * to escapedByte; its -1 makes the lenient one copy the '%' and the strict one give up the whole
 * text. All work is on bytes, so a UTF-8 letter may take several escapes, and decoded bytes are
 * not checked to be valid UTF-8.
 */
#include "platform/foundation/PercentCoding.h"

namespace ostrel::platform {

namespace {

// The byte of the escape at text[i] ('%' and two digits), or -1 when it is broken.
int escapedByte(std::string_view text, std::size_t i)
{
    // Both digits must lie inside the text: for "%4" at i = 0, 0 + 2 >= 2 answers -1 before
    // text[2] is read.
    if (i + 2 >= text.size())
        return -1;
    int high = hexDigitValue(text[i + 1]);
    int low = hexDigitValue(text[i + 2]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

} // namespace

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percentEncodeUnreserved(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (char c : text) {
        // Unsigned, so both halves index kHex within 0-15: byte 0xE9 gives 14 and 9, written
        // "%E9". A negative char would shift to a negative index.
        auto byte = static_cast<unsigned char>(c);
        bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
            || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (unreserved) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 15];
        }
    }
    return encoded;
}

std::string percentDecodeLenient(std::string_view text, bool plusIsSpace)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        int byte = text[i] == '%' ? escapedByte(text, i) : -1;
        if (byte >= 0) {
            decoded += static_cast<char>(byte);
            // Steps over the two digits, so decoded output is never decoded again: "%2541" gives
            // "%41", not "A".
            i += 2;
        } else {
            decoded += plusIsSpace && text[i] == '+' ? ' ' : text[i];
        }
    }
    return decoded;
}

std::optional<std::string> percentDecodeStrict(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        int byte = escapedByte(text, i);
        if (byte < 0)
            return std::nullopt;
        decoded += static_cast<char>(byte);
        i += 2;
    }
    return decoded;
}

} // namespace ostrel::platform
