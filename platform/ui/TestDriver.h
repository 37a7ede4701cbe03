#pragma once

// Lets tests and the headless host find what the view tree shows, as a person
// looking at the screen would: by the text on a view or by its tag.

#include <memory>
#include <string>
#include <vector>

namespace ostrel::platform {

class AlertController;
class View;
class ViewController;

class TestDriver {
public:
    // The first match depth-first from root, root included. Hidden views are
    // found too; isShown tells whether a person could see one.
    static std::shared_ptr<View> findViewWithText(const std::shared_ptr<View>& root, const std::string& text);
    static std::shared_ptr<View> findViewWithTag(const std::shared_ptr<View>& root, int tag);
    // Neither the view nor any superview is hidden or fully transparent.
    static bool isShown(const View& view);
    // The alert dialogs in the chain of controllers presented from `root`, outermost first.
    static std::vector<std::shared_ptr<AlertController>> shownAlerts(const std::shared_ptr<ViewController>& root);
    // Presses the button with that title on the topmost shown dialog; false when there is
    // no dialog or no such button.
    static bool tapAlertAction(const std::shared_ptr<ViewController>& root, const std::string& title);
};

} // namespace ostrel::platform
