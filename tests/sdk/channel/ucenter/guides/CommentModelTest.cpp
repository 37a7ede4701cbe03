/*
 * Checks the comment model and the emoji table without building a page. The emoji tests compare
 * the shared list of escape texts with their decoded characters and feed the decoder damaged
 * input. The model tests turn JSON replies into models and then read the head height, which
 * depends on the global screen size. That size outlives a test, so it is reset before and after
 * use.
 */
#include "platform/text/TextLayout.h"
#include "platform/ui/Screen.h"
#include "sdk/channel/ucenter/guides/CVPingModel.h"
#include "sdk/channel/ucenter/guides/CVStickerDataManager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel::channel {
namespace {

// Malformed JSON gives a default Value, not an error, so a typo in a literal shows up only as
// failed expectations further on.
Value parse(const char* json)
{
    return Value::fromJson(json).value_or(Value {});
}

TEST(CVStickerDataManagerTest, ThirtySevenFacesInOrderEndingWithTheWink)
{
    CVStickerDataManager& stickers = CVStickerDataManager::sharedInstance();
    EXPECT_EQ(&stickers, &CVStickerDataManager::sharedInstance());
    const auto& items = stickers.allEmojis();
    ASSERT_EQ(items.size(), 37u);
    EXPECT_EQ(items.front().text, "\\uD83D\\uDE20");
    EXPECT_EQ(items.front().displayString, "\U0001F620");
    EXPECT_EQ(items[10].displayString, "\U0001F60D");
    EXPECT_EQ(items.back().text, "\\uD83D\\uDE09");
    EXPECT_EQ(items.back().displayString, "\U0001F609");
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Each text is two six-character escapes, a high and a low surrogate, hence 12 characters.
        EXPECT_EQ(items[i].text.size(), 12u) << i;
        EXPECT_EQ(items[i].text, stickers.dataSource()[i]);
        EXPECT_EQ(items[i].displayString.size(), 4u) << "one character outside the BMP: " << i;
    }
}

TEST(CVStickerDataManagerTest, MalformedEscapesAreLeftOutWithoutReadingPastTheText)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // The doubled backslashes put a literal backslash and u into the input. D83D with DE09 decodes
    // as 0x10000 + 0x3D * 0x400 + 0x209 = 0x1F609.
    const Case cases[] = {
        {"a\\u0041b", "aAb"},
        {"\\u4e2d", "中"},
        {"\\uD83D\\uDE09!", "\U0001F609!"},
        {"x\\uD83", "x"}, // cut short at the end
        {"\\u", ""},
        {"\\uZZZZ", "ZZZZ"}, // no digits: only the escape goes
        {"\\uD83Dx", "x"},   // a high half without its partner
        {"\\uDE09y", "y"},   // a low half alone
        {"\\uD83D\\uD83D\\uDE00", "\U0001F600"},
        {"back\\slash", "back\\slash"},
        {"end\\", "end\\"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CVStickerDataManager::decodeEscapes(c.in), c.out) << c.in;
}

TEST(CVPingModelTest, MapsReplyKeysWithIdRenamedAndKeepsNumbersAsSent)
{
    Value reply = parse(R"({"id":42,"full_name":"小明","content":"<b>好</b>","createtime":"2026-12-01",
        "good":"7","isgood":1,"level":3,"goldcoin":20,"vippic":"","paypic":{"pic":"http://p/x.png"},"number_reply":2,
        "avatar":null})");
    auto model = CVPingModel::fromReply(reply);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->Id.description(), "42");
    EXPECT_EQ(model->full_name, "小明");
    EXPECT_EQ(model->content, "<b>好</b>");
    EXPECT_EQ(model->good.intValue(), 7);
    EXPECT_EQ(model->level.intValue(), 3);
    EXPECT_EQ(model->paypic["pic"].description(), "http://p/x.png");
    EXPECT_EQ(model->avatar, "");

    // Entries that are not objects are skipped, so four elements give two models.
    Value list = parse(R"([{"id":1},5,"x",{"id":2}])");
    auto models = CVPingModel::modelsFromReply(list);
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[1]->Id.intValue(), 2);
    EXPECT_TRUE(CVPingModel::modelsFromReply(parse(R"({"lists":[]})")).empty());
}

TEST(CVPingModelTest, HeadHeightIsMeasuredOnceAndAnEmptyTextTakesOneLine)
{
    platform::Screen::main().resetForTesting();
    auto empty = CVPingModel::fromReply(parse(R"({"content":""})"));
    // The 1e9 height leaves the text unbounded, so only the 343 width can force a wrap.
    const double oneLine = std::ceil(platform::TextLayout::measure("无", 13, {343, 1e9}).height);
    EXPECT_DOUBLE_EQ(empty->headH(), oneLine + 147.5);

    // Long enough to wrap at 343 points but not at 1000.
    auto longer = CVPingModel::fromReply(parse(
        R"({"content":"评论评论评论评论评论评论评论评论评论评论评论评论评论评论评论评论评论评论评论评论评论评论评论评论评论评论评论评论"})"));
    const double first = longer->headH();
    EXPECT_GT(first, oneLine + 147.5);
    // At 1000 points the text would fit on one line, so an unchanged height can only come from the
    // stored value.
    platform::Screen::main().setBoundsForTesting({0, 0, 1000, 667});
    EXPECT_DOUBLE_EQ(longer->headH(), first) << "the second read keeps the stored height";
    EXPECT_EQ(longer->headMeasurements(), 1);
    longer->setHeadH(0);
    EXPECT_DOUBLE_EQ(longer->headH(), oneLine + 147.5) << "a stored 0 measures again";
    EXPECT_EQ(longer->headMeasurements(), 2);
    platform::Screen::main().resetForTesting();
}

} // namespace
} // namespace ostrel::channel
