/*
 * Turns the keyboard edits handled by TextInputView into a notification and delegate calls. The
 * delegate is optional: without one, typed text is accepted and the return key does nothing.
 */
#include "platform/ui/TextField.h"

#include "platform/app/NotificationCenter.h"
#include "platform/text/TextLayout.h"

#include <cmath>

namespace ostrel::platform {

const std::string TextField::TextDidChangeNotification = "UITextFieldTextDidChangeNotification";

TextField::TextField(const Rect& frame)
    : TextInputView(frame)
{
}

// Width comes from measuring a single line without a limit; height comes from the font, rounded up
// to a whole point, so an empty field keeps its height.
Size TextField::sizeThatFits(const Size&) const
{
    Size one = TextLayout::measure(text(), font().pointSize, {}, 1);
    return {one.width, std::ceil(font().lineHeight())};
}

void TextField::pressReturn()
{
    if (!isReturnKeyEnabled())
        return;
    if (m_delegate)
        m_delegate->textFieldShouldReturn(*this);
}

std::string TextField::displayedText() const
{
    if (!isSecureTextEntry())
        return text();
    std::string bullets;
    for (unsigned char c : text()) {
        // Counts only bytes that start a UTF-8 character: "é" is C3 A9, and A9 is skipped, leaving
        // one bullet.
        if ((c & 0xC0) != 0x80)
            bullets += "\u2022";
    }
    return bullets;
}

void TextField::textDidChange()
{
    NotificationCenter::defaultCenter().post(TextDidChangeNotification, this);
}

void TextField::didEndEditing()
{
    if (m_delegate)
        m_delegate->textFieldDidEndEditing(*this);
}

bool TextField::shouldInsertText(const std::string& text)
{
    return !m_delegate || m_delegate->textFieldShouldChangeCharacters(*this, text);
}

} // namespace ostrel::platform
