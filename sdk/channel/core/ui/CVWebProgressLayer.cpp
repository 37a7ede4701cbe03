/*
 * Moves a progress line by timer, not by bytes received. layerWithFrame makes the timer and pauses
 * it, startLoad sets it going, pathChanged advances strokeEnd, and finishedLoad ends the run for
 * good. A layer constructed directly has no timer, hence the null checks.
 */
#include "sdk/channel/core/ui/CVWebProgressLayer.h"

#include "platform/loop/Dispatch.h"
#include "platform/ui/Screen.h"
#include "sdk/channel/core/ui/CVTimer.h"

namespace ostrel::channel {

std::shared_ptr<CVWebProgressLayer> CVWebProgressLayer::layerWithFrame(const platform::Rect& frame)
{
    auto layer = std::make_shared<CVWebProgressLayer>();
    layer->setBounds({{0, 0}, frame.size});
    // The anchor is at the left middle, so the position is that point of the frame.
    layer->setPosition({frame.x(), frame.y() + frame.height() / 2});
    std::weak_ptr<CVWebProgressLayer> weak = layer;
    layer->m_self = layer;
    layer->m_timer = qo_scheduledTimerWithTimeInterval(kInterval, true, [weak](platform::RunLoopTimer&) {
        if (auto self = weak.lock())
            self->pathChanged();
    });
    pause(*layer->m_timer);
    return layer;
}

CVWebProgressLayer::CVWebProgressLayer()
{
    pathStart = {0, 2};
    pathEnd = {platform::Screen::main().bounds().width(), 2};
}

CVWebProgressLayer::~CVWebProgressLayer()
{
    if (m_timer)
        m_timer->invalidate();
}

void CVWebProgressLayer::startLoad()
{
    if (m_timer)
        resumeWithTimeInterval(*m_timer, kInterval);
}

void CVWebProgressLayer::pathChanged()
{
    if (strokeEnd >= 0.97) {
        if (m_timer)
            pause(*m_timer);
        return;
    }
    // About 80 ticks, or 2.4 s, reach 0.8; the small step then needs about 170 more, or 5.1 s, to
    // reach the hold.
    strokeEnd += plusWidth;
    if (strokeEnd > 0.8)
        plusWidth = 0.001;
}

void CVWebProgressLayer::finishedLoad()
{
    if (m_timer) {
        // Once the timer is dropped, a later startLoad does nothing.
        m_timer->invalidate();
        m_timer.reset();
    }
    strokeEnd = 1;
    // The delayed block does not keep the layer alive if its owner drops it first.
    std::weak_ptr<CVWebProgressLayer> weak = m_self;
    platform::dispatchAfter(platform::dispatchSeconds(0.25), [weak] {
        if (auto self = weak.lock()) {
            self->hidden = true;
            self->removeFromSuperlayer();
        }
    });
}

} // namespace ostrel::channel
