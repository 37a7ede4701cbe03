/*
 * A text field with a replaceable left image view, a placeholder while its text is empty, and a
 * callback when editing begins.
 */
#include "sdk/account/VTTextField.h"

#include "platform/ui/ImageView.h"

namespace ostrel {

VTTextField::VTTextField(const platform::Rect& frame)
    : TextField(frame)
{
}

void VTTextField::setLeftView(std::shared_ptr<platform::ImageView> view)
{
    // The old view leaves first; otherwise both would stay subviews.
    if (m_leftView)
        m_leftView->removeFromSuperview();
    m_leftView = std::move(view);
    if (m_leftView)
        addSubview(m_leftView);
}

platform::Rect VTTextField::bottomRule() const
{
    platform::Rect frame = this->frame();
    // A field 40 high gives a line at y 39.
    return {0, frame.size.height - 1, frame.size.width, 1};
}

std::string VTTextField::displayedText() const
{
    return text().empty() ? m_placeholder : TextField::displayedText();
}

void VTTextField::didBeginEditing()
{
    if (m_beginEditing)
        m_beginEditing(*this);
}

} // namespace ostrel
