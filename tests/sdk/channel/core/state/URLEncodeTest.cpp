/*
 * Checks static helpers that turn text into digests, verdicts, prices and identifiers. The tests
 * up to the order numbers call them without a fixture, since they depend on nothing but their
 * arguments and the clock. The later ones use the channel fixture because they read or write the
 * keychain, the plist and the shared settings. Prices get the closest look: they come in as
 * decimal text, and the expected results are exact decimal ones even where binary floating point
 * would be off by a cent or a coin.
 */
#include "sdk/channel/core/state/URLEncode.h"

#include "platform/foundation/Keychain.h"
#include "tests/sdk/channel/ChannelFixture.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>

namespace ostrel::test {
namespace {

using channel::URLEncode;

TEST(ChannelURLEncodeTest, Md5FollowsRfc1321)
{
    EXPECT_EQ(URLEncode::md5String(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(URLEncode::md5String("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(URLEncode::md5String("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
    // These 80 bytes do not fit one 64-byte MD5 block, so the state has to carry over from one
    // block to the next.
    EXPECT_EQ(URLEncode::md5String("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
              "57edf4a22be3c955ac49da2e2107b67a");
    // Up to the first zero byte.
    EXPECT_EQ(URLEncode::md5String(std::string("abc\0def", 7)), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(ChannelURLEncodeTest, IsNumberAcceptsDigitsAndPointsOnly)
{
    struct Case {
        std::optional<std::string> text;
        bool expected;
    };
    // The characters are checked and not the form, so "1.2.3" passes while a sign, a comma or a
    // blank fails. Text that is missing or empty is no number.
    const Case cases[] = {{std::nullopt, false}, {"", false},   {"12.50", true}, {"1,000", false},
                          {"1.2.3", true},       {"-1", false}, {"0", true},     {" 1", false}};
    for (const auto& c : cases)
        EXPECT_EQ(URLEncode::isNumber(c.text), c.expected) << channel::describe(c.text);
}

TEST(ChannelURLEncodeTest, IsURLMatchesTheWholeTextAgainstTheLiteralPattern)
{
    struct Case {
        const char* text;
        bool expected;
    };
    // Nothing has to follow the slashes, but one leading blank is enough to fail, because the
    // match must cover the text from end to end.
    const Case cases[] = {
        {"https://example.com/update", true},
        {"http://a", true},
        {"itms-services://x", false}, // a hyphen is not in the scheme's letters
        {"a_b://x", true},            // "A-z" lets the underscore in
        {"https://exa mple.com", false},
        {" https://example.com", false},
        {"example.com", false},
        {"", false},
        {"https://", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(URLEncode::isURL(c.text), c.expected) << c.text;
}

TEST(ChannelURLEncodeTest, CalculateMoneyIsExactDecimalArithmeticRoundedDown)
{
    struct Case {
        const char* money;
        const char* money1;
        const char* way;
        const char* expected;
    };
    // Results are cut to two places: 99.99 * 0.95 is 94.9905 and gives 94.99, while 1 - 1.005 is
    // -0.005 and gives -0.01. Trailing zeros are not written, so 8.50 reads 8.5. Text that is no
    // number gives NaN, and division and addition give the text "(null)".
    const Case cases[] = {
        {"10", "0.85", "*", "8.5"},
        {"10.999", "0", "-", "10.99"},
        {"0.3", "0.1", "-", "0.2"}, // binary floating point would give 0.19
        {"6", "6", "-", "0"},
        {"1", "1.005", "-", "-0.01"}, // down is toward negative infinity
        {"99.99", "0.95", "*", "94.99"},
        {"100", "0.1", "*", "10"},
        {"abc", "1", "-", "NaN"},
        {"10", "2", "/", "(null)"},
        {"10", "2", "+", "(null)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(URLEncode::calculateMoney(c.money, c.money1, c.way), c.expected) << c.money << c.way << c.money1;
}

TEST(ChannelURLEncodeTest, CoinsAndWholeYuanAreExactForEveryCentUpToOneThousandYuan)
{
    int mismatches = 0;
    // Stops after ten mismatches, so that one wrong rounding rule does not fill the output with
    // thousands of failures.
    for (long cents = 1; cents <= 100000 && mismatches < 10; ++cents) {
        char text[32];
        std::snprintf(text, sizeof text, "%ld.%02ld", cents / 100, cents % 100);
        // The single-precision figures the display was specified by: the text read as a
        // float and multiplied in float.
        float amount = std::strtof(text, nullptr);
        float coins = amount * 10.0f;
        char nearest[32];
        // Printing without decimals rounds to the nearest whole number and sends an exact tie to
        // the even one, so 0.5 prints as 0. That is the rule the struck price is held to.
        std::snprintf(nearest, sizeof nearest, "%.f", coins);
        auto up = URLEncode::coinsRoundedUp(text);
        auto yuan = URLEncode::wholeYuanRoundedUp(text);
        auto struck = URLEncode::coinsRoundedToNearest(text);
        // A coin is ten cents and a yuan a hundred, so adding 9 or 99 before the integer division
        // rounds up. For 1.01 that is 110 / 10 = 11 coins and 200 / 100 = 2 yuan. The same figures
        // must also come out of the float calculation.
        bool ok = up == (cents + 9) / 10 && up == static_cast<long long>(std::ceil(coins)) && yuan == (cents + 99) / 100
            && yuan == static_cast<long long>(std::ceil(amount)) && struck == std::atoll(nearest);
        if (!ok) {
            ++mismatches;
            ADD_FAILURE() << text << " coins " << up.value_or(-1) << " yuan " << yuan.value_or(-1) << " struck "
                          << struck.value_or(-1);
        }
    }
    struct Case {
        const char* text;
        std::optional<long long> coins;
        std::optional<long long> yuan;
    };
    // Up means toward positive infinity, so -0.05 gives 0 and not -1. Digits beyond the cent still
    // count: 100.001 is 1000.01 coins and becomes 1001. 1e20 is more than a long long can hold and
    // gives no value, just like text that is no number.
    const Case cases[] = {
        {"0.10", 1, 1}, // a float widened to double before the product gives 2 coins
        {"5.4", 54, 6},
        {"6", 60, 6},
        {"0", 0, 0},
        {"100.001", 1001, 101},
        {"-0.05", 0, 0},
        {"abc", std::nullopt, std::nullopt},
        {"1e20", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(URLEncode::coinsRoundedUp(c.text), c.coins) << c.text;
        EXPECT_EQ(URLEncode::wholeYuanRoundedUp(c.text), c.yuan) << c.text;
    }
    // The struck price rounds to the nearest coin, a tie to the even one.
    EXPECT_EQ(URLEncode::coinsRoundedToNearest("0.05"), 0);
    // 1.5 coins goes up to 2, whereas the 0.5 above goes down to 0. The two amounts below, 1.51
    // and 1.4 coins, are not ties and go to the nearer coin.
    EXPECT_EQ(URLEncode::coinsRoundedToNearest("0.15"), 2);
    EXPECT_EQ(URLEncode::coinsRoundedToNearest("0.151"), 2);
    EXPECT_EQ(URLEncode::coinsRoundedToNearest("0.14"), 1);
}

TEST(ChannelURLEncodeTest, OrderNumbersAreMillisecondsFollowedByASmallRandomNumber)
{
    std::string order = URLEncode::getOrderNumber();
    // Thirteen digits of milliseconds and one to four random digits make 14 to 17 in all.
    EXPECT_TRUE(std::regex_match(order, std::regex("[1-9][0-9]{13,16}"))) << order;
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    // The clock is read again after the order number was made, so the last digits may differ. The
    // first nine of thirteen change only once in 10,000 milliseconds, which leaves room for the
    // time between the two readings.
    std::string prefix = std::to_string(now).substr(0, 9);
    EXPECT_EQ(order.substr(0, 9), prefix);
    EXPECT_TRUE(std::regex_match(URLEncode::getNowTimeTimestamp(), std::regex("[1-9][0-9]{9}")));
}

class ChannelUtilityTest : public ChannelTest { };

TEST_F(ChannelUtilityTest, CreateUUIDIsMadeOnceAndKeptInTheKeychain)
{
    std::string first = URLEncode::createUUID();
    // The form of a version 4 UUID in capitals: the third group starts with 4 and the fourth with
    // 8, 9, A or B.
    EXPECT_TRUE(
        std::regex_match(first, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")));
    EXPECT_EQ(URLEncode::createUUID(), first);
    EXPECT_EQ(platform::Keychain::item("com.corvanesdk.app.game", "com.corvanesdk.app.game"), first);
    // An empty item is as good as none.
    platform::Keychain::setItem("com.corvanesdk.app.game", "com.corvanesdk.app.game", "");
    std::string second = URLEncode::createUUID();
    EXPECT_NE(second, first);
    EXPECT_FALSE(second.empty());
}

TEST_F(ChannelUtilityTest, TextHeightMeasuresAPlaceholderForNoTextAndFallsBackToSize13)
{
    double placeholder = URLEncode::getHeightWithText(std::string("无"), 100, 13);
    EXPECT_GT(placeholder, 0);
    EXPECT_EQ(URLEncode::getHeightWithText(std::nullopt, 100, 13), placeholder);
    // Two fallbacks at once: empty text is measured as the placeholder, and size 0 as size 13.
    EXPECT_EQ(URLEncode::getHeightWithText(std::string(), 100, 0), placeholder);
    // Holds only for a whole number, so a height with a fraction would fail here.
    EXPECT_EQ(placeholder, std::ceil(placeholder));
    // Two lines at a narrow width are taller than one.
    std::string longText(60, 'a');
    // The blank gives the line a place to break, between 30 letters and 29.
    longText[30] = ' ';
    EXPECT_GT(URLEncode::getHeightWithText(longText, 50, 13), URLEncode::getHeightWithText(std::string("a"), 500, 13));
}

TEST_F(ChannelUtilityTest, WebViewArgumentsAreSignedWithTheSettingsKey)
{
    writeCVPlist({{"CORVANE_GAMEID", "77"}});
    auto& share = channel::ShareVale::sharedInstance();
    share.setUserName(std::string("player"));
    share.setSid(std::string("sid-1"));
    channel::ChannelSettings::shared().webSigningKey = "key123456";
    // The key goes into the digest but not into the argument string. The login time is signed and
    // sent as the same whole seconds, so the .4 passed in below must be gone from both.
    std::string expectedSign = URLEncode::md5String("username=player&appkey=key123456&logintime=1700000000");
    EXPECT_EQ(URLEncode::getWebViewURLArgument(services().share, settings(), 1700000000.4),
              "?gid=77&gameid=77&sid=sid-1&username=player&logintime=1700000000&sign=" + expectedSign + "&device=ios");
    EXPECT_TRUE(logLines.empty());
}

} // namespace
} // namespace ostrel::test
