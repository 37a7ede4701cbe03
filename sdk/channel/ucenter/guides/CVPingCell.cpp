/*
 * Puts the shared CommentParts on an inset card and fits the card to the height they report,
 * whenever the model or the cell's frame changes.
 */
#include "sdk/channel/ucenter/guides/CVPingCell.h"

#include "sdk/channel/core/ui/ViewFrame.h"

namespace ostrel::channel {

std::shared_ptr<CVPingCell> CVPingCell::create()
{
    std::shared_ptr<CVPingCell> cell(new CVPingCell());
    cell->bgView = std::make_shared<platform::View>(platform::Rect {16, 8, 343, 120});
    cell->bgView->setBackgroundColor(platform::Color::whiteColor());
    cell->addSubview(cell->bgView);
    cell->m_parts = std::make_unique<CommentParts>(*cell->bgView, true);
    cell->m_parts->host = cell;
    cell->setFrame({0, 0, 375, 136});
    return cell;
}

void CVPingCell::setModel(const std::shared_ptr<CVPingModel>& model)
{
    m_parts->setModel(model);
    place();
}

void CVPingCell::setFrame(const platform::Rect& frame)
{
    TableViewCell::setFrame(frame);
    if (m_parts)
        place();
}

void CVPingCell::place()
{
    // The card keeps 16 points free on each side: a 375 wide cell gives a 343 wide card. A cell
    // narrower than 32 gives 0 instead of a negative width.
    const double width = std::max(0.0, frame().width() - 32);
    const double height = m_parts->layout(width, 12);
    bgView->setFrame({16, 8, width, height});
}

void CVPingCell::layoutSubviews()
{
    setShadowWithRadius(*bgView, 10);
}

} // namespace ostrel::channel
