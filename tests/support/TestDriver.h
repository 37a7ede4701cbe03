#pragma once

// Lets tests find what the view tree shows, as a person looking at the screen would (by the
// text on a view or by its tag), and act on it as a person would. Production code has its own
// calls for what it needs (View::isShown, View::viewWithTag, Button::press).

#include <memory>
#include <string>
#include <vector>

namespace ostrel::platform {

class AlertController;
class TextInputView;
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

    // A finger lifting inside the view: a shown, enabled button runs its actions. False for
    // anything else.
    static bool tap(const std::shared_ptr<View>& view);
    // The first shown button with that title under root, tapped.
    static bool tapButtonWithText(const std::shared_ptr<View>& root, const std::string& title);
    // Focuses the field and types the text on the keyboard, as a person would; false when the
    // field cannot take the keyboard.
    static bool type(const std::shared_ptr<TextInputView>& field, const std::string& text);
    // The texts of the toasts under root, front-most last, while they are in the tree (also
    // while they fade out).
    static std::vector<std::string> toastTexts(const std::shared_ptr<View>& root);
    // The addresses handed to the system to open, oldest first.
    static std::vector<std::string> openedURLs();
};

} // namespace ostrel::platform
