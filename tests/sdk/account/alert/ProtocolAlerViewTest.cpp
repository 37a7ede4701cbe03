/*
 * Checks the agreement alert from its construction to its removal: the exact frames, colours and
 * texts it is built with, how it is shown in a host view, and how its text is styled. Each test
 * gets its alert from init(), drives it through showAlert(), a button press or setStrContent(),
 * and reads the result back from the view tree. Layout and line spacing are computed from the
 * shared main screen, so the fixture resets that screen around each test.
 */
#include "sdk/account/alert/ProtocolAlerView.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "tests/support/SteppedLoop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel::test {
namespace {

using platform::Color;
using platform::Rect;

// Screen::main() outlives a test, and the spacing test changes its bounds. Resetting before and
// after keeps a 320-wide screen from reaching the next test's frame checks.
class ProtocolAlerViewTest : public ::testing::Test {
protected:
    void SetUp() override { platform::Screen::main().resetForTesting(); }
    void TearDown() override { platform::Screen::main().resetForTesting(); }
    SteppedLoop m_loop;
};

constexpr Color rgb(int red, int green, int blue)
{
    return {red / 255.0f, green / 255.0f, blue / 255.0f, 1};
}

TEST_F(ProtocolAlerViewTest, BuiltInvisibleWithItsBoxTitleTextAndButton)
{
    auto alert = ProtocolAlerView::init();
    EXPECT_EQ(alert->alpha(), 0);
    EXPECT_EQ(alert->frame(), (Rect {0, 0, 375, 667}));
    EXPECT_EQ(alert->backgroundColor(), (Color {0.3f, 0.3f, 0.3f, 0.5f}));
    // The box is centred on the screen: (375 - 350) / 2 = 12.5 and (667 - 300) / 2 = 183.5.
    EXPECT_EQ(alert->contentView()->frame(), (Rect {12.5, 183.5, 350, 300}));
    EXPECT_EQ(alert->titleL()->frame(), (Rect {0, 10, 350, 40}));
    EXPECT_EQ(alert->textView()->frame(), (Rect {30, 60, 290, 170}));
    EXPECT_EQ(alert->agreeBtn()->frame(), (Rect {30, 240, 290, 44}));
    EXPECT_EQ(alert->titleL()->text(), "VantrelSelbrin用户协议");
    EXPECT_EQ(alert->titleL()->textColor(), rgb(238, 111, 45));
    EXPECT_EQ(alert->titleL()->font(), platform::Font::systemFontOfSize(17)) << "the phone's font falls back";
    EXPECT_EQ(alert->agreeBtn()->titleForState(platform::Button::State::Normal), "确定");
    EXPECT_EQ(alert->agreeBtn()->backgroundColor(), rgb(238, 111, 45));
    EXPECT_EQ(alert->agreeBtn()->tag(), 1);
    EXPECT_EQ(alert->textView()->backgroundColor(), rgb(248, 248, 248));
    EXPECT_FALSE(alert->textView()->isEditable());
    EXPECT_EQ(alert->titleL()->textAlignment(), 1) << "centred";
    EXPECT_EQ(alert->contentView()->layer().cornerRadius, 8);
    EXPECT_EQ(alert->agreeBtn()->layer().cornerRadius, 5);
    EXPECT_TRUE(alert->agreeBtn()->layer().masksToBounds);
}

TEST_F(ProtocolAlerViewTest, ShownAtOnceAndTheButtonRemovesItWithoutRunningAnAction)
{
    auto host = std::make_shared<platform::View>(Rect {0, 0, 375, 667});
    auto alert = ProtocolAlerView::init();
    int ran = 0;
    auto action = [&](void* argument) {
        EXPECT_EQ(argument, nullptr);
        ++ran;
    };
    // All three slots get the same counting action, so a call through whichever of them would show
    // up in ran.
    alert->showAlert(host, action, action, action);
    EXPECT_EQ(alert->superview(), host);
    EXPECT_EQ(alert->alpha(), 1);
    EXPECT_EQ(platform::Animation::lastDuration(), 0);
    ASSERT_TRUE(alert->agreeBtn()->press());
    EXPECT_EQ(alert->superview(), nullptr);
    EXPECT_EQ(ran, 0);
    // The stored blocks hand the host's actions a null argument when someone runs them.
    ASSERT_TRUE(alert->privateActionBlock());
    alert->privateActionBlock()();
    EXPECT_EQ(ran, 1);
}

// The expected spacing scales with the width from 5 at 375: 5 * 320 / 375 = 4.2667, rounded, hence
// the tolerance in the comparison.
struct SpacingCase {
    double screenWidth;
    double lineSpacing;
};

TEST_F(ProtocolAlerViewTest, StyledTextHasItsColourLinksAndLineSpacingByScreenWidth)
{
    const std::string text = "请阅读《隐私政策》与《用户协议》，再读《隐私政策》。";
    for (SpacingCase c : {SpacingCase {375, 5}, SpacingCase {320, 4.2667}}) {
        platform::Screen::main().setBoundsForTesting({0, 0, c.screenWidth, 568});
        auto alert = ProtocolAlerView::init();
        alert->setStrContent(text);
        const auto& view = *alert->textView();
        EXPECT_NEAR(view.paragraphStyle().lineSpacing, c.lineSpacing, 1e-4);
        EXPECT_EQ(view.font(), platform::Font::systemFontOfSize(13));
        EXPECT_EQ(view.text(), text);
        const auto& links = view.styledText().links();
        ASSERT_EQ(links.size(), 2u) << "only the first of each";
        // Link positions are byte offsets, as std::string::find gives them. Each of these
        // characters takes three bytes in UTF-8, so the first link starts at 9, after three
        // characters, and is 18 bytes long; the second starts at 9 + 18 + 3 = 30.
        EXPECT_EQ(links[0].location, text.find("《隐私政策》"));
        EXPECT_EQ(links[0].length, std::string("《隐私政策》").size());
        EXPECT_EQ(links[0].url, "privacy://");
        EXPECT_EQ(links[1].location, text.find("《用户协议》"));
        EXPECT_EQ(links[1].url, "delegate://");
        EXPECT_EQ(view.displayedColorAt(links[0].location), rgb(21, 190, 118));
        EXPECT_EQ(view.displayedColorAt(0), rgb(63, 70, 95));
        // The second mention of the privacy policy is not a link, so it keeps the body colour.
        EXPECT_EQ(view.displayedColorAt(text.rfind("《隐私政策》")), rgb(63, 70, 95));
    }

    auto alert = ProtocolAlerView::init();
    alert->setStrContent("没有链接的文字");
    EXPECT_TRUE(alert->textView()->styledText().links().empty());
    alert->setStrContent("");
    EXPECT_EQ(alert->strContent(), "");
    EXPECT_TRUE(alert->textView()->styledText().links().empty());
}

} // namespace
} // namespace ostrel::test
