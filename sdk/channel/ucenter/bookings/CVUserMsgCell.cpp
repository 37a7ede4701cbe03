/*
 * Builds the message row in code and fills it from one message. create() makes the views once;
 * setModel() then replaces the texts and the dot's state, leaving the placeholder icon as it is.
 */
#include "sdk/channel/ucenter/bookings/CVUserMsgCell.h"

#include "sdk/channel/core/ui/HexColor.h"
#include "sdk/channel/core/ui/SdkImages.h"
#include "sdk/channel/core/ui/ViewFrame.h"
#include "sdk/channel/ucenter/UserCentrePages.h"

namespace ostrel::channel {

using platform::Rect;

CVUserMsgCell::CVUserMsgCell()
    : TableViewCell({0, 0, 375, 82})
{
}

std::shared_ptr<CVUserMsgCell> CVUserMsgCell::create()
{
    std::shared_ptr<CVUserMsgCell> cell(new CVUserMsgCell());
    cell->m_iconView = std::make_shared<platform::ImageView>(Rect {16, 16, 40, 40});
    cell->m_iconView->setImage(sdkImageNamed("cv_noPic.png"));
    cell->addSubview(cell->m_iconView);
    cell->m_nameL = addColouredLabel(*cell, {68, 14, 180, 20}, 15, "#333333");
    cell->m_timeL = addColouredLabel(*cell, {250, 14, 110, 18}, 11, "#999999");
    cell->m_timeL->setTextAlignment(2);
    cell->m_showL = addColouredLabel(*cell, {68, 42, 290, 18}, 12, "#666666");
    // The dot spans x 50 to 58 and so overlaps the right edge of the icon, which ends at 56. It is
    // added after the icon to lie above it, and a radius of 4 on 8 points makes it a circle.
    cell->m_pointView = std::make_shared<platform::View>(Rect {50, 14, 8, 8});
    cell->m_pointView->setBackgroundColor(colorWithHexString("#FF3B30"));
    setLayerCornerRadius(*cell->m_pointView, 4);
    cell->addSubview(cell->m_pointView);
    return cell;
}

void CVUserMsgCell::setModel(const CVUserMsgModel& model)
{
    m_model = model;
    m_nameL->setText(model.title);
    m_timeL->setText(model.addtime);
    m_showL->setText(model.content);
    m_pointView->setHidden(model.isRead());
}

} // namespace ostrel::channel
