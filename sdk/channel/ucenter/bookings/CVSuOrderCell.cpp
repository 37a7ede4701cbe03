/*
 * Builds the row of the booking lists in code and fills it from one game. create() lays out the
 * views once, giving the three welfare labels consecutive tags, and setModel() finds them again
 * through welfareLabel() to show or hide them. A cell is reused for other games, so setModel()
 * sets each text and hidden state both ways.
 */
#include "sdk/channel/ucenter/bookings/CVSuOrderCell.h"

#include "sdk/channel/core/ui/HexColor.h"
#include "sdk/channel/core/ui/SdkImages.h"
#include "sdk/channel/core/ui/ViewFrame.h"
#include "sdk/channel/ucenter/UserCentrePages.h"

namespace ostrel::channel {

using platform::Label;
using platform::Rect;

CVSuOrderCell::CVSuOrderCell()
    : TableViewCell({0, 0, 375, 90})
{
}

std::shared_ptr<CVSuOrderCell> CVSuOrderCell::create()
{
    std::shared_ptr<CVSuOrderCell> cell(new CVSuOrderCell());
    cell->m_iconView = std::make_shared<platform::ImageView>(Rect {16, 15, 60, 60});
    cell->addSubview(cell->m_iconView);
    cell->m_nameL = addColouredLabel(*cell, {88, 14, 200, 20}, 15, "#333333");
    cell->m_showL = addColouredLabel(*cell, {88, 38, 270, 16}, 12, "#999999");
    // The labels start at x 88, 148 and 208, each 56 wide, which leaves gaps of 4 points. They
    // stay hidden until a model has text for them.
    for (int i = 0; i < 3; ++i) {
        auto tag = addColouredLabel(*cell, {88.0 + i * 60, 60, 56, 16}, 10, "#4958A7");
        tag->setTag(kFirstTagLabel + i);
        tag->setHidden(true);
    }
    cell->m_tagL = addColouredLabel(*cell, {300, 0, 60, 18}, 11, "#FFFFFF");
    cell->m_tagL->setBackgroundColor(colorWithHexString("#FF6A3D"));
    cell->m_tagL->setHidden(true);
    return cell;
}

std::shared_ptr<Label> CVSuOrderCell::welfareLabel(int index) const
{
    for (const auto& view : subviews()) {
        if (view->tag() == kFirstTagLabel + index)
            return std::dynamic_pointer_cast<Label>(view);
    }
    return nullptr;
}

void CVSuOrderCell::setModel(const CVSuOrderModel& model)
{
    m_model = model;
    setGameIconWithUrlStr(*m_iconView, model.pic1, "cv_tab_gamePlace.png");
    m_nameL->setText(model.gamename);
    m_showL->setText(model.welfare + " " + model.gamesize + " " + model.downloadnum + "人在玩");
    // With two entries in `fuli`, labels 10 and 11 show them and 12 is emptied and hidden. Entries
    // past the third are not shown.
    for (int i = 0; i < 3; ++i) {
        auto label = welfareLabel(i);
        if (!label)
            continue;
        const bool shown = static_cast<std::size_t>(i) < model.fuli.size();
        label->setText(shown ? " " + model.fuli[static_cast<std::size_t>(i)] + " " : std::string());
        label->setHidden(!shown);
    }
    if (!model.box_discount.empty()) {
        m_tagL->setHidden(false);
        m_tagL->setText("  " + model.box_discount + "  ");
        // The label takes its final size before its corners are rounded.
        m_tagL->sizeToFit();
        setCornerRadius(*m_tagL, 7, platform::RectCornerTopRight | platform::RectCornerBottomLeft);
    } else {
        m_tagL->setHidden(true);
        m_tagL->setText({});
    }
}

} // namespace ostrel::channel
