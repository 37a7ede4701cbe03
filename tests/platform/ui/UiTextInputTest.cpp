/*
 * Checks text entry from end to end: which control holds the keyboard, what the keyboard
 * announces, and what typing does to a field or a text view. A control becomes first responder,
 * the shared keyboard then sends its input to that control, and the control reports to its
 * delegate or through the notification center. The fixture records all of these in vectors that
 * the tests compare. Screen, keyboard and notification center are shared by the process, so setup
 * and teardown put them in a known state.
 */
#include "platform/app/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ostrel::platform;

namespace {

// One recorder serves both controls, so the log also shows the order of events between the field
// and the text view. Each entry holds the control's text at the moment of the call.
struct InputRecorder : TextFieldDelegate, TextViewDelegate {
    bool textFieldShouldReturn(TextField& field) override
    {
        events.push_back("return:" + field.text());
        return true;
    }
    void textFieldDidEndEditing(TextField& field) override { events.push_back("end:" + field.text()); }
    void textViewDidChange(TextView& view) override { events.push_back("change:" + view.text()); }
    std::vector<std::string> events;
};

class UiTextInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Screen::main().resetForTesting();
        Keyboard::shared().resetForTesting();
        auto& center = NotificationCenter::defaultCenter();
        // The callbacks capture the fixture, while the notification center outlives it. The tokens
        // are kept so that teardown can remove both observers before the fixture is destroyed.
        m_frameObserver = center.addObserver(Keyboard::WillChangeFrameNotification, nullptr,
                                             [this](const Notification& n) {
                                                 frames.push_back(Keyboard::frameEnd(n));
                                                 durations.push_back(Keyboard::animationDuration(n));
                                             });
        m_changeObserver = center.addObserver(TextField::TextDidChangeNotification, nullptr,
                                              [this](const Notification& n) {
                                                  // The cast is unchecked and holds only because this
                                                  // notification is sent with a text field as its
                                                  // object. The text is copied at once, so later edits
                                                  // do not alter earlier entries.
                                                  changes.push_back(static_cast<const TextField*>(n.object)->text());
                                              });
        field->setDelegate(&recorder);
        view->setDelegate(&recorder);
    }
    void TearDown() override
    {
        // The observers go first, so resetting the keyboard afterwards cannot add to the recorded
        // frames.
        NotificationCenter::defaultCenter().removeObserver(m_frameObserver);
        NotificationCenter::defaultCenter().removeObserver(m_changeObserver);
        Keyboard::shared().resetForTesting();
    }

    std::shared_ptr<View> root = std::make_shared<View>(Rect {0, 0, 375, 667});
    std::shared_ptr<TextField> field = std::make_shared<TextField>(Rect {10, 10, 200, 30});
    std::shared_ptr<TextView> view = std::make_shared<TextView>(Rect {10, 60, 200, 100});
    InputRecorder recorder;
    std::vector<Rect> frames;
    std::vector<double> durations;
    std::vector<std::string> changes;
    NotificationCenter::Token m_frameObserver = 0;
    NotificationCenter::Token m_changeObserver = 0;
};

// Docked, the keyboard ends at the bottom of the 667-point screen: 451 + 216 = 667. Hidden, it has
// the same size but starts at 667, just below the edge.
const Rect kDocked {0, 451, 375, 216};
const Rect kHidden {0, 667, 375, 216};

TEST_F(UiTextInputTest, FirstResponderOpensAndClosesTheKeyboardWithFrameNotifications)
{
    EXPECT_FALSE(field->becomeFirstResponder()) << "a control outside any tree cannot take the keyboard";
    EXPECT_TRUE(frames.empty());

    root->addSubview(field);
    root->addSubview(view);
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(frames, (std::vector<Rect> {kDocked}));
    // A single duration means that opening the keyboard was announced once.
    EXPECT_EQ(durations, (std::vector<double> {Keyboard::kAnimationDuration}));

    // Handing the keyboard over ends the first control's editing, and the keyboard stays.
    ASSERT_TRUE(view->becomeFirstResponder());
    // The entry is "end:" with nothing after it because the field was still empty when it gave up
    // the keyboard.
    EXPECT_EQ(recorder.events, (std::vector<std::string> {"end:"}));
    EXPECT_EQ(frames.back(), kDocked);

    // Splitting or floating a shown keyboard reports its new frame; x or bottom leave the edges.
    Keyboard::shared().setModeForTesting(Keyboard::Mode::Split);
    EXPECT_LT(frames.back().maxY(), 667);
    Keyboard::shared().setModeForTesting(Keyboard::Mode::Floating);
    EXPECT_NE(frames.back().x(), 0);
    Keyboard::shared().setModeForTesting(Keyboard::Mode::Docked);
    EXPECT_EQ(frames.back(), kDocked);

    EXPECT_TRUE(view->resignFirstResponder());
    EXPECT_EQ(frames.back(), kHidden);
    EXPECT_FALSE(Keyboard::shared().isShown());
}

TEST_F(UiTextInputTest, EditingEndsOnceWhetherResignedOrTakenOutOfTheTree)
{
    root->addSubview(field);
    field->becomeFirstResponder();
    field->resignFirstResponder();
    // The field no longer has the keyboard, so this second call must not report another end.
    field->resignFirstResponder();
    EXPECT_EQ(recorder.events, (std::vector<std::string> {"end:"}));

    // Taking the field's container out of the tree resigns it, once.
    auto bar = std::make_shared<View>();
    root->addSubview(bar);
    bar->addSubview(field);
    field->becomeFirstResponder();
    // Only the container is removed; the field is still its subview, yet it loses the keyboard
    // because it left the tree with it. The repeated removal finds no superview and reports
    // nothing.
    bar->removeFromSuperview();
    bar->removeFromSuperview();
    EXPECT_EQ(recorder.events, (std::vector<std::string> {"end:", "end:"}));
    EXPECT_FALSE(Keyboard::shared().isShown());
}

TEST_F(UiTextInputTest, TypingComposingAndCommittingTellTheFieldsObservers)
{
    root->addSubview(field);
    EXPECT_FALSE(Keyboard::shared().type("x")) << "nothing to type into";
    field->becomeFirstResponder();
    Keyboard::shared().type("ab");
    Keyboard::shared().compose("n");
    // Each composition replaces the marked text before it instead of adding to it, so "n" then
    // "ni" gives "abni", not "abnni".
    Keyboard::shared().compose("ni");
    EXPECT_TRUE(field->hasMarkedText());
    EXPECT_EQ(field->markedText(), "ni");
    Keyboard::shared().commit("你");
    EXPECT_FALSE(field->hasMarkedText());
    // Deleting removes the whole committed character, although it takes three bytes in UTF-8, and
    // leaves "ab".
    Keyboard::shared().deleteBackward();
    EXPECT_EQ(changes, (std::vector<std::string> {"ab", "abn", "abni", "ab你", "ab"}));

    // Text set from code tells nobody and ends a composition.
    Keyboard::shared().compose("x");
    field->setText("set");
    EXPECT_FALSE(field->hasMarkedText());
    // Five changes were recorded before; composing "x" is the sixth, and setting the text from
    // code adds none.
    EXPECT_EQ(changes.size(), 6u);

    field->setSecureTextEntry(true);
    // Secure entry shows one bullet for each of the three characters of "set".
    EXPECT_EQ(field->displayedText(), "\u2022\u2022\u2022");
}

TEST_F(UiTextInputTest, ReturnKeyAsksTheFieldsDelegateAndBreaksTheViewsLine)
{
    root->addSubview(field);
    root->addSubview(view);
    field->setEnablesReturnKeyAutomatically(true);
    field->becomeFirstResponder();
    // The field is empty and its return key follows the text, so the delegate is not asked. The
    // same key works once "go" has been typed.
    Keyboard::shared().pressReturn();
    EXPECT_TRUE(recorder.events.empty()) << "the return key is disabled while the text is empty";
    Keyboard::shared().type("go");
    Keyboard::shared().pressReturn();
    EXPECT_EQ(recorder.events, (std::vector<std::string> {"return:go"}));

    recorder.events.clear();
    // Moving the keyboard to the text view ends the field's editing first, so "end:go" comes
    // before the changes of the view.
    view->becomeFirstResponder();
    Keyboard::shared().type("a");
    // In a text view the return key is ordinary input: it adds a line break and is reported as a
    // change.
    Keyboard::shared().pressReturn();
    EXPECT_EQ(view->text(), "a\n");
    EXPECT_EQ(recorder.events, (std::vector<std::string> {"end:go", "change:a", "change:a\n"}));
}

TEST_F(UiTextInputTest, TextViewContentGrowsByLinesAndScrollsToTheEnd)
{
    // With inset and padding at zero, the content height is made of lines and spacing alone and
    // can be compared exactly.
    view->setTextContainerInset({});
    view->setLineFragmentPadding(0);
    view->setAttributedText("", Font::systemFontOfSize(10), {});
    double line = TextLayout::lineHeight(10);
    EXPECT_EQ(view->contentSize().height, line) << "an empty text still has the caret's line";
    view->setText("a\n");
    // The line break at the end opens a second, empty line, which counts in full.
    EXPECT_EQ(view->contentSize().height, 2 * line);
    view->setText("a\nb\nc");
    EXPECT_EQ(view->contentSize().height, 3 * line);
    // Spacing adds below every line but the last; negative spacing counts as none.
    view->setAttributedText("a\nb\nc", Font::systemFontOfSize(10), {2, 3});
    // Three lines leave two gaps, and each gap gets both spacings, 2 and 3, so 10 points are added
    // to the lines.
    EXPECT_EQ(view->contentSize().height, 3 * line + 2 * 2 + 2 * 3);
    view->setAttributedText("a\nb\nc", Font::systemFontOfSize(10), {-2, -3});
    EXPECT_EQ(view->contentSize().height, 3 * line);

    view->setFrame({0, 0, 200, line});
    // Position 5 is the end of the five-character text, on the third line. The view is now one
    // line tall, so the two lines above must scroll out of sight.
    view->scrollRangeToVisible(5, 0);
    EXPECT_EQ(view->contentOffset().y, 2 * line);
}

TEST_F(UiTextInputTest, ButtonTitlesByStateAndTaps)
{
    auto button = std::make_shared<Button>(Rect {0, 0, 60, 40});
    root->addSubview(button);
    int taps = 0;
    button->addTouchUpInside([&] { ++taps; });
    button->setTitle("Send");
    // A title set without naming a state also serves the states that have none of their own.
    EXPECT_EQ(button->titleForState(Button::State::Highlighted), "Send");
    EXPECT_EQ(button->displayedText(), "Send");
    EXPECT_TRUE(button->press());
    button->setEnabled(false);
    EXPECT_FALSE(button->press());
    // The button is enabled again before it is hidden, so the next refusal is due to hiding alone.
    // Only the first of the three presses runs the action.
    button->setEnabled(true);
    button->setHidden(true);
    EXPECT_FALSE(button->press());
    EXPECT_EQ(taps, 1);

    // The animation record is shared, so it is cleared here to make the count below exactly this
    // one call.
    Animation::resetForTesting();
    Animation::animateWithDuration(0.3, [&] { button->setFrame({0, 10, 60, 40}); });
    EXPECT_EQ(button->frame().y(), 10) << "applied at once";
    EXPECT_EQ(Animation::lastDuration(), 0.3);
    EXPECT_EQ(Animation::count(), 1);
}

} // namespace
