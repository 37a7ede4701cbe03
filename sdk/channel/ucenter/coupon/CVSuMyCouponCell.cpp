/*
 * Builds a coupon row with fixed frames and fills it in two independent steps: setModel() writes
 * the texts, and setStatus() picks the background. The two images are loaded once per cell while
 * create() runs, so they are ready before a status is set.
 */
#include "sdk/channel/ucenter/coupon/CVSuMyCouponCell.h"

#include "sdk/channel/core/state/URLEncode.h"
#include "sdk/channel/core/state/Value.h"
#include "sdk/channel/core/ui/HexColor.h"
#include "sdk/channel/core/ui/SdkImages.h"
#include "sdk/channel/ucenter/UserCentrePages.h"

namespace ostrel::channel {

using platform::Label;
using platform::Rect;

namespace {

std::shared_ptr<platform::Image> background(const char* name)
{
    // A missing image yields null instead of being stretched. The insets keep the 226 and 18 point
    // edges unscaled.
    auto image = sdkImageNamed(name);
    return image ? image->resizableImageWithCapInsets({0, 226, 0, 18}, platform::Image::ResizingMode::Stretch)
                 : nullptr;
}

} // namespace

CVSuMyCouponCell::CVSuMyCouponCell()
    : TableViewCell({0, 0, 375, 100})
{
}

std::shared_ptr<CVSuMyCouponCell> CVSuMyCouponCell::create()
{
    // The constructor is private, which std::make_shared cannot reach, hence the plain new.
    std::shared_ptr<CVSuMyCouponCell> cell(new CVSuMyCouponCell());
    cell->m_bgPic = std::make_shared<platform::ImageView>(Rect {16, 8, 343, 84});
    cell->addSubview(cell->m_bgPic);
    cell->m_moneyL = addColouredLabel(*cell, {260, 22, 90, 30}, 14, "#FFFFFF");
    cell->m_manL = addColouredLabel(*cell, {260, 56, 90, 16}, 11, "#FFFFFF");
    cell->m_showL = addColouredLabel(*cell, {30, 20, 200, 18}, 15, "#333333");
    cell->m_nameL = addColouredLabel(*cell, {30, 44, 200, 16}, 12, "#666666");
    cell->m_timeL = addColouredLabel(*cell, {30, 66, 200, 16}, 11, "#999999");
    cell->awakeFromNib();
    return cell;
}

void CVSuMyCouponCell::awakeFromNib()
{
    m_image0 = background("cv_tab_myCouponBg0.png");
    m_image1 = background("cv_tab_myCouponBg1.png");
}

void CVSuMyCouponCell::setStatus(const std::string& status)
{
    m_status = status;
    // The text is compared as a number: "1" takes m_image1, while "2" and "0" take m_image0.
    m_bgPic->setImage(Value(status).intValue() == 1 ? m_image1 : m_image0);
}

void CVSuMyCouponCell::setModel(const CVSuCouponModel& model)
{
    m_model = model;
    m_moneyL->setAttributedText(URLEncode::getPriceAttribute("¥" + model.coupon_money, 20));
    m_manL->setText("满" + model.pay_money + "可用");
    // With pay_money "30" and coupon_money "5" this reads "满30减5".
    m_showL->setText("满" + model.pay_money + "减" + model.coupon_money);
    m_nameL->setText(model.gamename + "可用");
    m_timeL->setText(model.end_time + "到期");
}

} // namespace ostrel::channel
