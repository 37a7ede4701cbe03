#pragma once

// The one-line edit box (text input kind 1): a text field over the game that
// reports each change, cut to the length limit, as "notify" (1, text) and
// closes through the text input's hide when return is pressed.

#include "platform/app/NotificationCenter.h"
#include "platform/ui/TextField.h"
#include "runtime/ios/input/OstrelInputEditDelegate.h"

#include <cstdint>
#include <memory>

namespace ostrel {

class TextInput;

class OstrelSingleLineEdit final : public platform::TextField,
                                   public platform::TextFieldDelegate,
                                   public OstrelInputEditDelegate {
public:
    // Its own delegate, return key "done", white background.
    static std::shared_ptr<OstrelSingleLineEdit> init(TextInput* textInput);
    ~OstrelSingleLineEdit() override;

    void startEditWithX(double x, double y, double width, double height, float textSize,
                        const platform::Color& textColor, std::int32_t maxLength, std::int32_t returnType) override;
    void setTextAlignment(int alignment) override { TextField::setTextAlignment(alignment); }
    void setText(const std::string& text) override { TextField::setText(text); }
    void setInputType(const std::string& type) override;
    void updateBoundWithY(float, float) override { }
    void updateTextColor(const platform::Color& color) override { setTextColor(color); }
    void updateConfig() override { }
    platform::TextInputView& editView() override { return *this; }

    void textFieldTextDidChange();
    bool textFieldShouldReturn(platform::TextField&) override;
    // Stops observing its text before it leaves.
    void removeFromSuperview() override;

    // Negative: no limit.
    std::int32_t maxLength() const { return m_maxLength; }
    // The owner is going away; nothing is reported from now on.
    void detachTextInput() { m_textInput = nullptr; }

private:
    struct Token { };

public:
    OstrelSingleLineEdit(Token, TextInput* textInput);

private:
    void stopObserving();

    TextInput* m_textInput;
    std::int32_t m_maxLength = -1;
    platform::NotificationCenter::Token m_textObserver = 0;
};

} // namespace ostrel
