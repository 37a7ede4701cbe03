/*
 * Guards one shared view with a mutex.
 */
#include "sdk/account/values/SuspendBallHolder.h"

#include "platform/ui/View.h"

namespace ostrel {

std::shared_ptr<platform::View> SuspendBallHolder::ball() const
{
    std::lock_guard lock(m_mutex);
    return m_ball;
}

std::shared_ptr<platform::View>
SuspendBallHolder::ballOrMake(const std::function<std::shared_ptr<platform::View>()>& make)
{
    // make runs with the lock held, so it must not call this holder: the mutex is not recursive.
    std::lock_guard lock(m_mutex);
    if (!m_ball)
        m_ball = make();
    return m_ball;
}

void SuspendBallHolder::clear()
{
    // Declared outside the lock's scope, so a ball destroyed here dies after unlocking.
    std::shared_ptr<platform::View> old;
    {
        std::lock_guard lock(m_mutex);
        old = std::move(m_ball);
    }
}

} // namespace ostrel
