#include "sdk/channel/core/ui/CVShowLabel.h"

#include "platform/text/TextLayout.h"

#include <cmath>

namespace ostrel::channel {

CVShowLabel::CVShowLabel(const platform::Rect& frame)
    : Label(frame)
{
    setNumberOfLines(0);
}

void CVShowLabel::setFrame(const platform::Rect& frame)
{
    Label::setFrame(frame);
    m_x = frame.x();
    m_y = frame.y();
    m_width = frame.width();
    setNumberOfLines(0);
}

void CVShowLabel::setText(const std::string& text)
{
    Label::setText(text);
    const double lineHeight = platform::TextLayout::lineHeight(fontSize());
    m_height = platform::TextLayout::measure(text, fontSize(), {w, 0}, 0).height;
    // One line until the owner unfolds it; setFrame remembers what it is given, so go around it.
    Label::setFrame({m_x, m_y, m_width, lineHeight});
    const double fits = sizeThatFits({w, 0}).height;
    maxHeight = static_cast<int>(std::ceil(fits));
    rows = lineHeight > 0 ? static_cast<int>(fits / lineHeight) : 0;
}

} // namespace ostrel::channel
