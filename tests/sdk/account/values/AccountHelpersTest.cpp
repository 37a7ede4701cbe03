/*
 * Checks the account SDK's text, encoding, date, device and bundle helpers against fixed
 * expectations, mostly as tables of input and result. The text and digest cases call static
 * functions and need no setup. The device cases override process-wide values through Device and
 * reset them afterwards, so that later tests see the real ones. The bundle cases run on the
 * account fixture and first put the files they look up into its bundle directory.
 */
#include "platform/device/Device.h"
#include "platform/ui/Image.h"
#include "sdk/account/values/CharacterTools.h"
#include "sdk/account/values/SecurityTools.h"
#include "sdk/account/values/Tools.h"
#include "tests/sdk/account/AccountFixture.h"
#include "tests/support/TempContainer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ctime>
#include <regex>

namespace ostrel::test {
namespace {

TEST(CharacterToolsTest, TextTestsLookAtUtf16CodeUnits)
{
    struct Case {
        const char* text;
        bool textView;
        bool chinese;
    };
    // The texts are UTF-8 bytes, judged after conversion to UTF-16. E4 B8 80 carries the bits 4,
    // 38 and 00 (hex), which join to 4E00, the excluded lower end of the Chinese range. The empty
    // text passes the first test because it holds no unit to reject, and fails the second because
    // it holds no Chinese one.
    const Case cases[] = {
        {"", true, false},
        {"a\tb\nc\r", true, false},
        {"\x01", false, false},
        {"12 ab", true, false},
        {"\xF0\x9F\x98\x80", false, false}, // an emoji: two surrogate units
        {"\xE4\xB8\x80", true, false},      // U+4E00: the range leaves its ends out
        {"\xE4\xB8\x81", true, true},       // U+4E01
        {"\xE9\xBF\xBF", true, false},      // U+9FFF
        {"\xEF\xBF\xBE", false, false},     // U+FFFE
        {"x\xEF\xBF\xBD", true, false},     // U+FFFD
        {"\xE5\xBC\xA0\xE4\xB8\x89", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CharacterTools::isTextViewString(c.text), c.textView) << c.text;
        EXPECT_EQ(CharacterTools::IsChinese(c.text), c.chinese) << c.text;
    }
}

TEST(CharacterToolsTest, NumbersAndMobileNumbers)
{
    // The accepted prefixes are 13, 14, 15, 17 and 18, with eleven digits in total. The whole text
    // must match, so a twelfth digit or a +86 prefix below makes it fail.
    for (const char* yes : {"13812345678", "14012345678", "15012345678", "17012345678", "18012345678"})
        EXPECT_TRUE(CharacterTools::isMobileNumber(yes)) << yes;
    for (const char* no :
         {"138123456789", "16012345678", "19012345678", "+8613812345678", "1381234567a", "", "23812345678"})
        EXPECT_FALSE(CharacterTools::isMobileNumber(no)) << no;

    struct Case {
        const char* text;
        bool allNum;
    };
    // Dots count as numeric and the empty text passes, so a true result doesn't promise a number
    // that can be parsed.
    for (const Case& c : {Case {"", true}, Case {"123", true}, Case {"12.x", true}, Case {".", true},
                          Case {"12a3", false}, Case {"a", false}, Case {"1 2", false}})
        EXPECT_EQ(CharacterTools::isAllNum(c.text), c.allNum) << c.text;
}

TEST(CharacterToolsTest, EncodingsAndDigests)
{
    EXPECT_EQ(CharacterTools::encodeBase64(""), "");
    EXPECT_EQ(CharacterTools::encodeBase64("f"), "Zg==");
    EXPECT_EQ(CharacterTools::encodeBase64("foobar"), "Zm9vYmFy");
    EXPECT_EQ(CharacterTools::encodeBase64("张三"), "5byg5LiJ");
    // This output contains both "/" and "+", which pins the standard Base64 alphabet rather than
    // the URL variant.
    EXPECT_EQ(SecurityTools::encodeBase64("tok>~?>>>"), "dG9rPn4/Pj4+");
    EXPECT_EQ(SecurityTools::encodeMD5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(SecurityTools::encodeMD5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // The explicit length 7 keeps the embedded NUL in the string; without it the constructor would
    // stop at "abc" and the case would prove nothing.
    EXPECT_EQ(SecurityTools::encodeMD5(std::string("abc\0def", 7)), "900150983cd24fb0d6963f7d28e17f72")
        << "up to the first NUL";

    EXPECT_EQ(CharacterTools::urlEncode("a b/c?d=e&f+g~h_i.j-k"), "a%20b%2Fc%3Fd%3De%26f%2Bg~h_i.j-k");
    EXPECT_EQ(CharacterTools::urlEncode("张"), "%E5%BC%A0");
    // Decoding leaves the malformed "%zz" as it is and doesn't turn "+" into a space.
    EXPECT_EQ(CharacterTools::URLDecodedString("a%20b%2Fc%E5%BC%A0%zz+"), "a b/c张%zz+");
}

TEST(CharacterToolsTest, ClockAndDateTexts)
{
    std::string now = CharacterTools::getCurrentTime();
    EXPECT_TRUE(std::regex_match(now, std::regex(R"(\d{13}\.\d{6})"))) << now;

    char expected[16];
    std::time_t t = std::time(nullptr);
    std::tm local {};
    localtime_r(&t, &local);
    std::strftime(expected, sizeof expected, "%Y-%m-%d", &local);
    EXPECT_EQ(CharacterTools::getCurrentDay(), expected);
    EXPECT_EQ(CharacterTools::getBeforeOrAfterDay(0), expected);
    // Three days back is 259200 seconds earlier, converted to a local date afterwards.
    std::time_t back = t - 3 * 86400;
    localtime_r(&back, &local);
    std::strftime(expected, sizeof expected, "%Y-%m-%d", &local);
    EXPECT_EQ(CharacterTools::getBeforeOrAfterDay(-3), expected);
}

TEST(CharacterToolsTest, DeviceIdentity)
{
    TempContainer container;
    platform::Device::setMachineModelForTesting("iPhone5,4");
    EXPECT_EQ(CharacterTools::deviceVersion(), "iPhone 5C");
    platform::Device::setMachineModelForTesting("iPhone9,2");
    EXPECT_EQ(CharacterTools::deviceVersion(), "iPhone7Plus");
    platform::Device::setMachineModelForTesting("x86_64");
    EXPECT_EQ(CharacterTools::deviceVersion(), "x86_64");
    platform::Device::resetForTesting();

    std::string id = CharacterTools::identifierStr();
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"))) << id;
    EXPECT_EQ(CharacterTools::identifierStr(), id);
    // The vendor identifier is set in lower case to show that the result is upper-cased.
    platform::Device::setIdentifierForVendorForTesting("0a1b2c3d-0000-4000-8000-00000000abcd");
    EXPECT_EQ(CharacterTools::identifierStr(), "0A1B2C3D-0000-4000-8000-00000000ABCD");
    platform::Device::resetForTesting();
}

class ToolsTest : public AccountFixture { };

TEST_F(ToolsTest, BundleImagesAndTextByExactName)
{
    std::filesystem::create_directories(m_bundle + "/VIZERIVUR.bundle");
    std::filesystem::copy_file(sourceDirectory() + "/resources/bundle/VIZERIVUR.bundle/bg_help@2x",
                               m_bundle + "/VIZERIVUR.bundle/bg_help@2x");
    auto image = Tools::imagesNamedFromCustomBundle("bg_help@2x", "VIZERIVUR");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size().width, 64);
    EXPECT_FALSE(Tools::imagesNamedFromCustomBundle("bg_help", "VIZERIVUR")) << "no suffix is added";
    EXPECT_FALSE(Tools::imagesNamedFromCustomBundle("bg_help@2x", "Other"));
    // Inside the bundle this path would lead back to the image that exists, so the empty result
    // comes from the name and not from a missing file.
    EXPECT_FALSE(Tools::imagesNamedFromCustomBundle("../VIZERIVUR.bundle/bg_help@2x", "VIZERIVUR"));
    EXPECT_FALSE(Tools::imagesNamedFromCustomBundle("bg_help@2x", "../x/VIZERIVUR"));
    EXPECT_FALSE(Tools::imagesNamedFromCustomBundle("", "VIZERIVUR"));

    EXPECT_FALSE(CharacterTools::getTxtContent());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // next line reads it. Both line breaks are dropped from the result.
    std::ofstream(m_bundle + "/sdkInfo.txt") << "v1.2\nbuild 7\n";
    EXPECT_EQ(CharacterTools::getTxtContent(), "v1.2build 7");
}

} // namespace
} // namespace ostrel::test
