/*
 * Draws one activity entry as a white card with a picture, a coloured tag, a title and a
 * publishing date. create builds the fixed layout once, and setDic then fills the same views from
 * an entry, so a cell can be given another one later.
 */
#include "sdk/channel/ucenter/welfare/CVActivityCell.h"

#include "sdk/channel/core/ui/HexColor.h"
#include "sdk/channel/core/ui/SdkImages.h"
#include "sdk/channel/core/ui/ViewFrame.h"
#include "sdk/channel/ucenter/UserCentrePages.h"

namespace ostrel::channel {

std::shared_ptr<CVActivityCell> CVActivityCell::create()
{
    std::shared_ptr<CVActivityCell> cell(new CVActivityCell());
    cell->setFrame({0, 0, 375, 250});
    // The card leaves 16 points at each side and 8 above and below: 375 - 32 = 343 wide and 250 -
    // 16 = 234 high.
    cell->bgView = std::make_shared<platform::View>(platform::Rect {16, 8, 343, 234});
    cell->bgView->setBackgroundColor(platform::Color::whiteColor());
    cell->addSubview(cell->bgView);
    // Positions from here on are relative to the card. The picture takes 170 of its 234 points,
    // leaving 64 for the tag, title and date.
    cell->picView = std::make_shared<platform::ImageView>(platform::Rect {0, 0, 343, 170});
    cell->tagL = std::make_shared<platform::Label>(platform::Rect {12, 182, 40, 20});
    cell->tagL->setFontSize(12);
    cell->tagL->setTextColor(platform::Color::whiteColor());
    cell->tagL->setTextAlignment(1);
    cell->nameL = std::make_shared<platform::Label>(platform::Rect {60, 180, 270, 24});
    cell->nameL->setFontSize(15);
    cell->timeL = std::make_shared<platform::Label>(platform::Rect {12, 208, 318, 18});
    cell->timeL->setFontSize(12);
    cell->timeL->setTextColor({0.6f, 0.6f, 0.6f, 1});
    for (const auto& view :
         std::initializer_list<std::shared_ptr<platform::View>> {cell->picView, cell->tagL, cell->nameL, cell->timeL})
        cell->bgView->addSubview(view);
    return cell;
}

void CVActivityCell::setDic(const Value& dic)
{
    m_dic = dic;
    tagL->setText(textOf(dic["flag"]));
    // Text that is no colour leaves the tag clear.
    tagL->setBackgroundColor(colorWithHexString(textOf(dic["flag_color"])));
    nameL->setText(textOf(dic["post_title"]));
    timeL->setText("发布时间：" + dic["post_date"].description());
    setGameIconWithUrlStr(*picView, textOf(dic["pic1"]), "");
}

void CVActivityCell::layoutSubviews()
{
    setShadowWithRadius(*bgView, 10);
}

} // namespace ostrel::channel
