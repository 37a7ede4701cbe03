/*
 * Answers yes/no questions about typed texts and produces encoded texts, clock texts and facts
 * about the device and bundle. The tests that must see whole characters go through codeUnits,
 * which turns UTF-8 into UTF-16 units, while isMobileNumber works on bytes. Both date methods end
 * in dayText. Nothing is kept between calls, so they may come in any order.
 */
#include "sdk/account/values/CharacterTools.h"

#include "platform/app/Bundle.h"
#include "platform/device/Device.h"
#include "platform/foundation/PercentCoding.h"
#include "runtime/core/Utf8.h"

#include <nettle/base64.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

namespace ostrel {

namespace {

// A null buffer from the conversion becomes an empty vector, which isTextViewString and isAllNum
// answer with true and IsChinese with false.
std::vector<std::uint16_t> codeUnits(std::string_view text)
{
    std::size_t count = 0;
    auto units = utf8ToUtf16Buffer(text.data(), static_cast<std::int64_t>(text.size()), &count);
    if (!units)
        return {};
    return std::vector<std::uint16_t>(units.get(), units.get() + count);
}

bool isAsciiDigit(std::uint16_t unit)
{
    return unit >= '0' && unit <= '9';
}

std::string dayText(std::time_t when)
{
    // localtime_r fills the caller's own struct; plain localtime shares one buffer between
    // threads.
    std::tm local {};
    localtime_r(&when, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// Identifier, model name; compared in this order, each as an exact text.
constexpr std::pair<const char*, const char*> kModelNames[] = {
    {"iPhone1,1", "iPhone 1G"},      {"iPhone1,2", "iPhone 3G"},        {"iPhone2,1", "iPhone 3GS"},
    {"iPhone3,1", "iPhone 4"},       {"iPhone3,2", "Verizon iPhone 4"}, {"iPhone4,1", "iPhone 4S"},
    {"iPhone5,1", "iPhone 5"},       {"iPhone5,2", "iPhone 5"},         {"iPhone5,3", "iPhone 5C"},
    {"iPhone5,4", "iPhone 5C"},      {"iPhone6,1", "iPhone 5S"},        {"iPhone6,2", "iPhone 5S"},
    {"iPhone7,1", "iPhone 6 Plus"},  {"iPhone7,2", "iPhone 6"},         {"iPhone8,1", "iPhone 6s"},
    {"iPhone8,2", "iPhone 6s Plus"}, {"iPhone9,1", "iPhone7"},          {"iPhone9,2", "iPhone7Plus"},
};

} // namespace

std::string CharacterTools::encodeBase64(std::string_view text)
{
    // The macro gives the exact padded length without a terminating NUL: 3 bytes make 4
    // characters, 4 bytes make 8. The raw encoder then fills the string completely.
    std::string out(BASE64_ENCODE_RAW_LENGTH(text.size()), '\0');
    base64_encode_raw(reinterpret_cast<char*>(out.data()), text.size(), reinterpret_cast<const uint8_t*>(text.data()));
    return out;
}

bool CharacterTools::isTextViewString(std::string_view text)
{
    for (std::uint16_t c : codeUnits(text)) {
        // Surrogates lie in the gap between the two ranges, so a character outside the basic plane
        // fails: U+1F600 arrives as D83D DE00 and the first half already ends the test.
        bool allowed = c == 0 || c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
            || (c >= 0xE000 && c <= 0xFFFD);
        if (!allowed)
            return false;
    }
    return true;
}

bool CharacterTools::IsChinese(std::string_view text)
{
    for (std::uint16_t c : codeUnits(text)) {
        if (c > 0x4E00 && c < 0x9FFF)
            return true;
    }
    return false;
}

std::string CharacterTools::getCurrentTime()
{
    // A double holding about 1.7e9 seconds resolves roughly a quarter of a microsecond, so the
    // last printed decimals are rounding rather than time.
    double seconds = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", seconds * 1000);
    return text;
}

std::string CharacterTools::identifierStr()
{
    std::string identifier = platform::Device::identifierForVendor();
    // The lambda takes unsigned char because toupper is undefined for negative values other than
    // EOF.
    std::transform(identifier.begin(), identifier.end(), identifier.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return identifier;
}

std::string CharacterTools::urlEncode(std::string_view text)
{
    return platform::percentEncodeUnreserved(text);
}

std::string CharacterTools::URLDecodedString(std::string_view text)
{
    return platform::percentDecodeLenient(text);
}

bool CharacterTools::isMobileNumber(std::string_view text)
{
    // Bytes suffice here: a multi-byte character can never pass the digit tests. "13812345678"
    // passes; "12812345678" fails on its second digit.
    if (text.size() != 11 || text[0] != '1')
        return false;
    if (std::string_view("34578").find(text[1]) == std::string_view::npos)
        return false;
    return std::all_of(text.begin() + 2, text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool CharacterTools::isAllNum(std::string_view text)
{
    for (std::uint16_t c : codeUnits(text)) {
        // The first non-digit decides and the rest is not looked at: "12.5" is true at the ".",
        // "12a" is false. A text of digits alone, or an empty one, reaches the end and is true.
        if (!isAsciiDigit(c))
            return c == '.';
    }
    return true;
}

std::string CharacterTools::getCurrentDay()
{
    return dayText(std::time(nullptr));
}

std::string CharacterTools::getBeforeOrAfterDay(std::int64_t days)
{
    // Negative counts go back: -1 is 86400 seconds ago.
    return dayText(static_cast<std::time_t>(std::time(nullptr) + days * 86400));
}

std::string CharacterTools::deviceVersion()
{
    std::string model = platform::Device::machineModel();
    for (const auto& [identifier, name] : kModelNames) {
        if (model == identifier)
            return name;
    }
    // An identifier outside the table, such as "iPhone10,1", comes back as it is.
    return model;
}

void CharacterTools::interfaceOrientation(std::int64_t)
{
}

std::optional<std::string> CharacterTools::getTxtContent()
{
    std::string path = platform::Bundle::main().pathForResource("sdkInfo", "txt");
    if (path.empty())
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only line feeds go; carriage returns stay. An empty file gives an empty text, not none.
    std::erase(text, '\n');
    return text;
}

} // namespace ostrel
