/*
 * Builds a guide row with fixed frames and fills it from one entry of the reply. create() nests
 * picture, title and date in a white card inside the cell. setDic() keeps the entry and rewrites
 * those three views, so a reused cell can be filled again. layoutSubviews() puts the shadow on the
 * card.
 */
#include "sdk/channel/ucenter/guides/CVStrategyCell.h"

#include "sdk/channel/core/ui/SdkImages.h"
#include "sdk/channel/core/ui/ViewFrame.h"
#include "sdk/channel/ucenter/UserCentrePages.h"

namespace ostrel::channel {

std::shared_ptr<CVStrategyCell> CVStrategyCell::create()
{
    std::shared_ptr<CVStrategyCell> cell(new CVStrategyCell());
    cell->setFrame({0, 0, 375, 243});
    // The card leaves equal margins in the cell: 16 + 343 + 16 = 375 across and 8 + 227 + 8 = 243
    // down.
    cell->bgView = std::make_shared<platform::View>(platform::Rect {16, 8, 343, 227});
    cell->bgView->setBackgroundColor(platform::Color::whiteColor());
    cell->addSubview(cell->bgView);
    cell->picView = std::make_shared<platform::ImageView>(platform::Rect {0, 0, 343, 170});
    cell->nameL = std::make_shared<platform::Label>(platform::Rect {12, 178, 319, 22});
    cell->nameL->setFontSize(15);
    cell->timeL = std::make_shared<platform::Label>(platform::Rect {12, 202, 319, 18});
    cell->timeL->setFontSize(12);
    cell->timeL->setTextColor({0.6f, 0.6f, 0.6f, 1});
    for (const auto& view :
         std::initializer_list<std::shared_ptr<platform::View>> {cell->picView, cell->nameL, cell->timeL})
        cell->bgView->addSubview(view);
    return cell;
}

void CVStrategyCell::setDic(const Value& dic)
{
    m_dic = dic;
    nameL->setText(textOf(dic["post_title"]));
    timeL->setText("发布时间：" + dic["post_date"].description());
    setGameIconWithUrlStr(*picView, textOf(dic["pic1"]), "");
}

void CVStrategyCell::layoutSubviews()
{
    setShadowWithRadius(*bgView, 10);
}

} // namespace ostrel::channel
