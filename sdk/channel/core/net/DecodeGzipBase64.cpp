/*
 * Converts between JSON values and the operator API's packed bodies. codingJSON goes from JSON
 * through Base64 lines and shifted decimal numbers to gzip; decodingJSON walks the same steps
 * backwards, and kvd_decodingJSON handles replies that are only gzipped JSON. Both directions
 * index the key alphabet by position modulo 64, so they agree only while they count the same
 * characters and hold the same alphabet. Decoding answers nil for a failure at any step, and the
 * inflation cap of the settings bounds its memory.
 */
#include "sdk/channel/core/net/DecodeGzipBase64.h"

#include "platform/foundation/Utf16.h"
#include "sdk/channel/core/net/CVGzipUtility.h"
#include "sdk/channel/core/state/ChannelLog.h"
#include "sdk/channel/core/state/ChannelSettings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>

namespace ostrel::channel {

namespace {

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// RFC 4648 Base64 with a CR LF after every 64 characters but the last line's.
std::string base64Lines(const std::string& bytes)
{
    std::string plain;
    plain.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to an unsigned byte comes first, because a negative char would set the upper
        // bits and spoil the other characters of the group.
        std::uint32_t chunk = static_cast<std::uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            chunk |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            chunk |= static_cast<std::uint8_t>(bytes[i + 2]);
        plain += kBase64[(chunk >> 18) & 63];
        plain += kBase64[(chunk >> 12) & 63];
        plain += i + 1 < bytes.size() ? kBase64[(chunk >> 6) & 63] : '=';
        plain += i + 2 < bytes.size() ? kBase64[chunk & 63] : '=';
    }
    std::string lines;
    lines.reserve(plain.size() + plain.size() / 32);
    for (std::size_t i = 0; i < plain.size(); i += 64) {
        if (i > 0)
            lines += "\r\n";
        lines.append(plain, i, 64);
    }
    return lines;
}

// Strict: only the 64 characters, length a multiple of 4, "=" only as the last one or two.
std::optional<std::string> base64Decode(const std::u16string& text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::array<int, 128> values;
    values.fill(-1);
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(kBase64[i])] = i;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        int quad[4];
        int padding = 0;
        for (int j = 0; j < 4; ++j) {
            char16_t c = text[i + j];
            bool last = i + 4 == text.size();
            if (c == u'=' && last && j >= 2) {
                quad[j] = 0;
                ++padding;
                continue;
            }
            // Once a "=" was seen, only "=" may follow in the group. The range check has to stand
            // before the table lookup, which has 128 entries.
            if (padding > 0 || c >= 128 || values[c] < 0)
                return std::nullopt;
            quad[j] = values[c];
        }
        std::uint32_t chunk = (quad[0] << 18) | (quad[1] << 12) | (quad[2] << 6) | quad[3];
        bytes += static_cast<char>((chunk >> 16) & 0xFF);
        // Each "=" removes one byte: "TQ==" has two and gives the single byte "M".
        if (padding < 2)
            bytes += static_cast<char>((chunk >> 8) & 0xFF);
        if (padding < 1)
            bytes += static_cast<char>(chunk & 0xFF);
    }
    return bytes;
}

// Only whether the conversion succeeds counts; the converted text is dropped.
bool isUtf8(const std::string& bytes)
{
    return platform::utf16Of(bytes).has_value();
}

// A piece as a 32-bit integer, as a text's intValue reads it: leading white
// space, a sign and digits, saturated, 0 without any.
std::int32_t pieceValue(const char16_t* begin, const char16_t* end)
{
    while (begin < end && (*begin == u' ' || *begin == u'\t' || *begin == u'\n' || *begin == u'\r'))
        ++begin;
    bool negative = false;
    if (begin < end && (*begin == u'+' || *begin == u'-'))
        negative = *begin++ == u'-';
    std::int64_t value = 0;
    for (; begin < end && *begin >= u'0' && *begin <= u'9'; ++begin) {
        value = value * 10 + (*begin - u'0');
        // Clamping on each digit keeps the next multiplication far inside 64 bits, however long
        // the piece is. The bound is one above INT32_MAX so that INT32_MIN can still be reached
        // with a minus sign.
        if (value > std::int64_t {INT32_MAX} + 1)
            value = std::int64_t {INT32_MAX} + 1;
    }
    if (negative)
        return static_cast<std::int32_t>(-value < INT32_MIN ? INT32_MIN : -value);
    return static_cast<std::int32_t>(value > INT32_MAX ? INT32_MAX : value);
}

void logJsonError(const std::string& description)
{
    channelLog("JSON序列化失败----" + description);
}

// Missing text and unreadable JSON both end as nil, and each leaves a log line.
Value parseJson(const std::optional<std::string>& text)
{
    std::string error;
    if (!text) {
        logJsonError("no data");
        return Value();
    }
    auto value = Value::fromJson(*text, &error);
    if (!value) {
        logJsonError(error);
        return Value();
    }
    return *value;
}

} // namespace

std::vector<std::u16string> DecodeGzipBase64::getArray(const ChannelSettings& settings)
{
    const std::u16string& alphabet = settings.alphabet;
    std::vector<std::u16string> entries;
    for (char16_t unit : alphabet)
        entries.emplace_back(1, unit);
    return entries;
}

// Text that can't be converted gives no entries. A character outside the basic plane is two code
// units and so takes two entries.
std::vector<std::u16string> DecodeGzipBase64::getArrayFromStr(const std::string& text)
{
    std::vector<std::u16string> entries;
    for (char16_t unit : platform::utf16Of(text).value_or(u""))
        entries.emplace_back(1, unit);
    return entries;
}

std::optional<DecodeGzipBase64::Bytes> DecodeGzipBase64::codingJSON(const ChannelSettings& settings,
                                                                    const Value& parameters)
{
    auto json = parameters.toJson();
    if (!json) {
        logJsonError("the parameters cannot be written as JSON");
        return std::nullopt;
    }
    std::string base64 = base64Lines(*json);
    const std::u16string& alphabet = settings.alphabet;
    // The loop below indexes entries 0 to 63, so any other size has to stop here.
    if (alphabet.size() != 64) {
        channelLog("DecodeGzipBase64: the key alphabet needs 64 entries");
        return std::nullopt;
    }
    std::string framed = "x";
    framed.reserve(base64.size() * 4 + 2);
    char number[16];
    // An empty dictionary is "{}", in Base64 "e30=". With an alphabet starting "abcd" the sums are
    // 101+97, 51+98, 48+99 and 61+100, so the framed text is "x198_149_147_161y". Line breaks use
    // up positions too: the CR after the first 64 characters takes entry 0, the LF entry 1, and
    // the second line begins at entry 2.
    for (std::size_t i = 0; i < base64.size(); ++i) {
        if (i > 0)
            framed += '_';
        int sum = static_cast<unsigned char>(base64[i]) + alphabet[i % 64];
        // The largest possible sum, 255 + 65535, has five digits, so the conversion can't run out
        // of room.
        framed.append(number, std::to_chars(number, number + sizeof number, sum).ptr);
    }
    framed += 'y';
    return CVGzipUtility::gzipData(Bytes(framed.begin(), framed.end()));
}

Value DecodeGzipBase64::decodingJSON(const ChannelSettings& settings, const std::optional<Bytes>& body)
{
    auto inflated = CVGzipUtility::uncompressZippedData(body, settings.maxInflatedReply);
    // An empty body comes back from the inflater as empty, not as none, so both are tested.
    if (!inflated || inflated->empty())
        return Value();
    auto text = platform::utf16Of(std::string(inflated->begin(), inflated->end()));
    // Shorter than the two frame characters: nothing inside to read.
    if (!text || text->size() < 2)
        return Value();
    const std::u16string& alphabet = settings.alphabet;
    if (alphabet.size() != 64)
        return Value();
    // Between the two frame characters, the pieces between "_".
    const char16_t* cursor = text->data() + 1;
    const char16_t* end = text->data() + text->size() - 1;
    std::u16string base64;
    base64.reserve(text->size() / 3);
    for (std::size_t index = 0;; ++index) {
        const char16_t* pieceEnd = std::find(cursor, end, u'_');
        // Undoes the shift, so 198 at position 0 with entry "a" (97) gives 101, the letter "e".
        // The subtraction is unsigned and wraps for a piece that is too small: an empty piece
        // counts as 0 and gives 0xFF9F, which the Base64 reader then rejects.
        auto unit = static_cast<std::uint32_t>(pieceValue(cursor, pieceEnd)) - alphabet[index % 64];
        base64 += static_cast<char16_t>(unit & 0xFFFF);
        // The last piece ends at the closing frame character. The test stands after the append so
        // that this piece is kept, even when it is empty.
        if (pieceEnd == end)
            break;
        cursor = pieceEnd + 1;
    }
    auto decoded = base64Decode(base64);
    // Passing none makes the failure appear in the log as "no data" and gives nil.
    if (!decoded || !isUtf8(*decoded))
        return parseJson(std::nullopt);
    return parseJson(*decoded);
}

// Unlike decodingJSON, this has no test for an empty body, which therefore reaches the JSON reader
// as empty text.
Value DecodeGzipBase64::kvd_decodingJSON(const ChannelSettings& settings, const std::optional<Bytes>& body)
{
    auto inflated = CVGzipUtility::uncompressZippedData(body, settings.maxInflatedReply);
    if (!inflated)
        return Value();
    return parseJson(std::string(inflated->begin(), inflated->end()));
}

} // namespace ostrel::channel
