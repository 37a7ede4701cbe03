/*
 * Measures the label's text through TextLayout with its font size and line limit, and can resize
 * the frame to fit.
 */
#include "platform/ui/Label.h"

#include "platform/text/TextLayout.h"

namespace ostrel::platform {

Label::Label(const Rect& frame)
    : View(frame)
{
}

Size Label::sizeThatFits(const Size& constraint) const
{
    return TextLayout::measure(m_text.text(), m_fontSize, constraint, m_numberOfLines);
}

void Label::sizeToFit()
{
    // The origin is kept; only the size changes.
    Rect f = frame();
    f.size = sizeThatFits({});
    setFrame(f);
}

} // namespace ostrel::platform
