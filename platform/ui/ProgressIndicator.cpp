/*
 * Puts spinners over views in two ways. The per-view kind keeps no registry: the view's own
 * subviews are searched for an indicator, so showing, finding and hiding all rest on the view
 * tree. The shared kind is one lazily made view that moves between windows and counts its shows.
 */
#include "platform/ui/ProgressIndicator.h"

#include "platform/ui/Window.h"

namespace ostrel::platform {

namespace {

// The shared spinner's box, centred in the window.
constexpr double kSharedSize = 80;

} // namespace

std::shared_ptr<ProgressIndicator> ProgressIndicator::showOn(const std::shared_ptr<View>& view, const std::string& text)
{
    if (!view)
        return nullptr;
    // Clearing first keeps at most one indicator made here on the view.
    hideOn(view);
    auto indicator = std::make_shared<ProgressIndicator>(view->bounds());
    indicator->m_text = text;
    view->addSubview(indicator);
    return indicator;
}

std::shared_ptr<ProgressIndicator> ProgressIndicator::shownOn(const std::shared_ptr<View>& view)
{
    if (!view)
        return nullptr;
    for (const auto& child : view->subviews()) {
        if (auto indicator = std::dynamic_pointer_cast<ProgressIndicator>(child))
            return indicator;
    }
    return nullptr;
}

bool ProgressIndicator::hideOn(const std::shared_ptr<View>& view)
{
    bool any = false;
    // Each pass removes the first indicator found, so the search must run again until it finds
    // none. A null view ends the loop at once and gives false.
    while (auto indicator = shownOn(view)) {
        indicator->removeFromSuperview();
        any = true;
    }
    return any;
}

SharedProgressIndicator& ProgressIndicator::shared()
{
    static SharedProgressIndicator indicator;
    return indicator;
}

void SharedProgressIndicator::show(const std::shared_ptr<Window>& window)
{
    if (!window)
        return;
    if (!m_view) {
        m_view = std::make_shared<ProgressIndicator>(Rect {0, 0, kSharedSize, kSharedSize});
        m_view->setBackgroundColor({0, 0, 0, 0.7f});
    }
    Rect bounds = window->bounds();
    // Centred anew on each show, as windows may differ in size: a width of 375 gives x = (375 -
    // 80) / 2 = 147.5.
    m_view->setFrame(
        {(bounds.size.width - kSharedSize) / 2, (bounds.size.height - kSharedSize) / 2, kSharedSize, kSharedSize});
    window->addSubview(m_view);
    // Counts each show that had a window, even while the spinner is already up; hide leaves the
    // count alone.
    ++m_showCount;
}

void SharedProgressIndicator::hide()
{
    if (m_view)
        m_view->removeFromSuperview();
}

bool SharedProgressIndicator::isShown() const
{
    return m_view && m_view->superview();
}

void SharedProgressIndicator::resetForTesting()
{
    hide();
    m_view.reset();
    m_showCount = 0;
}

} // namespace ostrel::platform
