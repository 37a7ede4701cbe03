/*
 * Runs a once-a-second repeating timer whose handler retitles a button until the count reaches
 * zero, then stops and calls the finish handler. The timer's handler holds the button strongly
 * while the button refers back weakly, and that weak reference is how a running count is found.
 */
#include "platform/ui/CountDown.h"

#include "platform/loop/RunLoopTimer.h"
#include "platform/ui/Button.h"

#include <chrono>

namespace ostrel::platform {

void CountDown::start(const std::shared_ptr<Button>& button, int seconds, Change change, Finish finish)
{
    if (!button)
        return;
    if (auto running = button->m_countDown.lock())
        running->invalidate();
    // The handler's captures are const, so the changing count lives behind a shared pointer.
    // Starting from 3, the ticks give change(2), change(1), then finish.
    auto left = std::make_shared<int>(seconds);
    auto timer = RunLoopTimer::schedule(std::chrono::seconds(1), true,
                                        [button, left, change = std::move(change),
                                         finish = std::move(finish)](RunLoopTimer& t) {
                                            --*left;
                                            if (*left > 0) {
                                                if (change)
                                                    button->setTitle(change(*left));
                                                return;
                                            }
                                            // Done: the timer lets go of the button and the handlers.
                                            auto keep = button;
                                            // Invalidating may destroy the captures, so local
                                            // copies carry the button and handler through the
                                            // final call.
                                            auto done = finish;
                                            t.invalidate();
                                            if (done)
                                                done(*keep);
                                        });
    button->m_countDown = timer;
}

bool CountDown::isCounting(const Button& button)
{
    auto timer = button.m_countDown.lock();
    return timer && timer->isValid();
}

} // namespace ostrel::platform
