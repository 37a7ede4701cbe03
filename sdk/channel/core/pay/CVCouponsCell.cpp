/*
 * Lays out one coupon row in code and fills it from a CVCouponsModel. make() builds the cell and
 * wires its button; setModel stores the model and refreshes the texts and the enabled state, and a
 * tap hands that stored model to couponsBlock. Rows are reused, so setModel must run for each new
 * row, or the button would act on the former coupon.
 */
#include "sdk/channel/core/pay/CVCouponsCell.h"

#include "sdk/channel/core/ui/SdkImages.h"

namespace ostrel::channel {

CVCouponsCell::CVCouponsCell()
    : platform::TableViewCell(platform::Rect {0, 0, 335, kRowHeight})
{
    // The panel is inset in the 335 x 100 row: 10 + 315 + 10 across and 5 + 90 + 5 down.
    m_bgView = std::make_shared<platform::View>(platform::Rect {10, 5, 315, 90});
    addSubview(m_bgView);
    m_couponsL = std::make_shared<platform::Label>(platform::Rect {10, 15, 80, 30});
    m_moneyL = std::make_shared<platform::Label>(platform::Rect {10, 50, 80, 20});
    m_nameL = std::make_shared<platform::Label>(platform::Rect {100, 10, 130, 20});
    m_showL = std::make_shared<platform::Label>(platform::Rect {100, 35, 60, 18});
    m_timeL = std::make_shared<platform::Label>(platform::Rect {100, 60, 130, 18});
    m_btn = std::make_shared<platform::Button>(platform::Rect {240, 30, 65, 30});
    m_btn->setTitle("立即使用");
    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>> {m_couponsL, m_moneyL, m_nameL,
                                                                                    m_showL, m_timeL, m_btn})
        m_bgView->addSubview(view);
    awakeFromNib();
}

std::shared_ptr<CVCouponsCell> CVCouponsCell::make()
{
    auto cell = std::shared_ptr<CVCouponsCell>(new CVCouponsCell());
    std::weak_ptr<CVCouponsCell> weak = cell;
    // Wired here because a weak pointer needs the finished shared cell. A strong one would make a
    // cycle: the cell owns the button, which owns this handler.
    cell->m_btn->addTouchUpInside([weak] {
        if (auto self = weak.lock())
            self->btnClick();
    });
    return cell;
}

void CVCouponsCell::awakeFromNib()
{
    setBackgroundColor(platform::Color::clearColor());
    m_bgView->layer().cornerRadius = 5;
    m_bgView->layer().masksToBounds = true;
    m_btn->layer().cornerRadius = 5;
    m_btn->layer().masksToBounds = true;
    setBackgroundColorForState(*m_btn, kButtonColor, platform::Button::State::Normal);
    setBackgroundColorForState(*m_btn, kButtonDisabledColor, platform::Button::State::Disabled);
}

void CVCouponsCell::setModel(const CVCouponsModel& model)
{
    m_model = model;
    // A missing av disables the button too, as only the text "1" matches.
    m_btn->setEnabled(model.av == "1");
    m_nameL->setText(describe(model.coupon_name));
    m_couponsL->setText(describe(model.coupon_money) + "元");
    m_moneyL->setText("满" + describe(model.pay_money) + "元可用");
    m_timeL->setText("有效期:" + describe(model.av_time));
    m_btn->layer().backgroundColor = kButtonLayerColor;
    // A gid such as "12" gives the game-specific label, "0" the general one.
    m_showL->setText(intValueOf(model.gid.value_or("")) != 0 ? "专用券" : "通用券");
}

void CVCouponsCell::btnClick()
{
    if (couponsBlock)
        couponsBlock(m_model);
}

} // namespace ostrel::channel
