#pragma once

// Stands in for a one-line text field. Keyboard edits post the text-did-change
// notification (object: the field); the return key asks the delegate; the
// delegate hears the end of editing exactly once each time the field stops
// being first responder. A secure field shows a bullet per character.

#include "platform/ui/TextInputView.h"

namespace ostrel::platform {

class TextField;

// Not owned by the field, as on the phone: the delegate outlives it or clears itself.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldReturn(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) { }
    // Typed text (a key, a paste, "\n" for a return typed as text) about to go in at the end.
    virtual bool textFieldShouldChangeCharacters(TextField&, const std::string& /*replacement*/) { return true; }
};

class TextField : public TextInputView {
public:
    static const std::string TextDidChangeNotification;

    explicit TextField(const Rect& frame = {});

    TextFieldDelegate* delegate() const { return m_delegate; }
    void setDelegate(TextFieldDelegate* delegate) { m_delegate = delegate; }

    // As wide as the text on one line and one line high, whatever the constraint.
    Size sizeThatFits(const Size& constraint) const;

    void pressReturn() override;
    std::string displayedText() const override;

protected:
    void textDidChange() override;
    bool shouldInsertText(const std::string& text) override;
    void didEndEditing() override;

private:
    TextFieldDelegate* m_delegate = nullptr;
};

} // namespace ostrel::platform
