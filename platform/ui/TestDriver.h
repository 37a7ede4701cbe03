#pragma once

// Lets tests and the headless host find what the view tree shows, as a person
// looking at the screen would: by the text on a view or by its tag.

#include <memory>
#include <string>

namespace ostrel::platform {

class View;

class TestDriver {
public:
    // The first match depth-first from root, root included. Hidden views are
    // found too; isShown tells whether a person could see one.
    static std::shared_ptr<View> findViewWithText(const std::shared_ptr<View>& root, const std::string& text);
    static std::shared_ptr<View> findViewWithTag(const std::shared_ptr<View>& root, int tag);
    // Neither the view nor any superview is hidden or fully transparent.
    static bool isShown(const View& view);
};

} // namespace ostrel::platform
