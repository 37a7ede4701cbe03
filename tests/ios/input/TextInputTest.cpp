// The text input over the platform's controls: the edit boxes and the keyboard
// bar driven from script through ostrel_native.textInput, with a person typing
// on the keyboard stand-in and the answers read back from script.

#include "platform/text/TextLayout.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "runtime/core/DisplayMetrics.h"
#include "runtime/ios/input/InputBoxImp.h"
#include "runtime/ios/input/OstrelMultiLineEdit.h"
#include "runtime/ios/input/OstrelSingleLineEdit.h"
#include "runtime/ios/input/OstrelWXKeyboard.h"
#include "runtime/script/BoundObject.h"
#include "runtime/script/ScriptRegistry.h"
#include "runtime/script/ScriptValue.h"
#include "tests/support/RuntimeHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace ostrel;
using platform::Keyboard;
using platform::Rect;

namespace {

class TextInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reset here as well as in TearDown, so that a test does not depend on the one before it
        // having put the shared state back.
        platform::Screen::main().resetForTesting(); // 375 x 667 points at scale 2
        Keyboard::shared().resetForTesting();
        // Views already in the root: the boxes go in at index 5, over the game's own views.
        for (int i = 0; i < 6; ++i)
            m_root->addSubview(std::make_shared<platform::View>());

        test::RuntimeHarness::Options options;
        options.registerScript = [](ScriptRegistry& registry, NativeContext&) { registerTextInputClass(registry); };
        m_harness = std::make_unique<test::RuntimeHarness>(options);
        m_harness->start();
        // Two pixels per page point over a view scale of 2 gives a factor of 1, so most tests can
        // compare frames with the very numbers they passed in.
        DisplayMetrics::setViewSize(375, 667, 2);

        InputBoxImp::PlayerServices services;
        // These callbacks capture the fixture by pointer, so the input must not call them once the
        // fixture's members are gone.
        services.rootView = [this] { return m_root; };
        services.hooks.contentScaleFactor = [this] { return m_contentScale; };
        // Offsets are kept in order of arrival, so m_offsets.back() is the latest answer.
        services.hooks.offsetForKeyBoard = [this](double offset, bool visible) {
            m_offsets.emplace_back(offset, visible);
        };
        m_input = InputBoxImp::make(std::move(services));
        m_input->create();
        JSGlobalContextRef ctx = m_harness->globalContext();
        JSValueRef native = getPropertyByName(ctx, JSContextGetGlobalObject(ctx), "ostrel_native");
        setPropertyByName(ctx, native, "textInput", toScriptValue(ctx, &imp()));
        // Both callbacks write to the one array, so a test sees the order of events across them as
        // well as their content.
        m_harness->run("var got = []; var input = ostrel_native.textInput;"
                       "input.notify = function (code, value) { got.push('notify ' + code + ' ' + value); };"
                       "input.wxnotify = function (code, value) { got.push('wxnotify ' + code + ' ' + value); };");
    }

    void TearDown() override
    {
        // The input goes first, while the script context and the members its callbacks use still
        // exist. Left to the destructors, m_offsets would go before it, being declared later.
        m_input.reset();
        m_harness.reset();
        DisplayMetrics::reset();
        Keyboard::shared().resetForTesting();
        platform::Screen::main().resetForTesting();
    }

    // The cast is unchecked; it holds because SetUp makes m_input through InputBoxImp::make.
    InputBoxImp& imp() { return *static_cast<InputBoxImp*>(m_input.get()); }
    // Neither this nor bar() checks for null; the tests call them only after a show.
    OstrelInputBoxIOS& box() { return *imp().inputBox(); }
    OstrelWXKeyboard& bar() { return *imp().keyboardBar(); }
    void run(const std::string& script) { m_harness->run(script); }
    // What script was told since the last call.
    std::string takeEvents()
    {
        std::string events = m_harness->json("got");
        // The callbacks look got up by name on each call, so they push into the new array from
        // here on. Without the swap, later expectations would see the old events again.
        m_harness->run("got = [];");
        return events;
    }
    std::size_t indexInRoot(const platform::View* view) const
    {
        const auto& children = m_root->subviews();
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (children[i].get() == view)
                return i;
        }
        // A view that is not in the root gives the child count, one past the last index, so it
        // cannot be mistaken for a child.
        return children.size();
    }
    Keyboard& keyboard() { return Keyboard::shared(); }

    std::shared_ptr<platform::View> m_root = std::make_shared<platform::View>(Rect {0, 0, 375, 667});
    std::unique_ptr<test::RuntimeHarness> m_harness;
    std::shared_ptr<ITextInput> m_input;
    double m_contentScale = 2;
    std::vector<std::pair<double, bool>> m_offsets;
};

TEST_F(TextInputTest, ShowingAnotherBoxClosesTheOpenOneFirst)
{
    // The class is known to script but cannot be constructed there, which is why SetUp makes the
    // object natively and hangs it on ostrel_native.
    EXPECT_EQ(m_harness->string("try { new ostrel_native.TextInput(); 'made' } catch (e) { String(e) }"),
              "TypeError: function is not a constructor");
    run("input.show(2, 1, JSON.stringify({x: 10, y: 20, w: 100, h: 60, text: 'old'}));");
    // The reference is read again after the box has closed, so the view has to outlive its removal
    // from the root.
    OstrelMultiLineEdit& multi = *box().multiLineEdit();
    // The root already holds six views, so a box that was merely appended would be at 6.
    EXPECT_EQ(indexInRoot(&multi), 5u);
    EXPECT_TRUE(multi.isFirstResponder());
    EXPECT_EQ(multi.text(), "old");

    // The open box's close reaches script before the new box takes the keyboard.
    run("input.show(1, 2, JSON.stringify({x: 10, y: 20, w: 100, h: 30}));"
        "got.push('single open: ' + (got.length === 1));");
    // Code 2 is a close, and its value is the id given to show: 1 is the multi-line box. Script
    // checks the length right after show returns, so the event has to arrive inside that call.
    EXPECT_EQ(takeEvents(), R"(["notify 2 1","single open: true"])");
    EXPECT_EQ(multi.superview(), nullptr);
    EXPECT_EQ(box().editingView(), box().singleLineEdit().get());
    EXPECT_TRUE(box().singleLineEdit()->isFirstResponder());

    run("input.hide(); input.hide();");
    EXPECT_EQ(takeEvents(), R"(["notify 2 2"])") << "a second hide finds nothing open";
    EXPECT_FALSE(keyboard().isShown());
    EXPECT_EQ(imp().currentKind(), 1) << "hide keeps the kind";
}

TEST_F(TextInputTest, OneLineLimitCountsUtf16AndNeverSplitsACharacter)
{
    run("input.show(1, 1, JSON.stringify({maxLength: 3, inputType: 'password'}));");
    OstrelSingleLineEdit& field = *box().singleLineEdit();
    EXPECT_TRUE(field.isSecureTextEntry());
    keyboard().type("abcde");
    EXPECT_EQ(field.text(), "abc");
    EXPECT_EQ(field.displayedText(), "\u2022\u2022\u2022") << "a password is never shown";

    // An astral character takes two units; at the limit it goes whole.
    field.setText("ab");
    keyboard().type("\U0001F600");
    // Two units are used and the emoji needs two more, which makes four. A cut at three would
    // leave half a surrogate pair, so the whole character is dropped.
    EXPECT_EQ(field.text(), "ab");

    // While an input method composes, the field keeps its text and script gets the cut one.
    keyboard().compose("cd");
    // The limit may be exceeded only until the commit: the field holds four units while script is
    // told "abc". The commit then replaces the composed "cd" with "c".
    EXPECT_EQ(field.text(), "abcd");
    keyboard().commit("c");
    EXPECT_EQ(field.text(), "abc");
    EXPECT_EQ(takeEvents(), R"(["notify 1 abc","notify 1 ab","notify 1 abc","notify 1 abc"])");

    // No limit: the page's -1.
    run("input.show(1, 2, JSON.stringify({maxLength: -1}));");
    keyboard().type("abcdefgh");
    // The first event is the close of box 1, which was still open at the second show. The text
    // starts without the earlier "abc", since these options carry none.
    EXPECT_EQ(takeEvents(), R"(["notify 2 1","notify 1 abcdefgh"])");
}

TEST_F(TextInputTest, ReturnClosesTheOneLineBoxAndBreaksTheLineOfTheMultiLineBox)
{
    // The page always sends maxLength; a box without one has a limit of 0.
    run("input.show(1, 4, JSON.stringify({maxLength: -1}));");
    keyboard().type("x");
    keyboard().pressReturn();
    EXPECT_EQ(takeEvents(), R"(["notify 1 x","notify 2 4"])");
    EXPECT_EQ(box().singleLineEdit()->superview(), nullptr);
    EXPECT_FALSE(keyboard().isShown());

    run("input.show(2, 5, JSON.stringify({inputType: 'tel'}));");
    OstrelMultiLineEdit& multi = *box().multiLineEdit();
    EXPECT_EQ(multi.keyboardType(), platform::TextInputView::KeyboardDecimalPad);
    keyboard().type("a");
    keyboard().pressReturn();
    EXPECT_EQ(multi.text(), "a\n");
    // Here return is ordinary input: it extends the text, is reported with code 1 and brings no
    // close event.
    EXPECT_EQ(takeEvents(), R"(["notify 1 a","notify 1 a\n"])");
    EXPECT_TRUE(multi.isFirstResponder());
}

TEST_F(TextInputTest, SetBoundMovesOnlyAMultiLineBoxAndSetTextRestyles)
{
    run("input.show(2, 1, JSON.stringify({x: 10, y: 100, w: 200, h: 50}));");
    run("input.setBound(JSON.stringify({y: 200, height: 80}));");
    // Bounds are merged: only y and the height are given, so x 10 and width 200 stay. The key is
    // "height" here, whereas show takes "h".
    EXPECT_EQ(box().multiLineEdit()->frame(), (Rect {10, 200, 200, 80}));
    run("input.setText('hi', 0xff0000);");
    EXPECT_EQ(box().multiLineEdit()->text(), "hi");
    EXPECT_EQ(box().multiLineEdit()->textColor(), platform::Color::redColor());

    run("input.show(1, 2, JSON.stringify({x: 10, y: 100, w: 200, h: 50}));");
    Rect single = box().singleLineEdit()->frame();
    run("input.setBound(JSON.stringify({y: 200, height: 80}));");
    EXPECT_EQ(box().singleLineEdit()->frame(), single);
}

TEST_F(TextInputTest, PagePointsScaleByPixelsPerPointOverTheViewsScale)
{
    const char* options = "JSON.stringify({x: 10, y: 20, w: 100, h: 40, font_size: 16, font_color: 0x00ff00,"
                          " textAlign: 'center', text: 't'})";
    // A 2x screen whose view has scale 2: page points are view points.
    run(std::string("input.show(1, 1, ") + options + ");");
    OstrelSingleLineEdit& field = *box().singleLineEdit();
    EXPECT_EQ(field.frame(), (Rect {10, 20, 100, 40}));
    EXPECT_EQ(field.font().pointSize, 16);
    EXPECT_EQ(field.textColor(), (platform::Color {0, 1, 0, 1}));
    EXPECT_EQ(field.textAlignment(), platform::TextInputView::AlignmentCenter);
    EXPECT_EQ(box().scaleY(), 1);

    // Three pixels per page point on a view of scale 2: everything grows by half.
    DisplayMetrics::setViewSize(375, 667, 3);
    run(std::string("input.show(1, 2, ") + options + ");");
    // The factor is 3 / 2 = 1.5, so x 10 becomes 15, width 100 becomes 150 and the font 16 becomes
    // 24. The field reference is still good because the second show reuses the same one-line view.
    EXPECT_EQ(field.frame(), (Rect {15, 30, 150, 60}));
    EXPECT_EQ(field.font().pointSize, 24);
    EXPECT_EQ(box().scaleY(), 1.5f);

    // A box lower than one line of its font grows to the line.
    run("input.show(1, 3, JSON.stringify({h: 2, font_size: 20}));");
    // The height 2 scales to 3 and the font 20 to 30, so the minimum is measured on the scaled
    // font and rounded up to whole points.
    EXPECT_EQ(field.frame().height(), std::ceil(platform::TextLayout::lineHeight(30)));

    EXPECT_EQ(OstrelInputBoxIOS::TextAlignFromString(std::string("right")), 2);
    // An unknown name and a missing one both fall back to 0.
    EXPECT_EQ(OstrelInputBoxIOS::TextAlignFromString(std::string("justify")), 0);
    EXPECT_EQ(OstrelInputBoxIOS::TextAlignFromString(std::nullopt), 0);
}

TEST_F(TextInputTest, OnlyADockedKeyboardLiftsTheGame)
{
    run("input.show(1, 1, JSON.stringify({y: 500, h: 30, font_size: 10}));");
    // The box's lower edge plus five points is 535. A docked keyboard gives 451 - 535 = -84; any
    // other mode measures from the screen's bottom, 667 - 535 = 132.
    double bottom = 500 + 30 + 5;
    // Calling back() on an empty vector is undefined, so the test has to stop here if no offset
    // came.
    ASSERT_FALSE(m_offsets.empty());
    EXPECT_EQ(m_offsets.back(), std::make_pair(451 - bottom, true));

    keyboard().setModeForTesting(Keyboard::Mode::Split);
    EXPECT_EQ(m_offsets.back(), std::make_pair(667 - bottom, false));
    keyboard().setModeForTesting(Keyboard::Mode::Floating);
    EXPECT_EQ(m_offsets.back(), std::make_pair(667 - bottom, false));
    keyboard().setModeForTesting(Keyboard::Mode::Docked);
    // Docking again gives the first value back: the offset is worked out afresh each time and does
    // not add up.
    EXPECT_EQ(m_offsets.back(), std::make_pair(451 - bottom, true));

    run("input.hide();");
    EXPECT_FALSE(m_offsets.back().second) << "the closing keyboard lets the game down";
}

TEST_F(TextInputTest, KeyboardBarConfirmsAndEndsOncePerEditing)
{
    // With confirmHold the return key only confirms.
    run("input.show(3, 0, JSON.stringify({confirmHold: true}));");
    EXPECT_EQ(indexInRoot(&bar()), 5u);
    keyboard().type("hi");
    keyboard().pressReturn();
    // Code 1 carries the keyboard's top, 2 the typed text and 3 the confirmed text. No 4, the end
    // of editing, may appear yet.
    EXPECT_EQ(takeEvents(), R"(["wxnotify 1 451","wxnotify 2 hi","wxnotify 3 hi"])");
    EXPECT_TRUE(bar().textField()->isFirstResponder());
    EXPECT_EQ(bar().frame().maxY(), 451) << "the bar rests on the keyboard";

    // setText addresses the bar and ignores the colour; hide ends the editing once.
    run("input.setText('new', 0xff0000); input.hide();");
    // Text set from script sends no code 2; it shows up only as the value of the end event.
    EXPECT_EQ(takeEvents(), R"(["wxnotify 4 new"])");
    EXPECT_EQ(bar().superview(), nullptr);

    // Without it, return confirms and ends, once.
    run("input.show(3, 0, '{}');");
    keyboard().type("ok");
    keyboard().pressReturn();
    EXPECT_EQ(takeEvents(), R"(["wxnotify 1 451","wxnotify 2 ok","wxnotify 3 ok","wxnotify 4 ok"])");
    EXPECT_EQ(bar().superview(), nullptr);
    EXPECT_FALSE(keyboard().isShown());

    // Options that are no text at all take the bar away instead.
    run("input.show(3, 0, '{}'); input.show(3, 0, '');");
    EXPECT_EQ(bar().superview(), nullptr);
}

TEST_F(TextInputTest, KeyboardBarLimitsItsText)
{
    run("input.show(3, 0, JSON.stringify({defaultValue: 'abcdef', maxLength: 4}));");
    EXPECT_EQ(bar().textField()->text(), "abcd");
    keyboard().type("xy");
    EXPECT_EQ(bar().textField()->text(), "abcd");
    run("input.setText('123456', 0);");
    EXPECT_EQ(bar().textField()->text(), "1234");
    // The limit cuts text set from script too, and "1234" reaches the field without being
    // reported.
    EXPECT_EQ(takeEvents(), R"(["wxnotify 1 451","wxnotify 2 abcd"])");

    run("input.hide(); input.show(3, 0, JSON.stringify({defaultValue: 'abcdef', maxLength: 0}));");
    EXPECT_EQ(bar().textField()->text(), "abcdef") << "0 is no limit";
}

TEST_F(TextInputTest, MultiLineBarGrowsToFiveLinesThenScrolls)
{
    run("input.show(3, 0, JSON.stringify({multiple: 'yes', confirmType: 'SEND'}));");
    EXPECT_EQ(bar().sendBtn()->titleForState(platform::Button::State::Normal), "Send");
    EXPECT_EQ(bar().sendBtn()->superview().get(), &bar());
    EXPECT_EQ(bar().textField()->superview(), nullptr);
    double line = std::ceil(platform::TextLayout::lineHeight(18));
    EXPECT_EQ(bar().frame().height(), line + 20);

    keyboard().type("1");
    // Six returns after the first character make seven lines. From the fifth on, shown stays at 5
    // * line, and as the lower edge stays at 451 the bar grows upwards.
    for (int lines = 2; lines <= 7; ++lines) {
        keyboard().pressReturn();
        double shown = std::min(lines, 5) * line;
        EXPECT_EQ(bar().frame().height(), shown + 20) << lines << " lines";
        EXPECT_EQ(bar().frame().maxY(), 451);
        EXPECT_EQ(bar().sendBtn()->frame().height(), shown + 20);
        EXPECT_EQ(bar().line()->frame().height(), shown + 10);
    }
    EXPECT_GT(bar().textView()->contentOffset().y, 0) << "past five lines the view scrolls";

    // The send button confirms and ends.
    takeEvents();
    EXPECT_TRUE(bar().sendBtn()->press());
    // All six line breaks are sent, including those of lines scrolled out of sight.
    EXPECT_EQ(takeEvents(), R"(["wxnotify 3 1\n\n\n\n\n\n","wxnotify 4 1\n\n\n\n\n\n"])");
    EXPECT_EQ(bar().superview(), nullptr);

    // One-line bars take their return key from the confirm type.
    run("input.show(3, 0, JSON.stringify({confirmType: 'SEND'}));");
    EXPECT_EQ(bar().textField()->returnKeyType(), platform::TextInputView::ReturnSend);
}

TEST_F(TextInputTest, KeyboardBarReportsTheKeyboardTopOrTheScreenHeight)
{
    // A floating keyboard is reported where it is; the bar stays at the screen's bottom.
    keyboard().setModeForTesting(Keyboard::Mode::Floating);
    run("input.show(3, 0, '{}');");
    EXPECT_EQ(takeEvents(), R"(["wxnotify 1 225"])");
    EXPECT_EQ(bar().frame().maxY(), 667);
    run("input.hide();");
    takeEvents();

    // Docked, the bar slides with the keyboard's animation.
    keyboard().setModeForTesting(Keyboard::Mode::Docked);
    // The earlier show may have animated as well; without this reset lastDuration could be a
    // leftover.
    platform::Animation::resetForTesting();
    run("input.show(3, 0, '{}');");
    EXPECT_EQ(platform::Animation::lastDuration(), Keyboard::kAnimationDuration);
    EXPECT_EQ(takeEvents(), R"(["wxnotify 1 451"])");

    // Shown again while the keyboard is already up, no frame arrives: the screen height goes.
    run("input.show(3, 0, '{}');");
    // Showing the bar over itself sends no code 4 in between; only the start is reported again.
    EXPECT_EQ(takeEvents(), R"(["wxnotify 1 667"])");
}

} // namespace
