#pragma once

// A row of the coupon picker: the coupon's name, amount, threshold and validity, whether
// it is general or for one game, and a use button that is enabled only for a coupon the
// server marks usable for this order.

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "sdk/channel/core/pay/CVCouponsModel.h"

#include <functional>
#include <memory>

namespace ostrel::channel {

class CVCouponsCell : public platform::TableViewCell {
public:
    static constexpr const char* kClassName = "CVCouponsCell";
    static constexpr double kRowHeight = 100;
    // The use button's background: normal and disabled.
    static constexpr platform::Color kButtonColor {48 / 255.0f, 146 / 255.0f, 246 / 255.0f, 1};
    static constexpr platform::Color kButtonDisabledColor {170 / 255.0f, 170 / 255.0f, 170 / 255.0f, 1};
    static constexpr platform::Color kButtonLayerColor {40 / 255.0f, 144 / 255.0f, 249 / 255.0f, 1};

    static std::shared_ptr<CVCouponsCell> make();

    void setModel(const CVCouponsModel& model);
    const CVCouponsModel& model() const { return m_model; }
    // The use button's action: hands the model to couponsBlock.
    void btnClick();
    std::function<void(const CVCouponsModel&)> couponsBlock;

    std::shared_ptr<platform::Label> nameL() const { return m_nameL; }
    std::shared_ptr<platform::Label> couponsL() const { return m_couponsL; }
    std::shared_ptr<platform::Label> moneyL() const { return m_moneyL; }
    std::shared_ptr<platform::Label> timeL() const { return m_timeL; }
    std::shared_ptr<platform::Button> btn() const { return m_btn; }
    std::shared_ptr<platform::View> bgView() const { return m_bgView; }
    std::shared_ptr<platform::Label> showL() const { return m_showL; }

private:
    CVCouponsCell();
    void awakeFromNib();

    CVCouponsModel m_model;
    std::shared_ptr<platform::Label> m_nameL;
    std::shared_ptr<platform::Label> m_couponsL;
    std::shared_ptr<platform::Label> m_moneyL;
    std::shared_ptr<platform::Label> m_timeL;
    std::shared_ptr<platform::Button> m_btn;
    std::shared_ptr<platform::View> m_bgView;
    std::shared_ptr<platform::Label> m_showL;
};

} // namespace ostrel::channel
