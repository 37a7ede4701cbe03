/*
 * Runs one field from startEditWithX until it leaves its parent view. The first start registers an
 * observer on the field's own change notification; each change then goes through
 * textFieldTextDidChange, which applies the limit and passes the text to the TextInput. That owner
 * is held as a raw pointer, so detachTextInput has to run before it is destroyed; editing still
 * works afterwards, but without reports.
 */
#include "runtime/ios/input/OstrelSingleLineEdit.h"

#include "runtime/ios/input/InputTextLimit.h"
#include "runtime/web/input/TextInput.h"

#include <algorithm>
#include <limits>

namespace ostrel {

std::shared_ptr<OstrelSingleLineEdit> OstrelSingleLineEdit::init(TextInput* textInput)
{
    return std::make_shared<OstrelSingleLineEdit>(Token {}, textInput);
}

OstrelSingleLineEdit::OstrelSingleLineEdit(Token, TextInput* textInput)
    : m_textInput(textInput)
{
    setDelegate(this);
    setReturnKeyType(ReturnDone);
    setBackgroundColor(platform::Color::whiteColor());
}

OstrelSingleLineEdit::~OstrelSingleLineEdit()
{
    stopObserving();
}

void OstrelSingleLineEdit::startEditWithX(double x, double y, double width, double height, float textSize,
                                          const platform::Color& textColor, std::int32_t maxLength, std::int32_t)
{
    // Replaces the constructor's white, so that the page shows through while editing.
    setBackgroundColor(platform::Color::clearColor());
    setFont(platform::Font::systemFontOfSize(textSize));
    setTextColor(textColor);
    setAutocorrectionType(AutocorrectionNo);
    setReturnKeyType(ReturnDone);
    // Never lower than one line of the font, whatever the page's box says.
    double inf = std::numeric_limits<double>::infinity();
    // Measured without bounds and only after setFont, since the result depends on the font. If the
    // font needs 22 and the page asks for 10, the field gets 22; a page height of 40 is kept.
    auto needed = static_cast<float>(sizeThatFits({inf, inf}).height);
    setFrame({x, y, width, std::max(height, static_cast<double>(needed))});
    m_maxLength = maxLength;
    // A second start without a removal in between keeps the existing observer, so a change is not
    // reported twice.
    if (!m_textObserver) {
        m_textObserver = platform::NotificationCenter::defaultCenter().addObserver(
            TextDidChangeNotification, static_cast<platform::TextField*>(this),
            [this](const platform::Notification&) { textFieldTextDidChange(); });
    }
}

// Both settings are written on each call, so going from "password" to "tel" also turns secure
// entry off again.
void OstrelSingleLineEdit::setInputType(const std::string& type)
{
    setSecureTextEntry(type == "password");
    setKeyboardType(type == "tel" ? KeyboardDecimalPad : KeyboardDefault);
}

void OstrelSingleLineEdit::textFieldTextDidChange()
{
    std::string limited = text();
    if (m_maxLength >= 0) {
        limited = limitToUtf16Length(text(), static_cast<std::size_t>(m_maxLength));
        // An input method's marked text is part of the field's text while it composes;
        // cutting it would cancel the composition, so the field is cut once it commits.
        if (limited.size() != text().size() && !hasMarkedText())
            TextField::setText(limited);
    }
    // While composing, the report may be shorter than what the field shows: the limit already
    // applies to it.
    if (m_textInput)
        m_textInput->notifyText(limited);
}

bool OstrelSingleLineEdit::textFieldShouldReturn(platform::TextField&)
{
    if (m_textInput)
        m_textInput->hide();
    return false;
}

void OstrelSingleLineEdit::removeFromSuperview()
{
    stopObserving();
    TextField::removeFromSuperview();
}

void OstrelSingleLineEdit::stopObserving()
{
    if (m_textObserver) {
        platform::NotificationCenter::defaultCenter().removeObserver(m_textObserver);
        // Zero marks "not observing": it makes a second call harmless and lets a later
        // startEditWithX register again. The observer captures a bare this, so it must not outlive
        // the object.
        m_textObserver = 0;
    }
}

} // namespace ostrel
