#pragma once

// Stands in for a label: read-only text, plain or with colour runs, in the
// system font of a given size. Nothing is drawn; tests read what it shows.

#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace ostrel::platform {

class Label : public View {
public:
    explicit Label(const Rect& frame = {});

    const std::string& text() const { return m_text.text(); }
    // Plain text: every character takes the label's text colour.
    void setText(const std::string& text) { m_text = AttributedString(text); }
    const AttributedString& attributedText() const { return m_text; }
    void setAttributedText(const AttributedString& text) { m_text = text; }

    double fontSize() const { return m_fontSize; }
    void setFontSize(double size) { m_fontSize = size; }
    // The bold face of the system font; measured as the regular one.
    bool isBold() const { return m_bold; }
    void setBold(bool bold) { m_bold = bold; }
    // Left 0, centre 1, right 2, as text inputs number them.
    int textAlignment() const { return m_textAlignment; }
    void setTextAlignment(int alignment) { m_textAlignment = alignment; }
    // Text drawn with a line through it (a struck-out old price).
    bool isStrikethrough() const { return m_strikethrough; }
    void setStrikethrough(bool strikethrough) { m_strikethrough = strikethrough; }
    Color textColor() const { return m_textColor; }
    void setTextColor(const Color& color) { m_textColor = color; }
    // 0 means as many lines as the text needs.
    int numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(int lines) { m_numberOfLines = lines < 0 ? 0 : lines; }

    // The colour the character at a byte index is shown in.
    Color colorAt(std::size_t index) const { return m_text.colorAt(index).value_or(m_textColor); }
    Size sizeThatFits(const Size& constraint) const;
    void sizeToFit();

    // A font by name (Font::fontWithName); the size is the label's font size.
    Font font() const { return {m_fontSize, m_fontName}; }
    void setFont(const Font& font)
    {
        m_fontSize = font.pointSize;
        m_fontName = font.fontName;
    }

    std::string displayedText() const override { return m_text.text(); }

private:
    std::string m_fontName;
    AttributedString m_text;
    double m_fontSize = 17;
    Color m_textColor = Color::blackColor();
    int m_numberOfLines = 1;
    bool m_bold = false;
    int m_textAlignment = 0;
    bool m_strikethrough = false;
};

} // namespace ostrel::platform
