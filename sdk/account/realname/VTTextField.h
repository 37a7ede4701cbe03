#pragma once

// The real-name dialog's input field: a text field with a placeholder, a left
// image view shown always, a clear button while editing, and one drawing rule
// of its own, a 1-point rule in orange (238, 111, 45) across its full width
// along its bottom edge. Nothing is drawn headless: the rule is read back.
// Main thread.

#include "platform/ui/Color.h"
#include "platform/ui/TextField.h"

#include <functional>
#include <memory>
#include <string>

namespace ostrel::platform {
class Button;
class ImageView;
}

namespace ostrel {

class VTTextField : public platform::TextField {
public:
    static constexpr platform::Color kRuleColor {238 / 255.0f, 111 / 255.0f, 45 / 255.0f, 1};

    explicit VTTextField(const platform::Rect& frame = {});

    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::string placeholder) { m_placeholder = std::move(placeholder); }
    const std::shared_ptr<platform::ImageView>& leftView() const { return m_leftView; }
    void setLeftView(std::shared_ptr<platform::ImageView> view);
    // Where the bottom rule is filled, in the field's own coordinates.
    platform::Rect bottomRule() const;
    // Called when the field becomes first responder.
    void setBeginEditingHandler(std::function<void(VTTextField&)> handler) { m_beginEditing = std::move(handler); }

    // Shows the placeholder while empty.
    std::string displayedText() const override;
    // At the right end, shown while the field is being edited and holds text; a tap empties it.
    const std::shared_ptr<platform::Button>& clearButton() const { return m_clearButton; }
    void setText(const std::string& text) override;

protected:
    void didBeginEditing() override;
    void didEndEditing() override;
    void textDidChange() override;

private:
    std::string m_placeholder;
    std::shared_ptr<platform::ImageView> m_leftView;
    std::function<void(VTTextField&)> m_beginEditing;
    std::shared_ptr<platform::Button> m_clearButton;
    bool m_editing = false;

    void updateClearButton();
};

} // namespace ostrel
