#pragma once

// The game-booking list ("游戏预约"), with a "我的预约" button that opens the user's own
// bookings.

#include "platform/ui/Button.h"
#include "sdk/channel/ucenter/bookings/BookingList.h"

namespace ostrel::channel {

class CVSuOrderVC : public BookingList {
public:
    static constexpr const char* kClassName = "CVSuOrderVC";

    explicit CVSuOrderVC(std::shared_ptr<const PageServices> services);

    // Made on first use.
    std::shared_ptr<platform::Button> navBtn();
    // Pushes a new own-bookings list.
    void goToMyOrderVc();

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<platform::Button> m_navBtn;
};

} // namespace ostrel::channel
