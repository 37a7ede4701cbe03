/*
 * Builds a server row at fixed positions and fills it from one server's data. create() makes the
 * views and the tinted dot once; setDic() then changes just the texts and the colour of the status
 * label, so a cell can be reused for another server.
 */
#include "sdk/channel/ucenter/welfare/CVServerCell.h"

#include "sdk/channel/core/ui/HexColor.h"
#include "sdk/channel/core/ui/SdkImages.h"
#include "sdk/channel/ucenter/UserCentrePages.h"

namespace ostrel::channel {

namespace {

// The row's dot when the bundle has no picture for it: a small opaque swatch.
std::shared_ptr<platform::Image> pointImage()
{
    if (auto image = sdkImageNamed("cv_tab_point.png"))
        return image;
    // The black is not what shows: a template image lends its alpha and takes its colour from the
    // tint, so an opaque swatch becomes a solid 8 by 8 square in the accent colour.
    return imageWithColor(platform::Color::blackColor());
}

} // namespace

std::shared_ptr<CVServerCell> CVServerCell::create()
{
    std::shared_ptr<CVServerCell> cell(new CVServerCell());
    cell->setFrame({0, 0, 375, 44});
    cell->pointIcon = std::make_shared<platform::ImageView>(platform::Rect {16, 18, 8, 8});
    // Drawn as a template, so the dot takes the accent colour whatever the picture's own.
    cell->pointIcon->setImage(pointImage()->imageWithRenderingMode(platform::Image::RenderingMode::AlwaysTemplate));
    cell->pointIcon->setTintColor(colorWithHexString("#6137E7"));
    cell->serverL = std::make_shared<platform::Label>(platform::Rect {32, 12, 140, 20});
    cell->serverL->setFontSize(14);
    cell->timeL = std::make_shared<platform::Label>(platform::Rect {172, 12, 120, 20});
    cell->timeL->setFontSize(13);
    // Ends at 359, which leaves the same 16 at the right of a 375 wide row as the dot has at the
    // left.
    cell->statusL = std::make_shared<platform::Label>(platform::Rect {299, 11, 60, 22});
    cell->statusL->setFontSize(12);
    cell->statusL->setTextColor(platform::Color::whiteColor());
    cell->statusL->setTextAlignment(1);
    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>> {cell->pointIcon, cell->serverL,
                                                                                    cell->timeL, cell->statusL})
        cell->addSubview(view);
    return cell;
}

void CVServerCell::setDic(const Value& dic)
{
    m_dic = dic;
    serverL->setText(textOf(dic["servername"]));
    // Day and hour are separate fields joined by a space: "06-01" and "10:00" give "06-01 10:00".
    timeL->setText(dic["day"].description() + " " + dic["hour"].description());
    if (dic["status"].boolValue()) {
        statusL->setText("已开服");
        statusL->setBackgroundColor({0.827f, 0.827f, 0.827f, 1});
    } else {
        statusL->setText("未开服");
        statusL->setBackgroundColor(colorWithHexString("#6137E7"));
    }
}

} // namespace ostrel::channel
