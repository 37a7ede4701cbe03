/*
 * Shows a reply by laying the shared CommentParts straight on the cell, without a card.
 */
#include "sdk/channel/ucenter/guides/CVPingTwoCell.h"

namespace ostrel::channel {

std::shared_ptr<CVPingTwoCell> CVPingTwoCell::create()
{
    std::shared_ptr<CVPingTwoCell> cell(new CVPingTwoCell());
    cell->m_parts = std::make_unique<CommentParts>(*cell, false);
    cell->m_parts->host = cell;
    cell->setFrame({0, 0, 375, 100});
    return cell;
}

void CVPingTwoCell::setModel(const std::shared_ptr<CVPingModel>& model)
{
    m_parts->setModel(model);
    // The frame may stay the same when a reused cell gets another model, so setFrame alone would
    // not fit the new text.
    m_parts->layout(frame().width(), 12);
}

void CVPingTwoCell::setFrame(const platform::Rect& frame)
{
    TableViewCell::setFrame(frame);
    if (m_parts)
        m_parts->layout(frame.width(), 12);
}

} // namespace ostrel::channel
