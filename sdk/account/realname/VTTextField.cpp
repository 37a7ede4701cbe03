/*
 * Keeps a text field's clear button in step with its state. The button is shown while m_editing is
 * set and the text is not empty, so typing, setText and both ends of editing all run
 * updateClearButton. A tap on it goes through setText, which hides it again.
 */
#include "sdk/account/realname/VTTextField.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

namespace ostrel {

// The clear button is a square as high as the field, at its right end: a field of 200 by 40 puts
// it at x = 160.
VTTextField::VTTextField(const platform::Rect& frame)
    : TextField(frame)
    , m_clearButton(std::make_shared<platform::Button>(
          platform::Rect {frame.size.width - frame.size.height, 0, frame.size.height, frame.size.height}))
{
    m_clearButton->setHidden(true);
    addSubview(m_clearButton);
    VTTextField* self = this;
    // The button is the field's own subview: it never outlives the field.
    m_clearButton->addTouchUpInside([self] { self->setText(""); });
}

void VTTextField::setLeftView(std::shared_ptr<platform::ImageView> view)
{
    // The old view must be detached first, or both images would stay subviews; a null view just
    // clears the slot.
    if (m_leftView)
        m_leftView->removeFromSuperview();
    m_leftView = std::move(view);
    if (m_leftView)
        addSubview(m_leftView);
}

platform::Rect VTTextField::bottomRule() const
{
    platform::Rect frame = this->frame();
    return {0, frame.size.height - 1, frame.size.width, 1};
}

std::string VTTextField::displayedText() const
{
    return text().empty() ? m_placeholder : TextField::displayedText();
}

void VTTextField::setText(const std::string& text)
{
    TextField::setText(text);
    updateClearButton();
}

void VTTextField::didBeginEditing()
{
    // The flag is set before the update that reads it, and the handler runs last, with the button
    // already up to date.
    m_editing = true;
    updateClearButton();
    if (m_beginEditing)
        m_beginEditing(*this);
}

void VTTextField::didEndEditing()
{
    m_editing = false;
    updateClearButton();
    TextField::didEndEditing();
}

void VTTextField::textDidChange()
{
    TextField::textDidChange();
    updateClearButton();
}

void VTTextField::updateClearButton()
{
    m_clearButton->setHidden(!m_editing || text().empty());
}

} // namespace ostrel
