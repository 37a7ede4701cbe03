/*
 * Draws one sub-account as two stacked, bordered labels, the nickname above its claim status.
 * setDic colours the status label and setSelected colours the nickname label, so neither undoes
 * the other's work.
 */
#include "sdk/channel/ucenter/coupon/CVSuCouponSubViewCol.h"

#include "sdk/channel/core/ui/HexColor.h"

namespace ostrel::channel {

using platform::Color;

namespace {
constexpr Color kLightGray {2 / 3.0f, 2 / 3.0f, 2 / 3.0f, 1};
constexpr Color kDarkGray {1 / 3.0f, 1 / 3.0f, 1 / 3.0f, 1};
} // namespace

CVSuCouponSubViewCol::CVSuCouponSubViewCol()
    : CollectionViewCell({0, 0, 125, 50})
{
}

std::shared_ptr<CVSuCouponSubViewCol> CVSuCouponSubViewCol::create()
{
    std::shared_ptr<CVSuCouponSubViewCol> cell(new CVSuCouponSubViewCol());
    // The labels are 32 and 18 high and together fill the cell's height of 50.
    cell->m_subL = std::make_shared<platform::Label>(platform::Rect {0, 0, 125, 32});
    cell->m_subL->setFontSize(13);
    cell->m_subL->setTextAlignment(1);
    cell->m_subL->setTextColor(kDarkGray);
    cell->m_subL->layer().borderWidth = 1;
    cell->addSubview(cell->m_subL);
    cell->m_statusL = std::make_shared<platform::Label>(platform::Rect {0, 32, 125, 18});
    cell->m_statusL->setFontSize(11);
    cell->m_statusL->setTextAlignment(1);
    cell->m_statusL->layer().borderWidth = 1;
    cell->addSubview(cell->m_statusL);
    cell->awakeFromNib();
    return cell;
}

void CVSuCouponSubViewCol::awakeFromNib()
{
    m_subL->layer().borderColor = kLightGray;
    m_statusL->layer().borderColor = {200 / 255.0f, 200 / 255.0f, 200 / 255.0f, 1};
}

void CVSuCouponSubViewCol::setDic(const Value& dic)
{
    m_dic = dic;
    m_subL->setText(textOf(dic["nickname"]));
    const std::string status = textOf(dic["status"]);
    m_statusL->setText(status);
    // Both branches set background and text colour, so a reused cell does not keep the look of its
    // last row. Any status other than kNotClaimed gets the filled look.
    if (status == kNotClaimed) {
        m_statusL->setBackgroundColor(Color::clearColor());
        m_statusL->setTextColor(kLightGray);
    } else {
        m_statusL->setBackgroundColor(colorWithHexString("#b5bcd5"));
        m_statusL->setTextColor(colorWithHexString("#4958A7"));
    }
}

void CVSuCouponSubViewCol::setSelected(bool selected)
{
    CollectionViewCell::setSelected(selected);
    // When selected, border and text share one colour. Otherwise they differ, going back to the
    // light border from awakeFromNib and the dark text from create.
    const Color colour = selected ? colorWithHexString("#4958A7") : kLightGray;
    m_subL->layer().borderColor = colour;
    m_subL->setTextColor(selected ? colour : kDarkGray);
}

} // namespace ostrel::channel
