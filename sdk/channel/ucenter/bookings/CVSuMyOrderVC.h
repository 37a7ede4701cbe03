#pragma once

// The user's own bookings ("我的预约"): the booking list on its own path.

#include "sdk/channel/ucenter/bookings/BookingList.h"

namespace ostrel::channel {

class CVSuMyOrderVC : public BookingList {
public:
    static constexpr const char* kClassName = "CVSuMyOrderVC";

    explicit CVSuMyOrderVC(std::shared_ptr<const PageServices> services)
        : BookingList(std::move(services), "Sdkhome/mybookinglist", "我的预约")
    {
    }
};

} // namespace ostrel::channel
