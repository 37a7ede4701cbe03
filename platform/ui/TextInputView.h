#pragma once

// Stands in for the editable text controls' common part: the text (UTF-8), its
// font, colour and alignment, the keyboard traits, first-responder status and
// the marked text of an input method. The caret stays at the end of the text,
// where typing puts it; marked text is the tail of the text while an input
// method composes. Setting the text from code ends any composition and tells
// nobody, as on the phone; edits made on the keyboard (Keyboard's test hooks)
// tell the control's observers. Main thread only.

#include "platform/ui/Font.h"
#include "platform/ui/View.h"

#include <cstddef>
#include <string>

namespace ostrel::platform {

class TextInputView : public View {
public:
    // The phone's values: text alignment left 0, centre 1, right 2; keyboard type default 0,
    // decimal pad 8; return key default 0, go 1, next 4, search 6, send 7, done 9;
    // autocorrection default 0, off 1, on 2.
    enum : int { AlignmentLeft = 0, AlignmentCenter = 1, AlignmentRight = 2 };
    enum : int { KeyboardDefault = 0, KeyboardDecimalPad = 8 };
    enum : int { ReturnDefault = 0, ReturnGo = 1, ReturnNext = 4, ReturnSearch = 6, ReturnSend = 7, ReturnDone = 9 };
    enum : int { AutocorrectionDefault = 0, AutocorrectionNo = 1, AutocorrectionYes = 2 };

    explicit TextInputView(const Rect& frame = {});
    ~TextInputView() override;

    const std::string& text() const { return m_text; }
    virtual void setText(const std::string& text);
    Font font() const { return m_font; }
    void setFont(const Font& font) { m_font = font; }
    Color textColor() const { return m_textColor; }
    void setTextColor(const Color& color) { m_textColor = color; }
    int textAlignment() const { return m_textAlignment; }
    void setTextAlignment(int alignment) { m_textAlignment = alignment; }

    int keyboardType() const { return m_keyboardType; }
    void setKeyboardType(int type) { m_keyboardType = type; }
    int returnKeyType() const { return m_returnKeyType; }
    void setReturnKeyType(int type) { m_returnKeyType = type; }
    // The return key is disabled while the text is empty.
    bool enablesReturnKeyAutomatically() const { return m_enablesReturnKeyAutomatically; }
    void setEnablesReturnKeyAutomatically(bool enables) { m_enablesReturnKeyAutomatically = enables; }
    int autocorrectionType() const { return m_autocorrectionType; }
    void setAutocorrectionType(int type) { m_autocorrectionType = type; }
    bool isSecureTextEntry() const { return m_secureTextEntry; }
    void setSecureTextEntry(bool secure) { m_secureTextEntry = secure; }

    // The grey hint shown while the text is empty.
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(const std::string& placeholder) { m_placeholder = placeholder; }

    // A read-only control never takes the keyboard.
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }

    // Only a view inside a tree can take the keyboard. Becoming first responder opens the
    // keyboard; resigning ends editing (once) and closes it.
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;

    bool hasMarkedText() const { return m_markedStart != std::string::npos; }
    std::string markedText() const { return hasMarkedText() ? m_text.substr(m_markedStart) : std::string(); }
    bool isReturnKeyEnabled() const { return !m_enablesReturnKeyAutomatically || !m_text.empty(); }

    // What the keyboard does to the first responder. Inserting replaces marked text and
    // commits it; marking an empty text ends the composition.
    void insertText(const std::string& text);
    void setMarkedText(const std::string& text);
    void unmarkText();
    void deleteBackward();
    virtual void pressReturn() = 0;

protected:
    // A keyboard edit changed the text.
    virtual void textDidChange() = 0;
    // Asked before typed text goes in; false drops it.
    virtual bool shouldInsertText(const std::string& /*text*/) { return true; }
    // The keyboard calls these when first-responder status comes and goes.
    virtual void didBeginEditing() { }
    virtual void didEndEditing() { }

private:
    friend class Keyboard;

    std::string m_text;
    // Byte offset where the marked text starts; npos when nothing is composing.
    std::size_t m_markedStart = std::string::npos;
    Font m_font;
    Color m_textColor = Color::blackColor();
    int m_textAlignment = AlignmentLeft;
    int m_keyboardType = KeyboardDefault;
    int m_returnKeyType = ReturnDefault;
    bool m_enablesReturnKeyAutomatically = false;
    int m_autocorrectionType = AutocorrectionDefault;
    bool m_secureTextEntry = false;
    bool m_editable = true;
    std::string m_placeholder;
};

} // namespace ostrel::platform
