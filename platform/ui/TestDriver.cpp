/*
 * Searches a view tree recursively, testing a view before its children and stopping at the first
 * match. Text is compared with displayedText, so a secure field is found by its bullets and not by
 * what was typed.
 */
#include "platform/ui/TestDriver.h"

#include "platform/ui/View.h"

#include <functional>

namespace ostrel::platform {

namespace {

std::shared_ptr<View> findFirst(const std::shared_ptr<View>& view, const std::function<bool(const View&)>& match)
{
    if (!view)
        return nullptr;
    if (match(*view))
        return view;
    for (const auto& child : view->subviews()) {
        if (auto found = findFirst(child, match))
            return found;
    }
    return nullptr;
}

} // namespace

std::shared_ptr<View> TestDriver::findViewWithText(const std::shared_ptr<View>& root, const std::string& text)
{
    return findFirst(root, [&](const View& v) { return v.displayedText() == text; });
}

std::shared_ptr<View> TestDriver::findViewWithTag(const std::shared_ptr<View>& root, int tag)
{
    return findFirst(root, [&](const View& v) { return v.tag() == tag; });
}

bool TestDriver::isShown(const View& view)
{
    // One hidden or transparent ancestor is enough to hide the view, so the walk goes up to the
    // root.
    for (const View* v = &view; v; v = v->superview().get()) {
        if (v->isHidden() || v->alpha() <= 0)
            return false;
    }
    return true;
}

} // namespace ostrel::platform
