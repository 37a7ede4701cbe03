/*
 * Checks that a parsed reply hands out its members as text whatever their JSON type, with null and
 * missing members both reading as no value. Text that is not one complete JSON document gives no
 * reply at all, while an array parses but has no members.
 */
#include "sdk/account/net/JsonReply.h"

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

TEST(JsonReplyTest, MembersReadAsTexts)
{
    auto reply = JsonReply::parse(
        R"({"code":1,"msg":"ok","big":12345678901234,"half":0.5,"third":0.1,"t":true,"n":null,"o":{"age":18}})");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->text("code"), "1");
    EXPECT_EQ(reply->text("big"), "12345678901234");
    EXPECT_EQ(reply->text("half"), "0.5");
    EXPECT_EQ(reply->text("third"), "0.1");
    EXPECT_EQ(reply->text("t"), "1");
    EXPECT_EQ(reply->text("n"), std::nullopt);
    EXPECT_EQ(reply->text("missing"), std::nullopt);
    EXPECT_EQ(reply->text("o"), R"({"age":18})");
    auto dictionary = reply->dictionary();
    EXPECT_EQ(dictionary.size(), 7u) << "null left out";
    // Members keep the order of the document; sorted by name, "big" would come first.
    EXPECT_EQ(dictionary.entries()[0].first, "code");

    EXPECT_FALSE(JsonReply::parse("<html>500</html>"));
    EXPECT_FALSE(JsonReply::parse(R"({"code":1} trailing)"));
    EXPECT_FALSE(JsonReply::parse(""));
    auto array = JsonReply::parse("[1]");
    ASSERT_TRUE(array);
    EXPECT_FALSE(array->isObject());
    EXPECT_EQ(array->text("code"), std::nullopt);
}

} // namespace
} // namespace ostrel::test
