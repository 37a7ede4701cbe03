#pragma once

// The multi-line edit box (text input kind 2): a text view over the game that
// reports its whole text as "notify" (1, text) at each change and keeps its
// last line in view. It has no length limit; return inserts a line break.

#include "platform/ui/TextView.h"
#include "runtime/ios/input/OstrelInputEditDelegate.h"

#include <memory>

namespace ostrel {

class TextInput;

class OstrelMultiLineEdit final : public platform::TextView,
                                  public platform::TextViewDelegate,
                                  public OstrelInputEditDelegate {
public:
    // width: the root view's width when the host was made.
    static std::shared_ptr<OstrelMultiLineEdit> initWithWidth(float width, TextInput* textInput);
    ~OstrelMultiLineEdit() override;

    void startEditWithX(double x, double y, double width, double height, float textSize,
                        const platform::Color& textColor, std::int32_t maxLength, std::int32_t returnType) override;
    void setTextAlignment(int alignment) override { TextView::setTextAlignment(alignment); }
    void setText(const std::string& text) override { TextView::setText(text); }
    void setInputType(const std::string& type) override;
    // Moves the top edge and changes the height; x and width stay.
    void updateBoundWithY(float y, float height) override;
    void updateTextColor(const platform::Color& color) override;
    void updateConfig() override;
    platform::TextInputView& editView() override { return *this; }

    void textViewDidChange(platform::TextView&) override;
    void updateAttributes();

    float viewWidth() const { return m_viewWidth; }
    float textSize() const { return m_textSize; }
    void detachTextInput() { m_textInput = nullptr; }

private:
    struct Token { };

public:
    OstrelMultiLineEdit(Token, float width, TextInput* textInput);

private:
    void scrollToLastLine();

    TextInput* m_textInput;
    float m_viewWidth;
    float m_textSize = 0;
    platform::Color m_textColor1 = platform::Color::blackColor();
    // The font and paragraph style applied with the text.
    platform::Font m_attributeFont;
    platform::ParagraphStyle m_attributeStyle;
};

} // namespace ostrel
