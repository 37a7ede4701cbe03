/*
 * Keeps a bar of input controls above the on-screen keyboard and passes what happens there to a
 * TextInput. beginUpdateUI must come before the first show: it sizes the bar and creates the
 * controls from the font and edge set by then. show picks the text field or the text view, fills
 * it and gives it focus; after that, keyboard notifications move the bar, while control callbacks
 * report edits. Both paths share m_keyboardY, the height on screen where the bar's lower edge
 * rests, so a bar that grows with its text stays on the keyboard.
 */
#include "runtime/ios/input/OstrelWXKeyboard.h"

#include "platform/foundation/LocalizedUIKitString.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "runtime/ios/input/InputTextLimit.h"
#include "runtime/web/input/TextInput.h"
#include "runtime/web/input/TextInputConfig.h"

#include <algorithm>
#include <cmath>

namespace ostrel {

namespace {

constexpr double kButtonWidth = 60;

int returnKeyFor(std::int32_t confirmType)
{
    switch (confirmType) {
    case TextInputConfig::Next:
        return platform::TextInputView::ReturnNext;
    case TextInputConfig::Search:
        return platform::TextInputView::ReturnSearch;
    case TextInputConfig::Go:
        return platform::TextInputView::ReturnGo;
    case TextInputConfig::Send:
        return platform::TextInputView::ReturnSend;
    default:
        return platform::TextInputView::ReturnDone;
    }
}

// show passes these words to localizedUIKitString, so they are lookup keys as well as titles. Keep
// the cases in step with returnKeyFor, or the two modes would offer different confirmations for
// the same config.
const char* buttonTitleFor(std::int32_t confirmType)
{
    switch (confirmType) {
    case TextInputConfig::Next:
        return "Next";
    case TextInputConfig::Search:
        return "Search";
    case TextInputConfig::Go:
        return "Go";
    case TextInputConfig::Send:
        return "Send";
    default:
        return "Done";
    }
}

} // namespace

std::shared_ptr<OstrelWXKeyboard> OstrelWXKeyboard::initWithFrame(const platform::Rect& frame)
{
    auto bar = std::make_shared<OstrelWXKeyboard>(Token {}, frame);
    // The notification center holds the callback, so a strong pointer in it would keep the bar
    // alive and its destructor, which removes the observers, would not run. The registration sits
    // here and not in the constructor because no shared_ptr owns the bar until make_shared
    // returns.
    std::weak_ptr<OstrelWXKeyboard> weak = bar;
    auto follow = [weak](const platform::Notification& n) {
        if (auto self = weak.lock())
            self->keyboardHandleNotify(n);
    };
    auto& center = platform::NotificationCenter::defaultCenter();
    bar->m_willChangeObserver = center.addObserver(platform::Keyboard::WillChangeFrameNotification, nullptr, follow);
    bar->m_didChangeObserver = center.addObserver(platform::Keyboard::DidChangeFrameNotification, nullptr, follow);
    return bar;
}

OstrelWXKeyboard::OstrelWXKeyboard(Token, const platform::Rect& frame)
    : View(frame)
{
    layer().borderWidth = 1;
    layer().borderColor = {165 / 255.0f, 165 / 255.0f, 165 / 255.0f, 1};
}

OstrelWXKeyboard::~OstrelWXKeyboard()
{
    // The text observer captures a bare this and the controls hold the bar as their delegate. The
    // controls are shared pointers handed out by the accessors and may outlive the bar, so both
    // links are cut here.
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(m_willChangeObserver);
    center.removeObserver(m_didChangeObserver);
    center.removeObserver(m_textObserver);
    if (m_textField)
        m_textField->setDelegate(nullptr);
    if (m_textView)
        m_textView->setDelegate(nullptr);
}

void OstrelWXKeyboard::beginUpdateUI(TextInput* textInput)
{
    m_textInput = textInput;
    platform::Rect screen = platform::Screen::main().bounds();
    // With a line height of 21.5 and an edge of 8 this gives 22 + 16 = 38.
    double height = std::ceil(m_font.lineHeight()) + 2 * m_topOrBottomEdge;
    setFrame({0, screen.height() - height, screen.width(), height});
    // Frame and button height must be set before setup(): the accessors called there create the
    // controls on first use and take their widths from the frame and their heights from m_btnH.
    m_btnH = height;
    setup();
}

void OstrelWXKeyboard::setup()
{
    addSubview(textView());
    addSubview(sendBtn());
    sendBtn()->addSubview(line());
    std::weak_ptr<OstrelWXKeyboard> weak = std::static_pointer_cast<OstrelWXKeyboard>(shared_from_this());
    sendBtn()->addTouchUpInside([weak] {
        if (auto self = weak.lock())
            self->onButtonSend();
    });
    addSubview(textField());
}

// Created on first use and kept, so a font or edge set later does not reach an existing field
// through here. The width leaves room for the button, although one-line mode does not show it.
const std::shared_ptr<platform::TextField>& OstrelWXKeyboard::textField()
{
    if (!m_textField) {
        double lineHeight = std::ceil(m_font.lineHeight());
        m_textField = std::make_shared<platform::TextField>(
            platform::Rect(0, m_topOrBottomEdge, frame().width() - kButtonWidth, lineHeight));
        // Limited to this field as the sender, so that changes in other text fields do not arrive
        // here.
        m_textObserver = platform::NotificationCenter::defaultCenter().addObserver(
            platform::TextField::TextDidChangeNotification, m_textField.get(),
            [this](const platform::Notification&) { textFieldTextDidChange(); });
        m_textField->setFont(m_font);
        m_textField->setDelegate(this);
        m_textField->setEnablesReturnKeyAutomatically(true);
    }
    return m_textField;
}

const std::shared_ptr<platform::TextView>& OstrelWXKeyboard::textView()
{
    if (!m_textView) {
        double lineHeight = std::ceil(m_font.lineHeight());
        m_textView = std::make_shared<platform::TextView>(
            platform::Rect(0, m_topOrBottomEdge, frame().width() - kButtonWidth, lineHeight));
        m_textView->setFont(m_font);
        m_textView->setDelegate(this);
        m_textView->setEnablesReturnKeyAutomatically(true);
        // Without inset and padding the content height comes from the text lines alone, which
        // resizeTextView compares with its line limit.
        m_textView->setTextContainerInset({});
        m_textView->setLineFragmentPadding(0);
    }
    return m_textView;
}

const std::shared_ptr<platform::Button>& OstrelWXKeyboard::sendBtn()
{
    if (!m_sendBtn) {
        m_sendBtn = std::make_shared<platform::Button>(
            platform::Rect(frame().width() - kButtonWidth, 0, kButtonWidth, m_btnH));
        m_sendBtn->setTitle("");
        m_sendBtn->setTitleColor({60 / 255.0f, 60 / 255.0f, 60 / 255.0f, 1});
        m_sendBtn->setBackgroundColor(platform::Color::whiteColor());
        m_sendBtn->setTitleFont(platform::Font::systemFontOfSize(14));
    }
    return m_sendBtn;
}

const std::shared_ptr<platform::View>& OstrelWXKeyboard::line()
{
    if (!m_line) {
        // Leaves 5 points free above and below: 28 high in a button of 38. resizeTextView keeps
        // the same margin.
        m_line = std::make_shared<platform::View>(platform::Rect(0, 5, 1, m_btnH - 10));
        m_line->setBackgroundColor({194 / 255.0f, 194 / 255.0f, 194 / 255.0f, 1});
    }
    return m_line;
}

// Zero and negative limits both mean no limit here.
std::string OstrelWXKeyboard::limited(const std::string& text) const
{
    return m_maxLength > 0 ? limitToUtf16Length(text, static_cast<std::size_t>(m_maxLength)) : text;
}

void OstrelWXKeyboard::show(const TextInputConfig& config)
{
    platform::Rect screen = platform::Screen::main().bounds();
    platform::Rect f = frame();
    setFrame({f.x(), screen.height() - f.height(), f.width(), f.height()});
    // Until a keyboard frame arrives the bar rests on the bottom of the screen. The resize methods
    // called below read this value, so it is reset before them.
    m_keyboardY = screen.height();
    // Cleared before the control gets focus, because a notification that arrives during
    // becomeFirstResponder sends the report and sets the flag again.
    m_showEventSend = false;

    m_multiline = config.multiple;
    m_confirmHold = config.confirmHold;
    m_maxLength = config.maxLength;
    m_text = limited(config.defaultValue);

    platform::TextInputView* control = nullptr;
    // The controls of the other mode are taken out first, as the same bar serves both modes from
    // one showing to the next.
    if (m_multiline) {
        textField()->removeFromSuperview();
        sendBtn()->setTitle(platform::localizedUIKitString(buttonTitleFor(config.confirmType)));
        textView()->setText(m_text);
        addSubview(textView());
        addSubview(sendBtn());
        resizeTextView();
        control = textView().get();
    } else {
        sendBtn()->removeFromSuperview();
        textView()->removeFromSuperview();
        textField()->setText(m_text);
        textField()->setReturnKeyType(returnKeyFor(config.confirmType));
        addSubview(textField());
        resizeTextField();
        control = textField().get();
    }
    // The keyboard's frame notifications may arrive from here, and report the position.
    control->becomeFirstResponder();
    // No notification has come during the focus change, so the position reported is still the
    // bottom of the screen. Setting the flag keeps later frame changes in this showing from
    // reporting again.
    if (!m_showEventSend && m_textInput) {
        m_showEventSend = true;
        m_textInput->wxNotify(1, static_cast<std::int32_t>(m_keyboardY));
    }
}

void OstrelWXKeyboard::setText(const std::string& text)
{
    m_text = limited(text);
    if (m_multiline) {
        textView()->setText(m_text);
        resizeTextView();
    } else {
        textField()->setText(m_text);
    }
}

void OstrelWXKeyboard::resizeTextField()
{
    double lineHeight = m_font.lineHeight();
    platform::Rect field = textField()->frame();
    textField()->setFrame({field.x(), field.y(), field.width(), lineHeight});
    double height = lineHeight + 2 * m_topOrBottomEdge;
    // The lower edge stays at m_keyboardY, so a change of height moves the top of the bar.
    setFrame({0, m_keyboardY - height, frame().width(), height});
}

void OstrelWXKeyboard::resizeTextView()
{
    const std::shared_ptr<platform::TextView>& view = textView();
    platform::EdgeInsets inset = view->textContainerInset();
    // Grows with the content up to m_maxLine lines, then scrolls. For a line height of 21.5, 3
    // lines and no insets the limit is ceil(64.5) = 65; with an edge of 8 the bar then stops
    // growing at 81.
    double limit = std::ceil(m_font.lineHeight() * m_maxLine + inset.top + inset.bottom);
    platform::Rect f = view->frame();
    view->setFrame({f.x(), f.y(), f.width(), std::min(view->contentSize().height, limit)});
    view->scrollRangeToVisible(view->text().size(), 0);

    double height = std::ceil(view->frame().height()) + 2 * m_topOrBottomEdge;
    setFrame({0, m_keyboardY - height, frame().width(), height});
    platform::Rect button = sendBtn()->frame();
    sendBtn()->setFrame({button.x(), button.y(), button.width(), height});
    platform::Rect separator = line()->frame();
    line()->setFrame({separator.x(), separator.y(), separator.width(), height - 10});
}

void OstrelWXKeyboard::textFieldTextDidChange()
{
    const std::shared_ptr<platform::TextField>& field = textField();
    std::string cut = limited(field->text());
    // Cutting marked text would cancel the input method's composition.
    if (cut.size() != field->text().size() && !field->hasMarkedText())
        field->setText(cut);
    if (m_textInput)
        m_textInput->wxNotify(2, cut);
}

// m_text still holds the previous text when it is compared, so a change that the limit cuts away
// entirely is not reported. The resize runs regardless, since marked text left in the view also
// affects its height.
void OstrelWXKeyboard::textViewDidChange(platform::TextView& view)
{
    std::string cut = limited(view.text());
    if (cut.size() != view.text().size() && !view.hasMarkedText())
        view.setText(cut);
    if (cut != m_text && m_textInput)
        m_textInput->wxNotify(2, view.text());
    m_text = cut;
    resizeTextView();
}

// Confirmation is reported first. With m_confirmHold the field keeps its focus for further input;
// otherwise giving up focus ends the editing, and textFieldDidEndEditing sends report 4 and hides.
bool OstrelWXKeyboard::textFieldShouldReturn(platform::TextField& field)
{
    if (m_textInput)
        m_textInput->wxNotify(3, field.text());
    if (m_confirmHold)
        return false;
    field.resignFirstResponder();
    return true;
}

void OstrelWXKeyboard::textFieldDidEndEditing(platform::TextField& field)
{
    if (!m_textInput)
        return;
    m_textInput->wxNotify(4, field.text());
    m_textInput->hide();
}

void OstrelWXKeyboard::onButtonSend()
{
    // Taken once, so that reports 3 and 4 carry the same text even if the view changes in between.
    std::string text = textView()->text();
    if (m_textInput)
        m_textInput->wxNotify(3, text);
    if (m_confirmHold)
        return;
    textView()->resignFirstResponder();
    // Only the text field has an end-of-editing handler in this class, so the text view's report 4
    // and the hide are made here. The pointer is tested again in case the owner detached during
    // the calls above.
    if (m_textInput) {
        m_textInput->wxNotify(4, text);
        m_textInput->hide();
    }
}

void OstrelWXKeyboard::keyboardHandleNotify(const platform::Notification& notification)
{
    double duration = platform::Keyboard::animationDuration(notification);
    platform::Rect keyboard = platform::Keyboard::frameEnd(notification);
    m_keyboardY = keyboard.y();
    if (!m_showEventSend && m_textInput) {
        m_showEventSend = true;
        m_textInput->wxNotify(1, static_cast<std::int32_t>(keyboard.y()));
    }
    platform::Rect screen = platform::Screen::main().bounds();
    bool visible = static_cast<int>(keyboard.width()) >= 1 && static_cast<int>(keyboard.height()) >= 1
        && keyboard.y() < screen.maxY();
    // A keyboard that does not fill the screen's width down to its lower edge counts as undocked,
    // and the bar goes to the screen's bottom. On a 1024 by 768 screen, a full-width keyboard 368
    // high is docked at y 400; at y 300 it ends at 668 and is not. The int cast forgives a gap of
    // less than a point at the right.
    bool undocked = keyboard.x() != 0 || static_cast<int>(screen.maxX() - keyboard.maxX()) != 0
        || keyboard.maxY() < screen.maxY();
    if (!visible || undocked)
        m_keyboardY = screen.height();
    updateViewPosWithKeyboardY(m_keyboardY, duration, visible);
}

void OstrelWXKeyboard::updateViewPosWithKeyboardY(double keyboardY, double duration, bool keyboardVisible)
{
    double height = frame().height();
    platform::Rect screen = platform::Screen::main().bounds();
    platform::Rect f = frame();
    // The minimum keeps the bar from sinking below the screen. With the keyboard's top at 400 and
    // a bar of 38, the bar moves to y 362.
    platform::Rect moved {f.x(), std::min(keyboardY, screen.height()) - height, f.width(), height};
    if (keyboardVisible)
        platform::Animation::animateWithDuration(duration, [&] { setFrame(moved); });
    else
        setFrame(moved);
}

} // namespace ostrel
