/*
 * Searches and drives a view tree through two recursive walks, one that stops at the first match
 * and one that visits the whole tree. Taps end in Button::press and typing goes through the shared
 * keyboard, so the state they change lives in the views and not here. Alerts are found by
 * following the chain of presented controllers instead of the view tree.
 */
#include "tests/support/TestDriver.h"

#include "platform/foundation/UrlOpener.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextInputView.h"
#include "platform/ui/Toast.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <functional>

namespace ostrel::platform {

namespace {

// Tests a view before its children and takes children in subviews order, so an ancestor wins over
// a matching descendant. A null view counts as no match.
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

void collect(const std::shared_ptr<View>& view, const std::function<void(const std::shared_ptr<View>&)>& visit)
{
    if (!view)
        return;
    visit(view);
    for (const auto& child : view->subviews())
        collect(child, visit);
}

} // namespace

std::shared_ptr<View> TestDriver::findViewWithText(const std::shared_ptr<View>& root, const std::string& text)
{
    return findFirst(root, [&](const View& v) { return v.displayedText() == text; });
}

std::shared_ptr<View> TestDriver::findViewWithTag(const std::shared_ptr<View>& root, int tag)
{
    return root ? root->viewWithTag(tag) : nullptr;
}

bool TestDriver::isShown(const View& view)
{
    return view.isShown();
}

std::vector<std::shared_ptr<AlertController>> TestDriver::shownAlerts(const std::shared_ptr<ViewController>& root)
{
    std::vector<std::shared_ptr<AlertController>> alerts;
    // The walk starts at what root presents, so root itself is not listed. Other controllers in
    // the chain are stepped through but not collected.
    for (std::shared_ptr<ViewController> c = root ? root->presentedViewController() : nullptr; c;
         c = c->presentedViewController()) {
        if (auto alert = std::dynamic_pointer_cast<AlertController>(c))
            alerts.push_back(std::move(alert));
    }
    return alerts;
}

bool TestDriver::tapAlertAction(const std::shared_ptr<ViewController>& root, const std::string& title)
{
    std::vector<std::shared_ptr<AlertController>> alerts = shownAlerts(root);
    return !alerts.empty() && alerts.back()->pressAction(title);
}

bool TestDriver::tap(const std::shared_ptr<View>& view)
{
    // Casting a null pointer gives null, so a failed search can be passed straight in and answers
    // false.
    auto button = std::dynamic_pointer_cast<Button>(view);
    return button && button->press();
}

bool TestDriver::tapButtonWithText(const std::shared_ptr<View>& root, const std::string& title)
{
    // Visibility is part of the match: a hidden button with the same title does not end the search
    // before a shown one further on.
    auto found = findFirst(root, [&](const View& v) {
        return dynamic_cast<const Button*>(&v) && v.displayedText() == title && isShown(v);
    });
    return tap(found);
}

bool TestDriver::type(const std::shared_ptr<TextInputView>& field, const std::string& text)
{
    // Focus has to come first, because the keyboard call names no field.
    if (!field || !field->becomeFirstResponder())
        return false;
    return Keyboard::shared().type(text);
}

std::vector<std::string> TestDriver::toastTexts(const std::shared_ptr<View>& root)
{
    std::vector<std::string> texts;
    collect(root, [&](const std::shared_ptr<View>& v) {
        if (auto toast = std::dynamic_pointer_cast<Toast>(v))
            texts.push_back(toast->text());
    });
    return texts;
}

std::vector<std::string> TestDriver::openedURLs()
{
    return UrlOpener::shared().openedURLs();
}

} // namespace ostrel::platform
