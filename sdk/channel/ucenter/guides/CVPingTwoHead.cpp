/*
 * Shows the comment above its replies, with the shared CommentParts laid straight on a white view.
 */
#include "sdk/channel/ucenter/guides/CVPingTwoHead.h"

namespace ostrel::channel {

std::shared_ptr<CVPingTwoHead> CVPingTwoHead::create()
{
    std::shared_ptr<CVPingTwoHead> head(new CVPingTwoHead());
    head->setBackgroundColor(platform::Color::whiteColor());
    head->m_parts = std::make_unique<CommentParts>(*head, true);
    head->m_parts->host = head;
    return head;
}

void CVPingTwoHead::setModel(const std::shared_ptr<CVPingModel>& model)
{
    m_parts->setModel(model);
    // Uses the current width, and create() sets none, so the owner gives the frame before the
    // model.
    m_parts->layout(frame().width(), 12);
}

void CVPingTwoHead::setFrame(const platform::Rect& frame)
{
    View::setFrame(frame);
    if (m_parts)
        m_parts->layout(frame.width(), 12);
}

} // namespace ostrel::channel
