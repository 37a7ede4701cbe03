/*
 * Gives a screen its back button, its title view and its way out of the navigation stack. Loading
 * the view creates the back item, and each appearance then creates a new title label, which
 * setTitle fills and puts into the navigation item. Changes to that item redraw the bar only while
 * this controller is on top. The back button leads to popAction, which clears the left item and
 * the tagged title view before it pops or dismisses.
 */
#include "sdk/channel/core/ui/CVBaseVC.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "sdk/channel/core/ui/SdkImages.h"

namespace ostrel::channel {

using platform::BarButtonItem;
using platform::View;

void CVBaseVC::viewDidLoad()
{
    ViewController::viewDidLoad();
    createLeftItem();
}

void CVBaseVC::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    auto label = std::make_shared<platform::Label>(platform::Rect {0, 0, 95, 30});
    label->setTextAlignment(1);
    label->setFontSize(20);
    label->setBold(true);
    label->setTextColor(platform::Color::blackColor());
    // The new label reaches the navigation item only through a later setTitle call; until then the
    // item keeps the title view it had. A subclass that sets its title on appearance must
    // therefore call this method first.
    m_titlelable = label;
    setAutomaticallyAdjustsScrollViewInsets(false);
}

void CVBaseVC::setTitle(const std::string& title)
{
    if (m_titlelable)
        m_titlelable->setText(title);
    // Without a label this stores null, which also drops a title view set earlier by
    // SetBarTitleViewWithTitle.
    navigationItem().titleView = m_titlelable;
    // The bar shows the top controller's item, so a covered controller only stores its title.
    if (auto navigation = navigationController(); navigation && navigation->topViewController().get() == this)
        navigation->updateNavigationBar();
}

void CVBaseVC::hiddenNavBar(bool hidden)
{
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(hidden);
}

void CVBaseVC::SetBarTitleViewWithTitle(const std::string& title, const std::shared_ptr<platform::Image>& image)
{
    auto navigation = navigationController();
    const platform::Rect bar = navigation ? navigation->navigationBar()->frame() : platform::Rect {};
    auto container = std::make_shared<View>(platform::Rect {0, 0, 120, 30});
    container->setBackgroundColor(platform::Color::clearColor());
    container->setTag(kTitleViewTag);
    // The centre is in the bar's own coordinates: a 320x44 bar gives (160, 22). Without a
    // navigation controller it is worked out from a default rectangle.
    container->setCenter({bar.width() / 2, bar.height() / 2});

    auto label = std::make_shared<platform::Label>(platform::Rect {25, 0, 95, 30});
    label->setText(title);
    label->setFontSize(20);
    label->setBold(true);
    label->setTextAlignment(1);
    label->setTextColor(platform::Color::blackColor());
    container->addSubview(label);

    auto icon = std::make_shared<platform::ImageView>(platform::Rect {0, 0, 20, 20});
    icon->setImage(image);
    // The label's centre is at y 15, so the 20-point icon spans y 5 to 25 and ends at x 20, five
    // points before the label.
    icon->setCenter({10, label->center().y});
    container->addSubview(icon);

    navigationItem().titleView = container;
    if (navigation && navigation->topViewController().get() == this)
        navigation->updateNavigationBar();
}

void CVBaseVC::createLeftItem()
{
    auto container = std::make_shared<View>(platform::Rect {15, 0, 70, 30});
    container->setBackgroundColor(platform::Color::clearColor());
    auto back = std::make_shared<platform::Button>(platform::Rect {0, 2, 30, 25});
    back->setImage(sdkImageNamed("CV_nav_back"));
    // The controller holds the button through its navigation item, so a strong capture would form
    // a cycle. The controller must already be owned by a shared_ptr here, or the weak pointer
    // stays empty and the button does nothing.
    std::weak_ptr<ViewController> weak = weak_from_this();
    back->addTouchUpInside([weak] {
        if (auto self = std::static_pointer_cast<CVBaseVC>(weak.lock()))
            self->popAction();
    });
    container->addSubview(back);
    navigationItem().leftBarButtonItem = std::make_shared<BarButtonItem>(container);
}

void CVBaseVC::hiddenLeftBtn()
{
    navigationItem().leftBarButtonItem = std::make_shared<BarButtonItem>(std::make_shared<View>());
    if (auto navigation = navigationController(); navigation && navigation->topViewController().get() == this)
        navigation->updateNavigationBar();
}

void CVBaseVC::popAction()
{
    // The controller may leave its stack below; it stays alive until the step is done.
    auto keep = shared_from_this();
    // This comes before the navigation check, so the back item is emptied even when there is no
    // stack to leave.
    hiddenLeftBtn();
    auto navigation = navigationController();
    if (!navigation)
        return;
    auto bar = navigation->navigationBar();
    // The loop walks its own copy of the list, so removing a subview cannot disturb it. Only
    // direct subviews of the bar are checked, and at most one is removed.
    auto subviews = bar->subviews();
    for (const auto& subview : subviews) {
        if (subview->tag() == kTitleViewTag) {
            subview->removeFromSuperview();
            break;
        }
    }
    if (navigation->viewControllers().size() == 1)
        navigation->dismissViewControllerAnimated(true);
    else
        navigation->popViewControllerAnimated(true);
}

bool CVBaseVC::textFieldShouldChangeCharacters(platform::TextField& field, const std::string& replacement)
{
    // Only a replacement that is exactly one line feed counts as return; pasted text such as "a\n"
    // goes in unchanged.
    if (replacement == "\n") {
        field.resignFirstResponder();
        return false;
    }
    return true;
}

void CVBaseVC::touchesBegan()
{
    // A touch before the view has loaded is ignored, so view() is not asked for too early.
    if (isViewLoaded())
        platform::Keyboard::shared().resignInside(*view());
}

} // namespace ostrel::channel
