/*
 * Builds a coupon row in code, with create laying out the views and setting the background, and
 * setModel writing a coupon's texts into it later.
 */
#include "sdk/channel/ucenter/coupon/CVSuCouponCell.h"

#include "sdk/channel/core/ui/SdkImages.h"
#include "sdk/channel/ucenter/UserCentrePages.h"

namespace ostrel::channel {

using platform::Label;
using platform::Rect;

CVSuCouponCell::CVSuCouponCell()
    : TableViewCell({0, 0, 375, 110})
{
}

std::shared_ptr<CVSuCouponCell> CVSuCouponCell::create()
{
    std::shared_ptr<CVSuCouponCell> cell(new CVSuCouponCell());
    cell->m_bgPic = std::make_shared<platform::ImageView>(Rect {16, 10, 343, 90});
    cell->addSubview(cell->m_bgPic);
    cell->m_moneyL = addColouredLabel(*cell, {26, 30, 90, 30}, 24, "#FF5A3C");
    cell->m_manL = addColouredLabel(*cell, {26, 64, 90, 16}, 11, "#999999");
    cell->m_showL = addColouredLabel(*cell, {130, 24, 150, 18}, 14, "#333333");
    cell->m_timeL = addColouredLabel(*cell, {130, 52, 150, 16}, 11, "#999999");
    cell->awakeFromNib();
    return cell;
}

void CVSuCouponCell::awakeFromNib()
{
    // Needs m_bgPic, so create calls this once the views exist. The insets of 36 and 179 mark the
    // end parts that keep their size while the rest stretches.
    if (auto image = sdkImageNamed("cv_su_couponCellBg.png"))
        m_bgPic->setImage(image->resizableImageWithCapInsets({0, 36, 0, 179}, platform::Image::ResizingMode::Stretch));
}

void CVSuCouponCell::setModel(const CVSuCouponModel& model)
{
    // All four texts are written each time, so a reused row keeps nothing of its last coupon. A
    // pay_money of "100" reads "满100元可用".
    m_model = model;
    m_moneyL->setText(model.coupon_money);
    m_manL->setText("满" + model.pay_money + "元可用");
    m_showL->setText("适用于《" + model.gamename + "》");
    m_timeL->setText(model.time);
}

} // namespace ostrel::channel
