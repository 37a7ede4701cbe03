#pragma once

// The block timer of the SDK and its pause and resume: a run-loop timer that holds only its
// block, so the object that asked for it is not kept alive by it.

#include "platform/loop/RunLoopTimer.h"

#include <functional>
#include <memory>

namespace ostrel::channel {

using TimerBlock = std::function<void(platform::RunLoopTimer&)>;

// Scheduled on the main run loop; the returned timer is kept by the loop until invalidated.
std::shared_ptr<platform::RunLoopTimer> qo_scheduledTimerWithTimeInterval(double seconds, bool repeats,
                                                                          TimerBlock block);
// A valid timer waits until resumed.
void pause(platform::RunLoopTimer& timer);
// A valid timer fires at once (at the next turn of the loop).
void resume(platform::RunLoopTimer& timer);
void resumeWithTimeInterval(platform::RunLoopTimer& timer, double seconds);

} // namespace ostrel::channel
