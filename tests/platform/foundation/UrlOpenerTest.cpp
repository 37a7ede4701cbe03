/*
 * Checks which addresses the shared opener accepts, first with no app schemes installed and then
 * with one, and that it records the addresses it opened.
 */
#include "platform/foundation/UrlOpener.h"

#include <gtest/gtest.h>

namespace ostrel::platform {
namespace {

TEST(UrlOpenerTest, OpensWebAddressesAndTheSchemesOfInstalledApps)
{
    UrlOpener& opener = UrlOpener::shared();
    // The opener is shared by the whole process, so it is reset here and again at the end to keep
    // schemes and records from reaching other tests.
    opener.resetForTesting();
    struct Case {
        const char* url;
        bool opens;
    };
    const Case before[] = {
        {"https://example.com/a", true}, {"HTTP://example.com", true}, {"brundelBox://quickLogin&12", false},
        {"javascript:alert(1)", false},  {"no scheme", false},         {":x", false},
    };
    for (const Case& c : before)
        EXPECT_EQ(opener.canOpenURL(c.url), c.opens) << c.url;
    opener.setInstalledSchemesForTesting({"brundelbox"});
    EXPECT_TRUE(opener.canOpenURL("brundelBox://quickLogin&12")) << "schemes compare without case";
    EXPECT_TRUE(opener.openURL("brundelBox://quickLogin&12"));
    EXPECT_FALSE(opener.openURL("file:///etc/passwd"));
    EXPECT_TRUE(opener.openURL("https://example.com/a"));
    // Holds the accepted openURL calls in order and as spelled; the refused file address and the
    // canOpenURL queries leave no entry.
    EXPECT_EQ(opener.openedURLs(), (std::vector<std::string> {"brundelBox://quickLogin&12", "https://example.com/a"}));
    EXPECT_EQ(UrlOpener::schemeOf("a+b.c-d://x"), "a+b.c-d");
    // A scheme must begin with a letter, though digits may follow.
    EXPECT_EQ(UrlOpener::schemeOf("1ab://x"), "");
    opener.resetForTesting();
    EXPECT_TRUE(opener.openedURLs().empty());
}

} // namespace
} // namespace ostrel::platform
