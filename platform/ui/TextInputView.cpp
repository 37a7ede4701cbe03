/*
 * Edits text at its end and tracks the composing tail by its start offset, while the shared
 * Keyboard holds first-responder status. Subclasses can refuse an insertion through
 * shouldInsertText and hear of edits through textDidChange.
 */
#include "platform/ui/TextInputView.h"

#include "platform/ui/Keyboard.h"

namespace ostrel::platform {

TextInputView::TextInputView(const Rect& frame)
    : View(frame)
{
}

TextInputView::~TextInputView()
{
    Keyboard::shared().forget(*this);
}

void TextInputView::setText(const std::string& text)
{
    m_text = text;
    m_markedStart = std::string::npos;
}

bool TextInputView::becomeFirstResponder()
{
    if (!m_editable)
        return false;
    return Keyboard::shared().makeFirstResponder(*this);
}

bool TextInputView::resignFirstResponder()
{
    Keyboard::shared().resign(*this);
    return true;
}

bool TextInputView::isFirstResponder() const
{
    return Keyboard::shared().firstResponder() == this;
}

void TextInputView::insertText(const std::string& text)
{
    // Asked before anything is erased, so a refusal leaves the composition as it was.
    if (!shouldInsertText(text))
        return;
    if (hasMarkedText())
        m_text.erase(m_markedStart);
    m_markedStart = std::string::npos;
    m_text += text;
    textDidChange();
}

void TextInputView::setMarkedText(const std::string& text)
{
    if (hasMarkedText())
        m_text.erase(m_markedStart);
    // The offset is taken after the old tail is gone and before the new one is added: "ab" with
    // "ni" marked starts at 2.
    m_markedStart = text.empty() ? std::string::npos : m_text.size();
    m_text += text;
    textDidChange();
}

void TextInputView::unmarkText()
{
    if (!hasMarkedText())
        return;
    m_markedStart = std::string::npos;
    textDidChange();
}

void TextInputView::deleteBackward()
{
    if (m_text.empty())
        return;
    // One character: back over UTF-8 continuation bytes to its lead byte.
    std::size_t end = m_text.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(m_text[end]) & 0xC0) == 0x80)
        --end;
    m_text.erase(end);
    // Deleting the last marked character brings the size down to the start offset, which ends the
    // composition.
    if (hasMarkedText() && m_markedStart >= m_text.size())
        m_markedStart = std::string::npos;
    textDidChange();
}

} // namespace ostrel::platform
