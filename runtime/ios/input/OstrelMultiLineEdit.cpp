/*
 * A text view that acts as its own delegate: user edits come back to it, go to the text input as
 * the whole text, and scroll the end into view. Starting an edit sets the frame, font, colour and
 * paragraph style; the last three are also stored, because replacing the attributed text later
 * needs them again. Changes made by the host are therefore finished with updateConfig.
 */
#include "runtime/ios/input/OstrelMultiLineEdit.h"

#include "runtime/web/input/TextInput.h"

namespace ostrel {

std::shared_ptr<OstrelMultiLineEdit> OstrelMultiLineEdit::initWithWidth(float width, TextInput* textInput)
{
    return std::make_shared<OstrelMultiLineEdit>(Token {}, width, textInput);
}

OstrelMultiLineEdit::OstrelMultiLineEdit(Token, float width, TextInput* textInput)
    : m_textInput(textInput)
    , m_viewWidth(width)
{
    setDelegate(this);
    TextView::setTextAlignment(AlignmentLeft);
}

OstrelMultiLineEdit::~OstrelMultiLineEdit()
{
    // Clears the self-reference before the base view is destroyed, so the base can't call back
    // into a part already gone.
    setDelegate(nullptr);
}

void OstrelMultiLineEdit::startEditWithX(double x, double y, double width, double height, float textSize,
                                         const platform::Color& textColor, std::int32_t, std::int32_t)
{
    setFrame({x, y, width, height});
    setBackgroundColor(platform::Color::clearColor());
    m_textSize = textSize;
    setFont(platform::Font::systemFontOfSize(textSize));
    m_textColor1 = textColor;
    setTextColor(textColor);
    setAutocorrectionType(AutocorrectionNo);
    setReturnKeyType(ReturnDefault);
    // Pulls the text up and left onto the page's own box, whose padding the view does not have.
    setContentInset({-(textSize / 5 + 8), -5, -100, 0});
    // Stored for updateAttributes. At text size 20 both style values are -4, and the top inset
    // above is -(4 + 8) = -12.
    m_attributeFont = platform::Font::systemFontOfSize(textSize);
    m_attributeStyle = {textSize / -5.0, textSize / -5.0};
}

void OstrelMultiLineEdit::setInputType(const std::string& type)
{
    // A password stays hidden here too; the box once showed it in clear.
    setSecureTextEntry(type == "password");
    setKeyboardType(type == "tel" ? KeyboardDecimalPad : KeyboardDefault);
}

void OstrelMultiLineEdit::updateBoundWithY(float y, float height)
{
    platform::Rect f = frame();
    setFrame({f.x(), y, f.width(), height});
}

void OstrelMultiLineEdit::updateTextColor(const platform::Color& color)
{
    m_textColor1 = color;
    setTextColor(color);
}

void OstrelMultiLineEdit::updateAttributes()
{
    // The colour is set again after the attributed text, which is given only a font and a
    // paragraph style.
    setAttributedText(text(), m_attributeFont, m_attributeStyle);
    setTextColor(m_textColor1);
}

void OstrelMultiLineEdit::updateConfig()
{
    scrollToLastLine();
    updateAttributes();
}

void OstrelMultiLineEdit::textViewDidChange(platform::TextView&)
{
    if (m_textInput)
        m_textInput->notifyText(text());
    scrollToLastLine();
}

void OstrelMultiLineEdit::scrollToLastLine()
{
    double content = contentSize().height;
    double height = frame().height();
    // Content 300 high in a frame of 120 scrolls to 180, putting the last line at the bottom edge.
    // Content that fits leaves the offset alone.
    if (content > height)
        setContentOffset({0, content - height});
}

} // namespace ostrel
