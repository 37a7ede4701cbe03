/*
 * Checks text that carries links, how a text view colours them, and how fonts are looked up by
 * name. Link ranges are given as a start and a length in characters, and they are cut, moved or
 * dropped as the text around them requires.
 */
#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextView.h"

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

using platform::AttributedString;
using platform::Color;

TEST(UiStyledTextTest, LinksAreClippedAndFollowEdits)
{
    AttributedString text("read the terms now");
    text.addLink(9, 5, "terms://");
    // The text has 18 characters, so a link from 15 keeps 3 of its 100, and the one starting at 40
    // is dropped.
    text.addLink(15, 100, "now://");
    text.addLink(40, 3, "outside://");
    ASSERT_EQ(text.links().size(), 2u);
    EXPECT_EQ(text.links()[1], (AttributedString::Link {15, 3, "now://"}));
    EXPECT_EQ(text.linkAt(9), "terms://");
    // The link covers 9 to 13; its end, 14, is already outside.
    EXPECT_EQ(text.linkAt(14), std::nullopt);

    // Deleting five characters before the link moves its start from 9 to 4; appending to the
    // two-character prefix then moves it to 6.
    text.deleteCharacters(0, 5);
    EXPECT_EQ(text.links()[0], (AttributedString::Link {4, 5, "terms://"}));
    AttributedString joined("> ");
    joined.append(text);
    EXPECT_EQ(joined.linkAt(6), "terms://");
}

TEST(UiStyledTextTest, TextViewShowsLinksInTheLinkColour)
{
    platform::TextView view({0, 0, 290, 170});
    AttributedString text("see the policy", Color {0.25f, 0.25f, 0.25f, 1});
    text.addLink(8, 6, "privacy://");
    view.setStyledText(text, platform::Font::systemFontOfSize(13), {4.5, 0});
    EXPECT_EQ(view.text(), "see the policy");
    EXPECT_EQ(view.paragraphStyle().lineSpacing, 4.5);
    EXPECT_EQ(view.displayedColorAt(8), (Color {0.25f, 0.25f, 0.25f, 1})) << "no link colour set yet";
    view.setLinkTextColor(Color::redColor());
    EXPECT_EQ(view.displayedColorAt(8), Color::redColor());
    EXPECT_EQ(view.displayedColorAt(0), (Color {0.25f, 0.25f, 0.25f, 1}));
}

TEST(UiStyledTextTest, FontsByNameFallBackToTheSystemFont)
{
    EXPECT_EQ(platform::Font::fontWithName("PingFangSC-Medium", 17), platform::Font::systemFontOfSize(17));
    EXPECT_EQ(platform::Font::fontWithName("DejaVu Sans", 12).fontName, "DejaVu Sans");
    EXPECT_EQ(platform::Font::fontWithName("PingFang SC", 12).fontName, "PingFang SC") << "mapped by the font set";
    EXPECT_EQ(platform::Font::fontWithName("", 9), platform::Font::systemFontOfSize(9));
}

} // namespace
} // namespace ostrel::test
