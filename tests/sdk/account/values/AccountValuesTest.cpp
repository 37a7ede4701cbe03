/*
 * Pins the rules of the account values: how dictionaries are built, how loose text becomes
 * numbers, what the log may show, and which base addresses are accepted. The tests are independent
 * and share no state; most walk a table and print the failing input. The log tests build their
 * input with AccountDictionary::make, so they also rely on its rule that entries end at the first
 * unset value.
 */
#include "sdk/account/values/AccountDictionary.h"
#include "sdk/account/values/AccountLog.h"
#include "sdk/account/values/AccountSettings.h"
#include "sdk/account/values/TextValues.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <optional>
#include <string>

namespace ostrel {
namespace {

TEST(AccountDictionaryTest, StopsAtTheFirstUnsetValueAndKeepsTheEmptyText)
{
    // Left unset on purpose. Of the five pairs below, code, msg and pi are kept; age ends the
    // list, and channelID is lost although it has a value. An empty text such as pi is a value and
    // doesn't end it.
    std::optional<std::string> age;
    auto result = AccountDictionary::make(
        {{"code", "1"}, {"msg", "登录成功"}, {"pi", ""}, {"age", age}, {"channelID", "5"}});
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result.entries()[0], (AccountDictionary::Entry {"code", "1"}));
    EXPECT_EQ(result.entries()[1], (AccountDictionary::Entry {"msg", "登录成功"}));
    EXPECT_EQ(result.valueForKey("pi"), "");
    EXPECT_FALSE(result.valueForKey("channelID"));
    EXPECT_TRUE(AccountDictionary::make({{"code", std::nullopt}, {"msg", "x"}}).empty());
}

TEST(TextValuesTest, IntValueOfReadsLeniently)
{
    struct Case {
        std::optional<std::string> text;
        int expected;
    };
    // Leading whitespace and one sign are skipped, then digits are read up to the first other
    // character: " 12ab" gives 12. The sign must touch the digits, so "- 5" gives 0. Values beyond
    // the int range stop at its limits instead of wrapping.
    const Case cases[] = {
        {" 12ab", 12},
        {"-3", -3},
        {"+7", 7},
        {"\t\n 0042", 42},
        {"", 0},
        {"x1", 0},
        {"- 5", 0},
        {"1.9", 1},
        {std::nullopt, 0},
        {"2147483647", INT_MAX},
        {"99999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-99999999999999999999999", INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(intValueOf(c.text), c.expected) << (c.text ? '"' + *c.text + '"' : "(unset)");
}

TEST(TextValuesTest, FloatValueOfReadsLeniently)
{
    struct Case {
        std::optional<std::string> text;
        float expected;
    };
    // An exponent counts only when digits follow it: "1e2" is 100, while "1e" falls back to 1. The
    // words inf and nan read as 0 and too large values stop at FLT_MAX, so a caller gets a finite
    // number in all these cases.
    const Case cases[] = {
        {" 6.50yuan", 6.5f},  {"-0.25", -0.25f},  {".5", 0.5f},        {"3.", 3.0f},     {"1e2", 100.0f},
        {"1e", 1.0f},         {"", 0.0f},         {"x1", 0.0f},        {"inf", 0.0f},    {"nan", 0.0f},
        {std::nullopt, 0.0f}, {"1e999", FLT_MAX}, {"-1e40", -FLT_MAX}, {"1e-999", 0.0f},
    };
    // Exact comparison works here because values such as 6.5 and 0.25 have an exact binary form.
    for (const Case& c : cases)
        EXPECT_EQ(floatValueOf(c.text), c.expected) << (c.text ? '"' + *c.text + '"' : "(unset)");
}

TEST(AccountLogTest, SecretValuesShowOnlyTheirLength)
{
    // The secret keys vary in form: a suffix (channelToken), mixed case (PassWord) and a short
    // form (newPwd). Each value is distinct, so a failed search below names the one that leaked.
    AccountDictionary d = AccountDictionary::make({{"userId", "42"},
                                                   {"token", "tok-secret"},
                                                   {"channelToken", "ct-secret"},
                                                   {"PassWord", "pw-secret"},
                                                   {"newPwd", "np-secret"},
                                                   {"cardId", "110101199001011234"},
                                                   {"realName", "张三"},
                                                   {"sign", "sg-secret"},
                                                   {"productKey", "pk-secret"},
                                                   {"signType", "md5"}});
    std::string text = describeDictionary(d);
    for (const char* secret :
         {"tok-secret", "ct-secret", "pw-secret", "np-secret", "110101199001011234", "张三", "sg-secret", "pk-secret"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
    EXPECT_NE(text.find("userId = 42"), std::string::npos) << text;
    EXPECT_NE(text.find("cardId = (18 bytes)"), std::string::npos) << text;
    EXPECT_NE(text.find("signType = md5"), std::string::npos) << "only the key sign itself is hidden: " << text;

    EXPECT_EQ(framed("x"), std::string(26, '*') + "x" + std::string(26, '*'));
}

// The order's callback URL carries the pay-notify token as a path segment after "h", and a
// game's own URL may carry one as a query value: the log shows each as its length only.
TEST(AccountLogTest, TokensInsideAUrlShowOnlyTheirLength)
{
    struct Case {
        const char* url;
        const char* shown;
    };
    // A value is masked when it follows a path segment "h" or belongs to a query key such as
    // token, accessToken or h. "tk-9f8e7d" has nine characters, hence "(9 bytes)". With nothing
    // after "/h/" there is nothing to mask and the address stays unchanged.
    const Case cases[] = {
        {"http://pay.example/plenth/kd/newsdk/router/h/tk-9f8e7d/m/pay/s/1/p/gems/f/pay/",
         "http://pay.example/plenth/kd/newsdk/router/h/(9 bytes)/m/pay/s/1/p/gems/f/pay/"},
        {"https://g.example/notify?order=7&token=tk-9f8e7d&h=abc#top",
         "https://g.example/notify?order=7&token=(9 bytes)&h=(3 bytes)#top"},
        {"https://g.example/h/x?accessToken=zz", "https://g.example/h/(1 bytes)?accessToken=(2 bytes)"},
        {"https://g.example/notify/h/", "https://g.example/notify/h/"},
        {"https://g.example", "https://g.example"},
        {"https://g.example/a/b?c=d", "https://g.example/a/b?c=d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(maskedUrl(c.url), c.shown) << c.url;
    // The key callbackUrl isn't secret itself, so this shows that describeDictionary also masks
    // inside values that are addresses.
    std::string text = describeDictionary(AccountDictionary::make(
        {{"callbackUrl", "http://127.0.0.1:9/plenth/kd/newsdk/router/h/tk-9f8e7d/m/pay/s/1/p/gems/f/pay/"}}));
    EXPECT_EQ(text.find("tk-9f8e7d"), std::string::npos) << text;
    EXPECT_NE(text.find("/h/(9 bytes)/m/pay/"), std::string::npos) << text;
}

TEST(AccountSettingsTest, BaseAddressesMustBeHttpsOrLoopbackHttp)
{
    struct Case {
        const char* url;
        bool accepted;
    };
    const Case cases[] = {
        {"https://api.example.com", true},
        {"HTTPS://api.example.com:8443/base", true},
        {"http://127.0.0.1:8080", true},
        {"http://127.9.3.1/", true},
        {"http://localhost:3000/api", true},
        {"http://[::1]:80", true},
        {"http://api.example.com", false},
        {"http://10.0.0.1", false},
        {"http://127.0.0.1.example.com/", false},
        {"http://127.0.0.1@api.example.com/", false},
        {"http://localhost.example.com", false},
        {"ftp://127.0.0.1", false},
        {"https://", false},
        {"https://api.example.com/a b", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AccountSettings::isAcceptableBaseUrl(c.url), c.accepted) << c.url;
}

} // namespace
} // namespace ostrel
