/*
 * Computes the content height from measured lines plus paragraph spacing, and keeps a styled copy
 * of the text beside the plain one. Both setters replace the two together, and textDidChange
 * brings the copy back in line after keyboard edits.
 */
#include "platform/ui/TextView.h"

#include "platform/text/TextLayout.h"

#include <algorithm>
#include <cmath>

namespace ostrel::platform {

TextView::TextView(const Rect& frame)
    : TextInputView(frame)
{
}

void TextView::setAttributedText(const std::string& text, const Font& font, const ParagraphStyle& style)
{
    setText(text);
    setFont(font);
    m_paragraphStyle = style;
    m_styledText = AttributedString(text);
}

void TextView::setStyledText(const AttributedString& text, const Font& font, const ParagraphStyle& style)
{
    setAttributedText(text.text(), font, style);
    // Must follow setAttributedText, which resets the styled copy to plain text.
    m_styledText = text;
}

Color TextView::displayedColorAt(std::size_t index) const
{
    // On a link the link colour wins over the run's own colour; text without a run colour falls
    // back to textColor.
    if (m_linkTextColor && m_styledText.linkAt(index))
        return *m_linkTextColor;
    return m_styledText.colorAt(index).value_or(textColor());
}

// Three lines of 20 in two paragraphs, with line spacing 4 and paragraph spacing 6, give 60 + 8 +
// 6 = 74, and 90 with the default insets. Spacing counts only between lines and paragraphs, not
// after the last.
Size TextView::contentSize() const
{
    double lineWidth = frame().width() - m_textContainerInset.left - m_textContainerInset.right
        - 2 * m_lineFragmentPadding;
    double size = font().pointSize;
    double lineHeight = TextLayout::lineHeight(size);
    Size measured = TextLayout::measure(text(), size, {std::max(lineWidth, 1.0), 0}, 0);
    auto lines = lineHeight > 0 ? static_cast<long>(std::lround(measured.height / lineHeight)) : 0;
    // The caret after a final line break (or in an empty text) stands on a line of its own.
    if (text().empty() || text().back() == '\n')
        ++lines;
    long paragraphs = 1 + static_cast<long>(std::count(text().begin(), text().end(), '\n'));
    if (!text().empty() && text().back() == '\n')
        --paragraphs;
    double lineSpacing = std::max(0.0, m_paragraphStyle.lineSpacing);
    double paragraphSpacing = std::max(0.0, m_paragraphStyle.paragraphSpacing);
    double height = static_cast<double>(lines) * lineHeight + static_cast<double>(std::max(0L, lines - 1)) * lineSpacing
        + static_cast<double>(std::max(0L, paragraphs - 1)) * paragraphSpacing;
    return {frame().width(), height + m_textContainerInset.top + m_textContainerInset.bottom};
}

void TextView::scrollRangeToVisible(std::size_t, std::size_t)
{
    // Ignores the range and goes to the end: content 90 high in a view of 60 scrolls by 30,
    // shorter content by 0.
    double overflow = contentSize().height - frame().height();
    m_contentOffset = {0, std::max(0.0, overflow)};
}

void TextView::pressReturn()
{
    if (isReturnKeyEnabled())
        insertText("\n");
}

// Unmarking calls this with the text unchanged, and the comparison then keeps the colour runs and
// links.
void TextView::textDidChange()
{
    // Typed text carries no styles of its own.
    if (m_styledText.text() != text())
        m_styledText = AttributedString(text());
    if (m_delegate)
        m_delegate->textViewDidChange(*this);
}

} // namespace ostrel::platform
