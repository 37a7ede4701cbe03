/*
 * Builds small views for the user centre's pages and climbs from a page to its tab bar controller.
 * addColouredLabel attaches its label to the parent, while the empty view and the bar button are
 * left for the caller to place.
 */
#include "sdk/channel/ucenter/UserCentrePages.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "sdk/channel/core/state/Value.h"
#include "sdk/channel/core/ui/HexColor.h"
#include "sdk/channel/core/ui/SdkImages.h"

namespace ostrel::channel {

std::shared_ptr<platform::TabBarController> tabBarControllerOf(const std::shared_ptr<platform::ViewController>& page)
{
    // The climb starts at the page itself, so a tab bar controller passed in is returned as it is.
    std::shared_ptr<platform::ViewController> up = page;
    while (up) {
        if (auto tabs = std::dynamic_pointer_cast<platform::TabBarController>(up))
            return tabs;
        // The direct parent goes first, so that no container in between is skipped; the navigation
        // controller is the fallback for a page that reports no parent. When both are null the
        // loop ends.
        std::shared_ptr<platform::ViewController> next = up->parentViewController();
        if (!next)
            next = up->navigationController();
        up = next;
    }
    return nullptr;
}

std::shared_ptr<platform::View> makeEmptyListView(const std::string& text)
{
    auto view = std::make_shared<platform::View>(platform::Rect {0, 0, 200, 120});
    view->setBackgroundColor(platform::Color::clearColor());
    // The picture is centred, with 40 free on each side of its 120, and the text starts 5 below
    // it, at 100.
    auto picture = std::make_shared<platform::ImageView>(platform::Rect {40, 0, 120, 95});
    picture->setImage(sdkImageNamed("cv_tab_noPic.png"));
    view->addSubview(picture);
    auto label = std::make_shared<platform::Label>(platform::Rect {0, 100, 200, 20});
    label->setText(text);
    label->setTextColor({0.333f, 0.333f, 0.333f, 1});
    label->setTextAlignment(1);
    label->setFontSize(14);
    view->addSubview(label);
    return view;
}

std::shared_ptr<platform::Label> addColouredLabel(platform::View& parent, const platform::Rect& frame, double size,
                                                  const char* colour)
{
    auto label = std::make_shared<platform::Label>(frame);
    label->setFontSize(size);
    label->setTextColor(colorWithHexString(colour));
    parent.addSubview(label);
    return label;
}

std::shared_ptr<platform::Button> makeBarButton(const char* imageName, std::function<void()> tapped)
{
    auto button = std::make_shared<platform::Button>(platform::Rect {0, 0, 25, 25});
    button->setImage(sdkImageNamed(imageName));
    // The handler is handed over to the button, so one that strongly captures the button's owner
    // would form a cycle.
    button->addTouchUpInside(std::move(tapped));
    return button;
}

} // namespace ostrel::channel
