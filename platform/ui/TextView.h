#pragma once

// Stands in for a scrolling multi-line text view. Its content size follows the
// text laid out at the view's width (less the text-container inset and the
// line-fragment padding) with the font and the paragraph style of its
// attributed text; the return key inserts a line break. Keyboard edits tell the
// delegate. The view scrolls by its content offset; nothing is drawn.

#include "platform/ui/AttributedString.h"
#include "platform/ui/TextInputView.h"

#include <cstddef>
#include <optional>

namespace ostrel::platform {

class TextView;

class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual void textViewDidChange(TextView&) { }
};

// Spacing below each line and below each paragraph; negative values count as 0, as the
// phone's layout treats them.
struct ParagraphStyle {
    double lineSpacing = 0;
    double paragraphSpacing = 0;
    friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

class TextView : public TextInputView {
public:
    explicit TextView(const Rect& frame = {});

    TextViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(TextViewDelegate* delegate) { m_delegate = delegate; }

    // The text with one font and paragraph style throughout.
    void setAttributedText(const std::string& text, const Font& font, const ParagraphStyle& style);
    ParagraphStyle paragraphStyle() const { return m_paragraphStyle; }
    // Styled text: colour runs and links over one font and paragraph style.
    void setStyledText(const AttributedString& text, const Font& font, const ParagraphStyle& style);
    const AttributedString& styledText() const { return m_styledText; }
    // The colour link ranges are shown in; unset shows them in their runs' colour.
    const std::optional<Color>& linkTextColor() const { return m_linkTextColor; }
    void setLinkTextColor(const Color& color) { m_linkTextColor = color; }
    // The colour the byte at index is shown in.
    Color displayedColorAt(std::size_t index) const;

    Size contentSize() const;
    Point contentOffset() const { return m_contentOffset; }
    void setContentOffset(const Point& offset) { m_contentOffset = offset; }
    EdgeInsets contentInset() const { return m_contentInset; }
    void setContentInset(const EdgeInsets& inset) { m_contentInset = inset; }
    // The phone's defaults: 8 points above and below, 5 points of padding on each line.
    EdgeInsets textContainerInset() const { return m_textContainerInset; }
    void setTextContainerInset(const EdgeInsets& inset) { m_textContainerInset = inset; }
    double lineFragmentPadding() const { return m_lineFragmentPadding; }
    void setLineFragmentPadding(double padding) { m_lineFragmentPadding = padding; }
    // Scrolls so the end of the range is inside the view. The caret is always at the end
    // of the text, so that is the range asked for in practice.
    void scrollRangeToVisible(std::size_t location, std::size_t length);

    void pressReturn() override;
    std::string displayedText() const override { return text(); }

protected:
    void textDidChange() override;

private:
    TextViewDelegate* m_delegate = nullptr;
    ParagraphStyle m_paragraphStyle;
    AttributedString m_styledText;
    std::optional<Color> m_linkTextColor;
    Point m_contentOffset;
    EdgeInsets m_contentInset;
    EdgeInsets m_textContainerInset {8, 0, 8, 0};
    double m_lineFragmentPadding = 5;
};

} // namespace ostrel::platform
