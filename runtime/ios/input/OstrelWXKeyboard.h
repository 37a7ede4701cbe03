#pragma once

// The keyboard bar (text input kind 3): a white bar resting on the on-screen
// keyboard with a one-line text field, or a growing multi-line text view and a
// send button. It reports through "wxnotify": the keyboard's top once per
// showing (1), each text change (2), each confirmation (3) and the end of
// editing (4). Made once, shown again and again. Main thread only.

#include "platform/app/NotificationCenter.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ostrel {

namespace platform {
class Button;
}

class TextInput;
struct TextInputConfig;

class OstrelWXKeyboard final : public platform::View,
                               public platform::TextFieldDelegate,
                               public platform::TextViewDelegate {
public:
    // Grey border; follows the keyboard's frame notifications; edge 8, font size 18, 3 lines.
    static std::shared_ptr<OstrelWXKeyboard> initWithFrame(const platform::Rect& frame);
    ~OstrelWXKeyboard() override;

    // 0 or less keeps 3.
    void setMaxLine(std::int32_t lines) { m_maxLine = lines > 0 ? lines : 3; }
    // Nothing keeps the system font of size 18.
    void setFont(const std::optional<platform::Font>& font)
    {
        m_font = font.value_or(platform::Font::systemFontOfSize(18));
    }
    // 0 keeps 10.
    void setTopOrBottomEdge(double edge) { m_topOrBottomEdge = edge == 0 ? 10 : edge; }
    // Sizes the bar for one line at the bottom of the screen and builds its controls.
    void beginUpdateUI(TextInput* textInput);
    void show(const TextInputConfig& config);
    // Cut to the length limit; shown in the control of the current showing.
    void setText(const std::string& text);

    void textFieldTextDidChange();
    bool textFieldShouldReturn(platform::TextField& field) override;
    void textFieldDidEndEditing(platform::TextField& field) override;
    void textViewDidChange(platform::TextView& view) override;
    void onButtonSend();
    void keyboardHandleNotify(const platform::Notification& notification);

    const std::shared_ptr<platform::TextField>& textField();
    const std::shared_ptr<platform::TextView>& textView();
    const std::shared_ptr<platform::Button>& sendBtn();
    const std::shared_ptr<platform::View>& line();
    double keyboardY() const { return m_keyboardY; }
    const std::string& text() const { return m_text; }
    std::int32_t maxLine() const { return m_maxLine; }
    double topOrBottomEdge() const { return m_topOrBottomEdge; }
    platform::Font font() const { return m_font; }
    // The owner is going away; nothing is reported from now on.
    void detachTextInput() { m_textInput = nullptr; }

private:
    struct Token { };

public:
    OstrelWXKeyboard(Token, const platform::Rect& frame);

private:
    void setup();
    void resizeTextField();
    void resizeTextView();
    void updateViewPosWithKeyboardY(double keyboardY, double duration, bool keyboardVisible);
    std::string limited(const std::string& text) const;

    TextInput* m_textInput = nullptr;
    double m_keyboardY = 0;
    // No showing has begun yet, so there is no report owed.
    bool m_showEventSend = true;
    bool m_multiline = false;
    bool m_confirmHold = false;
    std::int32_t m_maxLength = -1;
    std::string m_text;
    std::shared_ptr<platform::TextField> m_textField;
    std::shared_ptr<platform::Button> m_sendBtn;
    std::shared_ptr<platform::TextView> m_textView;
    double m_topOrBottomEdge = 8;
    std::int32_t m_maxLine = 3;
    platform::Font m_font = platform::Font::systemFontOfSize(18);
    std::shared_ptr<platform::View> m_line;
    double m_btnH = 0;
    platform::NotificationCenter::Token m_willChangeObserver = 0;
    platform::NotificationCenter::Token m_didChangeObserver = 0;
    platform::NotificationCenter::Token m_textObserver = 0;
};

} // namespace ostrel
