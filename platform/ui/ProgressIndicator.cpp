#include "platform/ui/ProgressIndicator.h"

#include "platform/ui/Window.h"

namespace ostrel::platform {

namespace {

// The spinner's box, centred in the window.
constexpr double kSize = 80;

} // namespace

ProgressIndicator& ProgressIndicator::shared()
{
    static ProgressIndicator indicator;
    return indicator;
}

void ProgressIndicator::show(const std::shared_ptr<Window>& window)
{
    if (!window)
        return;
    if (!m_view) {
        m_view = std::make_shared<View>();
        m_view->setBackgroundColor({0, 0, 0, 0.7f});
    }
    Rect bounds = window->bounds();
    m_view->setFrame({(bounds.size.width - kSize) / 2, (bounds.size.height - kSize) / 2, kSize, kSize});
    window->addSubview(m_view);
    ++m_showCount;
}

void ProgressIndicator::hide()
{
    if (m_view)
        m_view->removeFromSuperview();
}

bool ProgressIndicator::isShown() const
{
    return m_view && m_view->superview();
}

void ProgressIndicator::resetForTesting()
{
    hide();
    m_view.reset();
    m_showCount = 0;
}

} // namespace ostrel::platform
