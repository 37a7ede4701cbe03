#pragma once

// A row of the coupon centre: value, minimum payment, game and validity over a stretched
// coupon background.

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "sdk/channel/ucenter/coupon/CVSuCouponModel.h"

#include <memory>

namespace ostrel::channel {

class CVSuCouponCell : public platform::TableViewCell {
public:
    static constexpr const char* kClassName = "CVSuCouponCell";

    // The cell as its interface file lays it out, after awakeFromNib.
    static std::shared_ptr<CVSuCouponCell> create();

    const CVSuCouponModel& model() const { return m_model; }
    void setModel(const CVSuCouponModel& model);

    std::shared_ptr<platform::Label> moneyL() const { return m_moneyL; }
    std::shared_ptr<platform::Label> manL() const { return m_manL; }
    std::shared_ptr<platform::Label> showL() const { return m_showL; }
    std::shared_ptr<platform::Label> timeL() const { return m_timeL; }
    std::shared_ptr<platform::ImageView> bgPic() const { return m_bgPic; }

private:
    CVSuCouponCell();
    void awakeFromNib();

    CVSuCouponModel m_model;
    std::shared_ptr<platform::Label> m_moneyL;
    std::shared_ptr<platform::Label> m_manL;
    std::shared_ptr<platform::Label> m_showL;
    std::shared_ptr<platform::Label> m_timeL;
    std::shared_ptr<platform::ImageView> m_bgPic;
};

} // namespace ostrel::channel
