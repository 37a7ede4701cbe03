/*
 * Drives plain blocks from run-loop timers, and pauses or resumes them by moving the fire date
 * instead of stopping them.
 */
#include "sdk/channel/core/ui/CVTimer.h"

#include "platform/loop/Dispatch.h"
#include "platform/loop/RunLoop.h"

namespace ostrel::channel {

std::shared_ptr<platform::RunLoopTimer> qo_scheduledTimerWithTimeInterval(double seconds, bool repeats,
                                                                          TimerBlock block)
{
    // Shared storage lets copies of the callback use one block and its state. An empty block is
    // accepted, and its ticks do nothing.
    auto kept = std::make_shared<TimerBlock>(std::move(block));
    return platform::RunLoopTimer::schedule(platform::dispatchSeconds(seconds), repeats,
                                            [kept](platform::RunLoopTimer& timer) {
                                                if (*kept)
                                                    (*kept)(timer);
                                            });
}

void pause(platform::RunLoopTimer& timer)
{
    // A paused timer is still scheduled, so its owner must still invalidate it. An invalidated
    // timer is left alone and cannot be revived here.
    if (timer.isValid())
        timer.setFireDate(platform::RunLoopTimer::distantFuture());
}

void resume(platform::RunLoopTimer& timer)
{
    if (timer.isValid())
        timer.setFireDate(platform::RunLoop::main().now());
}

void resumeWithTimeInterval(platform::RunLoopTimer& timer, double seconds)
{
    if (timer.isValid())
        timer.setFireDate(platform::RunLoop::main().now() + platform::dispatchSeconds(seconds));
}

} // namespace ostrel::channel
