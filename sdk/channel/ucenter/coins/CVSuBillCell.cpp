/*
 * Builds a bill row of three columns and fills it in two steps: setDic() stores the entry and
 * writes time and remark, then setIsGet() writes the signed amount from the stored entry.
 */
#include "sdk/channel/ucenter/coins/CVSuBillCell.h"

#include "sdk/channel/ucenter/UserCentrePages.h"

namespace ostrel::channel {

using platform::Rect;

CVSuBillCell::CVSuBillCell()
    : TableViewCell({0, 0, 343, 45})
{
}

std::shared_ptr<CVSuBillCell> CVSuBillCell::create()
{
    std::shared_ptr<CVSuBillCell> cell(new CVSuBillCell());
    auto add = [&](const Rect& frame, double size, const char* colour, int alignment) {
        auto label = addColouredLabel(*cell, frame, size, colour);
        label->setTextAlignment(alignment);
        return label;
    };
    // The columns of 130, 123 and 90 points fill the row's 343.
    cell->m_timeL = add({0, 0, 130, 45}, 12, "#999999", 0);
    cell->m_extL = add({130, 0, 123, 45}, 12, "#333333", 1);
    cell->m_numL = add({253, 0, 90, 45}, 14, "#333333", 2);
    return cell;
}

void CVSuBillCell::setDic(const Value& dic)
{
    m_dic = dic;
    m_timeL->setText(textOf(m_dic["time"]));
    m_extL->setText(textOf(m_dic["remark"]));
}

void CVSuBillCell::setIsGet(bool isGet)
{
    m_isGet = isGet;
    // The sign comes from the flag, not from the data: a `money` of 30 reads "+30" as income and
    // "-30" as expense.
    m_numL->setText(std::string(isGet ? "+" : "-") + textOf(m_dic["money"]));
}

} // namespace ostrel::channel
