#pragma once

// The account SDK's text helpers: tests of typed texts, Base64, percent
// escaping, clock and date texts and the device's identity. Texts are UTF-8;
// the tests look at UTF-16 code units, as the phone's strings do, so a
// character outside the basic plane counts as its two surrogate halves.
// Stateless; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

class CharacterTools {
public:
    // Base64 of the UTF-8 bytes: RFC 4648 standard alphabet, "=" fill, no line breaks.
    static std::string encodeBase64(std::string_view text);
    // Every code unit is U+0000, tab, line feed, carriage return, U+0020-U+D7FF or
    // U+E000-U+FFFD; the empty text passes.
    static bool isTextViewString(std::string_view text);
    // Some code unit lies strictly between U+4E00 and U+9FFF.
    static bool IsChinese(std::string_view text);
    // Milliseconds since 1970 with six decimals ("1700000000000.000000").
    static std::string getCurrentTime();
    // The identifier for the vendor as upper-case UUID text: the same for every start in
    // one container.
    static std::string identifierStr();
    // Percent-escaped UTF-8, everything but letters, digits and "-._~" escaped.
    static std::string urlEncode(std::string_view text);
    // Every valid percent escape replaced by its byte.
    static std::string URLDecodedString(std::string_view text);
    // "1", one of 3, 4, 5, 7, 8, then nine digits.
    static bool isMobileNumber(std::string_view text);
    // Digits up to the first other code unit; then whether that unit is ".".
    static bool isAllNum(std::string_view text);
    // Today as "yyyy-MM-dd" in the local time zone.
    static std::string getCurrentDay();
    // The date `days` x 86400 seconds from now, "yyyy-MM-dd" in the local time zone.
    static std::string getBeforeOrAfterDay(std::int64_t days);
    // The hardware model identifier mapped to a model name; others unchanged.
    static std::string deviceVersion();
    // The phone turns its interface through a private call here; nothing turns a headless one.
    static void interfaceOrientation(std::int64_t orientation);
    // The bundle file "sdkInfo.txt" as UTF-8 without its line feeds; none when missing.
    static std::optional<std::string> getTxtContent();
};

} // namespace ostrel
