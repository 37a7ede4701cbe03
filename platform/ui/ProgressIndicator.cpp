#include "platform/ui/ProgressIndicator.h"

namespace ostrel::platform {

std::shared_ptr<ProgressIndicator> ProgressIndicator::showOn(const std::shared_ptr<View>& view, const std::string& text)
{
    if (!view)
        return nullptr;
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
    while (auto indicator = shownOn(view)) {
        indicator->removeFromSuperview();
        any = true;
    }
    return any;
}

} // namespace ostrel::platform
