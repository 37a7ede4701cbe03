#pragma once

// Small things the user centre's pages share: a layout constant their screens are laid out
// by, the way up from a page to the user centre's tab bar, and reading a shared-state value
// that may not be wired.

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/ViewController.h"
#include "sdk/channel/core/state/Value.h"
#include "sdk/channel/core/ui/PageServices.h"

#include <functional>
#include <memory>
#include <string>

namespace ostrel::channel {

// A constant of a screen's layout (a height or a space) that code changes and the screen's
// layout reads.
struct LayoutConstraint {
    double constant = 0;
};

// The tab bar controller above the page, through its containers and its stack; null when the
// page is not inside one.
std::shared_ptr<platform::TabBarController> tabBarControllerOf(const std::shared_ptr<platform::ViewController>& page);

// The lists' empty view: a clear 200 x 120 view with the "nothing here" picture and the text.
std::shared_ptr<platform::View> makeEmptyListView(const std::string& text);

// A label of that font size and text colour ("#RRGGBB"), added to `parent`: how the lists'
// cells make their texts.
std::shared_ptr<platform::Label> addColouredLabel(platform::View& parent, const platform::Rect& frame, double size,
                                                  const char* colour);

// A 25 x 25 navigation-bar button showing the SDK's image of that name; a tap runs `tapped`.
std::shared_ptr<platform::Button> makeBarButton(const char* imageName, std::function<void()> tapped);

} // namespace ostrel::channel
