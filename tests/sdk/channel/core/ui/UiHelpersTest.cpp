/*
 * Pins what the channel's UI helpers return for small literal inputs: colours, view frames, button
 * insets, images, label rows and the printed form of JSON values. A test typically builds a
 * platform object, calls a helper on it and reads the object's state back, without a window or a
 * run loop. Tables cover the pure functions and name the failing case in the message. No state
 * passes between tests, but inside one test later expectations often build on the object as
 * earlier steps left it, so the order of steps matters.
 */
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"
#include "sdk/channel/core/state/URLEncode.h"
#include "sdk/channel/core/ui/ButtonLayout.h"
#include "sdk/channel/core/ui/CVShowLabel.h"
#include "sdk/channel/core/ui/HexColor.h"
#include "sdk/channel/core/ui/ReadableDescription.h"
#include "sdk/channel/core/ui/SdkImages.h"
#include "sdk/channel/core/ui/ViewFrame.h"

#include <gtest/gtest.h>

namespace ostrel::channel {
namespace {

using platform::Color;
using platform::EdgeInsets;
using platform::Rect;

TEST(HexColorTest, ReadsSixDigitFormsAndClearsTheRest)
{
    struct Case {
        const char* text;
        Color expected;
    };
    const Color clear = Color::clearColor();
    // Six characters must remain once outer whitespace and the prefixes are gone; "0X#4988FD"
    // loses both 0X and #. Three, five, seven or eight digits give the clear colour, so text has
    // no short form and no alpha.
    const Case cases[] = {
        {" #6137e7 ", {0x61 / 255.0f, 0x37 / 255.0f, 0xE7 / 255.0f, 1}},
        {"0x4988fd", {0x49 / 255.0f, 0x88 / 255.0f, 0xFD / 255.0f, 1}},
        {"\n4958A7\t", {0x49 / 255.0f, 0x58 / 255.0f, 0xA7 / 255.0f, 1}},
        {"0X#4988FD", {0x49 / 255.0f, 0x88 / 255.0f, 0xFD / 255.0f, 1}},
        // Characters that are not hexadecimal digits read as 0, digit by digit.
        {"#GG37E7", {0, 0x37 / 255.0f, 0xE7 / 255.0f, 1}},
        {"#7G37E7", {0x70 / 255.0f, 0x37 / 255.0f, 0xE7 / 255.0f, 1}},
        {"#FFF", clear},
        {"", clear},
        {"#1234567", clear},
        {"GG", clear},
        {"#12345678", clear},
        {"0x12345", clear},
    };
    for (const Case& c : cases)
        EXPECT_EQ(colorWithHexString(c.text), c.expected) << '"' << c.text << '"';
}

TEST(HexColorTest, NumbersTakeTheirAlphaFromTheTopByte)
{
    // A top byte of 0 means opaque, not transparent, so plain RRGGBB numbers work; 0x80 gives 128
    // / 255. A separate alpha argument sets the alpha directly.
    EXPECT_EQ(fromHexValue(0x00FF0000u), (Color {1, 0, 0, 1}));
    EXPECT_EQ(fromHexValue(0x80FF0000u), (Color {1, 0, 0, 128 / 255.0f}));
    EXPECT_EQ(fromHexValue(0x0000FF, 0.5), (Color {0, 0, 1, 0.5f}));
    // Each of the three digits is a channel out of 15, so the 8 in F80 becomes 8 / 15.
    EXPECT_EQ(fromShortHexValue(0xF80), (Color {1, 8 / 15.0f, 0, 1}));
}

TEST(ViewFrameTest, SettersChangeOnlyTheMemberTheyName)
{
    platform::View view(Rect {10, 20, 30, 40});
    // Edge setters move the view and keep its size: right 100 less width 30 puts x at 70.
    setRight(view, 100);
    EXPECT_EQ(view.frame(), (Rect {70, 20, 30, 40}));
    setBottom(view, 100);
    EXPECT_EQ(view.frame(), (Rect {70, 60, 30, 40}));
    setCenterX(view, 0);
    setCenterY(view, 0);
    EXPECT_EQ(view.frame(), (Rect {-15, -20, 30, 40}));
    // Width grows from the left edge, which stays at -15, so the right edge lands at -15 + 50 =
    // 35.
    setWidth(view, 50);
    setTop(view, 5);
    EXPECT_EQ(view.frame(), (Rect {-15, 5, 50, 40}));
    EXPECT_EQ(right(view), 35);
    EXPECT_EQ(bottom(view), 45);
}

TEST(ViewFrameTest, LayerStylingRecordsBordersCornersAndShadows)
{
    platform::View view(Rect {0, 0, 80, 40});
    // The mask takes the view's 80 x 40 size, and the 3 in the expected mask is the two corner
    // flags combined.
    setCornerRadius(view, 6, platform::RectCornerTopLeft | platform::RectCornerTopRight);
    ASSERT_TRUE(view.layer().mask);
    EXPECT_EQ(*view.layer().mask, (platform::RoundedCornerMask {{0, 0, 80, 40}, 3, {6, 6}}));
    setLayerCornerRadius(view, 4);
    EXPECT_TRUE(view.layer().masksToBounds);
    // Called after setLayerCornerRadius on purpose: that call turned clipping on, and the shadow
    // must turn it off again. The argument 8 replaces the corner radius 4, while the shadow's own
    // radius is 3.
    setShadowWithRadius(view, 8);
    EXPECT_FALSE(view.layer().masksToBounds) << "a shadow needs drawing outside the bounds";
    EXPECT_EQ(view.layer().cornerRadius, 8);
    EXPECT_EQ(view.layer().shadowRadius, 3);
    EXPECT_EQ(view.layer().shadowOffset, (platform::Size {0, 0}));
    EXPECT_DOUBLE_EQ(view.layer().shadowOpacity, 0.9);
    EXPECT_EQ(view.layer().shadowColor, (Color {230 / 255.0f, 230 / 255.0f, 230 / 255.0f, 1}));
}

TEST(ButtonLayoutTest, InsetsByStyle)
{
    const platform::Size image {20, 30};
    const platform::Size title {40, 18};
    struct Case {
        unsigned style;
        EdgeInsets title;
        EdgeInsets image;
    };
    // Insets run top, left, bottom, right, and half the spacing of 10 goes to each part. For the
    // top style the title moves left by the image width 20 and up by 30 + 5 = 35; the image moves
    // up by 18 + 5 = 23. An unknown style such as 7 leaves both insets at zero.
    const Case cases[] = {
        {CVButtonEdgeInsetsStyleTop, {0, -20, -35, 0}, {-23, 0, 0, -40}},
        {CVButtonEdgeInsetsStyleLeft, {0, 5, 0, -5}, {0, -5, 0, 5}},
        {CVButtonEdgeInsetsStyleBottom, {-35, -20, 0, 0}, {0, 0, -23, -40}},
        {CVButtonEdgeInsetsStyleRight, {0, -25, 0, 25}, {0, 45, 0, -45}},
        {7, {}, {}},
    };
    for (const Case& c : cases) {
        ButtonInsets insets = buttonInsets(c.style, image, title, 10);
        EXPECT_EQ(insets.title, c.title) << "style " << c.style;
        EXPECT_EQ(insets.image, c.image) << "style " << c.style;
    }
}

TEST(ButtonLayoutTest, ReadsTheButtonsImageAndTitle)
{
    platform::Button button(Rect {0, 0, 100, 60});
    button.setImage(imageWithColor(Color::redColor()));
    button.setTitle("abcd");
    layoutButtonWithEdgeInsetsStyle(button, CVButtonEdgeInsetsStyleRight, 4);
    // The title's width depends on the font, so it is read from the button. It must be above 0, or
    // the image inset would not show that the title was measured.
    const double lw = button.titleIntrinsicSize().width;
    ASSERT_GT(lw, 0);
    EXPECT_EQ(button.titleEdgeInsets(), (EdgeInsets {0, -3, 0, 3})) << "a 1 x 1 image and half the space";
    EXPECT_EQ(button.imageEdgeInsets(), (EdgeInsets {0, lw + 2, 0, -lw - 2}));
}

TEST(SdkImagesTest, GradientRunsAlongTheLineOfItsType)
{
    const platform::Size size {40, 20};
    struct Case {
        unsigned type;
        GradientLine line;
    };
    // Type 9 stands for an unknown type, which falls back to the top-to-bottom line of type 0.
    const Case cases[] = {
        {0, {{0, 0}, {0, 20}}},  {1, {{0, 0}, {40, 0}}}, {2, {{0, 0}, {40, 20}}},
        {3, {{40, 0}, {0, 20}}}, {9, {{0, 0}, {0, 20}}},
    };
    for (const Case& c : cases) {
        GradientLine line = gradientLine(c.type, size);
        EXPECT_EQ(line.start, c.line.start) << "type " << c.type;
        EXPECT_EQ(line.end, c.line.end) << "type " << c.type;
    }

    // Pixels are packed with red in the top byte and alpha in the lowest.
    auto red = [](std::uint32_t pixel) { return pixel >> 24; };
    auto blue = [](std::uint32_t pixel) { return (pixel >> 8) & 0xFF; };
    const std::vector<Color> redToBlue {Color::redColor(), {0, 0, 1, 1}};
    auto leftToRight = gradientColorImageFromColors(redToBlue, 1, size);
    ASSERT_TRUE(leftToRight);
    EXPECT_EQ(leftToRight->size(), size);
    // One of 40 columns covers about 6 of 255 levels, so 245 leaves room for the first pixel not
    // being pure red.
    EXPECT_GT(red(leftToRight->pixelAt(0, 19)), 245u) << "red at the start, on every row";
    EXPECT_GT(blue(leftToRight->pixelAt(39, 0)), 245u) << "blue at the end";
    EXPECT_NEAR(red(leftToRight->pixelAt(20, 5)), 121, 8) << "half way";
    EXPECT_EQ(leftToRight->pixelAt(20, 5) & 0xFF, 0xFFu) << "opaque";
    auto topToBottom = gradientColorImageFromColors(redToBlue, 0, size);
    // With 20 rows a step is about 13 levels, hence the looser bound of 230 for vertical runs.
    EXPECT_GT(red(topToBottom->pixelAt(39, 0)), 230u) << "the top row is the start colour";
    EXPECT_GT(blue(topToBottom->pixelAt(0, 19)), 230u) << "the bottom row is the end colour";
    auto corner = gradientColorImageFromColors(redToBlue, 3, size);
    EXPECT_GT(red(corner->pixelAt(39, 0)), 230u) << "type 3 starts top right";
    EXPECT_GT(blue(corner->pixelAt(0, 19)), 230u) << "and ends bottom left";
    // No colours, or a size with a zero side, yields no image.
    EXPECT_FALSE(gradientColorImageFromColors({}, 0, size));
    EXPECT_FALSE(gradientColorImageFromColors({Color::redColor()}, 0, {0, 10}));
}

TEST(SdkImagesTest, SwatchesAndGameIcons)
{
    auto swatch = imageWithColor(Color::orangeColor());
    ASSERT_TRUE(swatch);
    EXPECT_EQ(swatch->pointSize(), (platform::Size {1, 1}));
    EXPECT_EQ(swatch->pixelAt(0, 0), 0xFF8000FFu);

    platform::Button button;
    setBackgroundColorForState(button, Color::redColor(), platform::Button::State::Selected);
    EXPECT_FALSE(button.backgroundImageForState(platform::Button::State::Normal));
    ASSERT_TRUE(button.backgroundImageForState(platform::Button::State::Selected));

    platform::ImageView icon;
    icon.setImage(swatch);
    setGameIconWithUrlStr(icon, "", "");
    EXPECT_EQ(icon.image(), swatch) << "nothing to show leaves the image";
    // A valid address clears the old icon at once, so a stale picture is not taken for the new
    // one.
    setGameIconWithUrlStr(icon, "https://cdn.example/icon.png", "");
    EXPECT_EQ(icon.imageURL(), "https://cdn.example/icon.png");
    EXPECT_FALSE(icon.image()) << "no placeholder while loading";
    // Text that is no URL leaves the earlier address in place.
    setGameIconWithUrlStr(icon, "not a url", "");
    EXPECT_EQ(icon.imageURL(), "https://cdn.example/icon.png");

    // Custom schemes count as URLs, but a space in the host or an empty scheme does not.
    EXPECT_TRUE(URLEncode::isURL("corvane://rw"));
    EXPECT_FALSE(URLEncode::isURL("http://a b"));
    EXPECT_FALSE(URLEncode::isURL("://x"));
}

TEST(SdkImagesTest, BundleImagesResolveInsideTheSdkBundle)
{
    EXPECT_EQ(sdkImagePath("cv_noPic.png"), "CVSDK.bundle/cv_noPic.png");
    auto back = sdkImageNamed("CV_nav_back");
    ASSERT_TRUE(back) << "a name without extension finds its PNG";
    EXPECT_NE(back->path().find("CVSDK.bundle/CV_nav_back.png"), std::string::npos);
    EXPECT_EQ(back->pointSize(), (platform::Size {25, 25}));
    ASSERT_TRUE(sdkImageNamed("cv_noPic.png"));
    EXPECT_FALSE(sdkImageNamed("cv_missing.png"));
    EXPECT_FALSE(sdkImageNamed("../Info.plist")) << "names stay inside the bundle";

    platform::ImageView icon;
    setGameIconWithUrlStr(icon, "", "cv_noPic.png");
    ASSERT_TRUE(icon.image());
    EXPECT_EQ(icon.image()->size(), (platform::Size {60, 60}));
    setGameIconWithUrlStr(icon, "https://cdn.example/i.png", "cv_noPic.png");
    EXPECT_EQ(icon.imageURL(), "https://cdn.example/i.png");
    ASSERT_TRUE(icon.image()) << "the placeholder shows while loading";
}

TEST(CVShowLabelTest, CountsRowsAndShowsOneLine)
{
    CVShowLabel label;
    label.setFrame({5, 6, 100, 200});
    label.setFontSize(16.5); // a line height of 20
    // The wrapping width is set apart from the frame and before the text. At 100 each nine-letter
    // word takes its own row, so maxHeight is 3 * 20 = 60 while the frame stays one line high.
    label.w = 100;
    label.setText("aaaaaaaaa bbbbbbbbb ccccccccc");
    EXPECT_EQ(label.rows, 3);
    EXPECT_EQ(label.maxHeight, 60);
    EXPECT_EQ(label.frame(), (Rect {5, 6, 100, 20}));
    // A new text is counted afresh, not added to the earlier rows.
    label.setText("short");
    EXPECT_EQ(label.rows, 1);
    EXPECT_EQ(label.maxHeight, 20);
}

TEST(ReadableDescriptionTest, WritesEntriesOnePerLineWithoutTheLastComma)
{
    struct Case {
        const char* json;
        const char* expected;
    };
    // Commas inside a string stay, true prints as 1 and null as <null>. Nested entries get one tab
    // at any depth, as the list case shows.
    const Case cases[] = {
        {"{}", "{\n}"},
        {"[]", "[\n]"},
        {R"({"a":"x, y","b":2})", "{\n\ta : x, y,\n\tb : 2\n}"},
        {R"([1.5,true,null,"s"])", "[\n\t1.5,\n\t1,\n\t<null>,\n\ts\n]"},
        {R"({"list":[1,2],"empty":{}})", "{\n\tlist : [\n\t1,\n\t2\n],\n\tempty : {\n}\n}"},
        {R"({"last":[]})", "{\n\tlast : [\n]\n}"},
    };
    for (const Case& c : cases) {
        // Text that fails to parse becomes a nil value, which the next line reports with its JSON.
        Value document = Value::fromJson(c.json).value_or(Value {});
        ASSERT_FALSE(document.isNil()) << c.json;
        EXPECT_EQ(readableDescription(document), c.expected) << c.json;
    }
}

} // namespace
} // namespace ostrel::channel
