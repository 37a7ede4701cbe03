/*
 * Builds a pay-way row once and refills it from each entry it is given. The constructor lays out
 * the subviews; setDic reads the entry's code and lets it pick both the icon and whether the
 * balance label shows. Selection runs apart from that: refilling a row leaves its radio button as
 * it was.
 */
#include "sdk/channel/core/pay/CVPayCell.h"

#include "sdk/channel/core/ui/SdkImages.h"

namespace ostrel::channel {

CVPayCell::CVPayCell()
    : platform::TableViewCell(platform::Rect {0, 0, 375, kRowHeight})
{
    m_iconView = std::make_shared<platform::ImageView>(platform::Rect {15, 13, 24, 24});
    m_nameL = std::make_shared<platform::Label>(platform::Rect {50, 0, 120, kRowHeight});
    m_moneyL = std::make_shared<platform::Label>(platform::Rect {170, 0, 150, kRowHeight});
    m_moneyL->setFontSize(12);
    m_statusBtn = std::make_shared<platform::Button>(platform::Rect {335, 15, 20, 20});
    // Touches are left to the row, whose selection sets the button's state.
    m_statusBtn->setUserInteractionEnabled(false);
    m_line = std::make_shared<platform::View>(platform::Rect {15, kRowHeight - 1, 360, 1});
    m_line->setBackgroundColor({0.9f, 0.9f, 0.9f, 1});
    for (const auto& view :
         std::initializer_list<std::shared_ptr<platform::View>> {m_iconView, m_nameL, m_moneyL, m_statusBtn, m_line})
        addSubview(view);
}

std::shared_ptr<CVPayCell> CVPayCell::make()
{
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<CVPayCell>(new CVPayCell());
}

std::string CVPayCell::iconNameForCode(long long code)
{
    switch (code) {
    case 1:
        return "crv_pay_ptbIcon.png";
    case 4:
        return "crv_pay_djqIcon.png";
    case 5:
    case 31:
        return "crv_pay_alipayIcon.png";
    case 6:
    case 32:
        return "crv_pay_wxIcon.png";
    case 10:
        return "cv_tabbar_xin.png";
    default:
        return "";
    }
}

bool CVPayCell::showsBalance(long long code)
{
    return code == 1 || code == 4 || code == 10;
}

void CVPayCell::setDic(const Value& dic)
{
    m_dic = dic;
    m_nameL->setText(descriptionOrEmpty(dic["b"]));
    // Code 4 gives the voucher icon and a visible balance; code 5 gives the Alipay icon and hides
    // the balance.
    long long code = dic["z"].integerValue();
    m_moneyL->setHidden(!showsBalance(code));
    m_iconName = iconNameForCode(code);
    // A code without an icon clears the image, so a refilled row does not keep the previous one.
    m_iconView->setImage(m_iconName.empty() ? nullptr : sdkImageNamed(m_iconName));
}

void CVPayCell::setSelected(bool selected, bool)
{
    m_selected = selected;
    m_statusBtn->setSelected(selected);
}

} // namespace ostrel::channel
