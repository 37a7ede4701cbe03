#pragma once

// A row of my coupons: price, terms, game and expiry over one of two backgrounds, the
// usable one for status 1 and the other for used and unusable coupons.

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "sdk/channel/ucenter/coupon/CVSuCouponModel.h"

#include <memory>
#include <string>

namespace ostrel::channel {

class CVSuMyCouponCell : public platform::TableViewCell {
public:
    static constexpr const char* kClassName = "CVSuMyCouponCell";

    static std::shared_ptr<CVSuMyCouponCell> create();

    const CVSuCouponModel& model() const { return m_model; }
    void setModel(const CVSuCouponModel& model);
    const std::string& status() const { return m_status; }
    void setStatus(const std::string& status);

    std::shared_ptr<platform::ImageView> bgPic() const { return m_bgPic; }
    std::shared_ptr<platform::Label> moneyL() const { return m_moneyL; }
    std::shared_ptr<platform::Label> manL() const { return m_manL; }
    std::shared_ptr<platform::Label> showL() const { return m_showL; }
    std::shared_ptr<platform::Label> nameL() const { return m_nameL; }
    std::shared_ptr<platform::Label> timeL() const { return m_timeL; }
    // The backgrounds of used and unusable coupons (0) and of usable ones (1).
    std::shared_ptr<platform::Image> image0() const { return m_image0; }
    std::shared_ptr<platform::Image> image1() const { return m_image1; }

private:
    CVSuMyCouponCell();
    void awakeFromNib();

    CVSuCouponModel m_model;
    std::string m_status;
    std::shared_ptr<platform::ImageView> m_bgPic;
    std::shared_ptr<platform::Label> m_moneyL;
    std::shared_ptr<platform::Label> m_manL;
    std::shared_ptr<platform::Label> m_showL;
    std::shared_ptr<platform::Label> m_nameL;
    std::shared_ptr<platform::Label> m_timeL;
    std::shared_ptr<platform::Image> m_image0;
    std::shared_ptr<platform::Image> m_image1;
};

} // namespace ostrel::channel
