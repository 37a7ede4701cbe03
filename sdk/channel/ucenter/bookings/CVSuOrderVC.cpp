/*
 * Adds a navigation bar button to the shared booking list, which brings paging and rows with it. A
 * tap goes from the button through a weak reference to goToMyOrderVc(), which pushes the second
 * list with the same services.
 */
#include "sdk/channel/ucenter/bookings/CVSuOrderVC.h"

#include "platform/ui/NavigationController.h"
#include "sdk/channel/core/ui/HexColor.h"
#include "sdk/channel/ucenter/bookings/CVSuMyOrderVC.h"

namespace ostrel::channel {

CVSuOrderVC::CVSuOrderVC(std::shared_ptr<const PageServices> services)
    : BookingList(std::move(services), "Sdkhome/bookinglist", "游戏预约")
{
}

void CVSuOrderVC::viewDidLoad()
{
    auto button = navBtn();
    auto holder = std::make_shared<platform::View>(button->bounds());
    holder->addSubview(button);
    navigationItem().rightBarButtonItem = std::make_shared<platform::BarButtonItem>(holder);
    BookingList::viewDidLoad();
}

std::shared_ptr<platform::Button> CVSuOrderVC::navBtn()
{
    if (!m_navBtn) {
        auto button = std::make_shared<platform::Button>(platform::Rect {0, 0, 80, 25});
        button->setTitle("我的预约");
        button->setTitleFont(platform::Font::systemFontOfSize(14));
        button->setTitleColor(colorWithHexString("#333333"));
        // The controller owns the button and the button owns this closure, so a strong reference
        // would keep both alive for good. weak_from_this() is empty during construction, so
        // navBtn() must not be called from the constructor.
        std::weak_ptr<platform::ViewController> weak = weak_from_this();
        button->addTouchUpInside([weak] {
            if (auto self = std::static_pointer_cast<CVSuOrderVC>(weak.lock()))
                self->goToMyOrderVc();
        });
        m_navBtn = button;
    }
    return m_navBtn;
}

void CVSuOrderVC::goToMyOrderVc()
{
    // Outside a navigation controller the tap does nothing.
    if (auto navigation = navigationController())
        navigation->pushViewController(std::make_shared<CVSuMyOrderVC>(m_services), true);
}

} // namespace ostrel::channel
