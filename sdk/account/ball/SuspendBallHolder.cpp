/*
 * Both methods copy the shared pointer out under one mutex, so `make` must not call back into the
 * holder, which would deadlock.
 */
#include "sdk/account/ball/SuspendBallHolder.h"

#include "sdk/account/ball/SuspendBall.h"

namespace ostrel {

std::shared_ptr<SuspendBall> SuspendBallHolder::ball() const
{
    std::lock_guard lock(m_mutex);
    return m_ball;
}

std::shared_ptr<SuspendBall> SuspendBallHolder::ballOrMake(const std::function<std::shared_ptr<SuspendBall>()>& make)
{
    std::lock_guard lock(m_mutex);
    if (!m_ball)
        m_ball = make();
    return m_ball;
}

} // namespace ostrel
