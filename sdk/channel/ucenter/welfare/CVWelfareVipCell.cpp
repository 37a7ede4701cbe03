/*
 * Builds, styles and fills a table row of two labels side by side. create makes both labels before
 * it styles the row, because the styling, text and frame methods use the label pointers without
 * checking them. Text and header look are set independently, so a reused row needs both set again.
 */
#include "sdk/channel/ucenter/welfare/CVWelfareVipCell.h"

#include "sdk/channel/core/ui/HexColor.h"
#include "sdk/channel/ucenter/UserCentrePages.h"

namespace ostrel::channel {

std::shared_ptr<CVWelfareVipCell> CVWelfareVipCell::create()
{
    std::shared_ptr<CVWelfareVipCell> cell(new CVWelfareVipCell());
    for (int tag : {kLevelTag, kTopUpTag}) {
        auto label = std::make_shared<platform::Label>();
        label->setTag(tag);
        label->setTextAlignment(1);
        cell->addSubview(label);
        (tag == kLevelTag ? cell->m_level : cell->m_topUp) = label;
    }
    cell->setIsFirst(false);
    return cell;
}

void CVWelfareVipCell::setIsFirst(bool isFirst)
{
    m_isFirst = isFirst;
    for (const auto& label : {m_level, m_topUp}) {
        label->setBackgroundColor(colorWithHexString(isFirst ? "#E2EAFD" : "#F2F3F1"));
        label->setTextColor(colorWithHexString(isFirst ? "#4816CA" : "#666666"));
        label->setFontSize(16);
        label->setBold(isFirst);
    }
}

void CVWelfareVipCell::setDic(const Value& dic)
{
    m_dic = dic;
    m_level->setText(textOf(dic["item1"]));
    m_topUp->setText(textOf(dic["item2"]));
}

void CVWelfareVipCell::setFrame(const platform::Rect& frame)
{
    TableViewCell::setFrame(frame);
    // The bounds are read after the base class has taken the new frame; read earlier, they would
    // still give the old size.
    const platform::Rect bounds = this->bounds();
    const double half = bounds.width() / 2;
    m_level->setFrame({0, 0, half, bounds.height()});
    m_topUp->setFrame({half, 0, bounds.width() - half, bounds.height()});
}

} // namespace ostrel::channel
