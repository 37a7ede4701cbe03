/*
 * Gives the process one clock with two sources, the steady clock or a stored number of seconds,
 * chosen by a flag. The flag, the stored time and the listeners share one mutex, and the calls are
 * static functions over that single state. Only an advance in stepped mode calls listeners; the
 * real clock calls none, so its users need a timer of their own.
 */
#include "platform/media/MediaClock.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace ostrel::platform {

namespace {

struct ClockState {
    std::mutex mutex;
    bool stepped = false;
    double steppedNow = 0;
    MediaClock::Token nextToken = 1;
    // Ordered by token, so listeners are called in the order they were added. The shared pointers
    // let advance copy the list cheaply and keep each function alive while it runs.
    std::map<MediaClock::Token, std::shared_ptr<std::function<void()>>> listeners;
};

ClockState& state()
{
    static ClockState clock;
    return clock;
}

double realNow()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

double MediaClock::now()
{
    ClockState& clock = state();
    std::lock_guard<std::mutex> lock(clock.mutex);
    return clock.stepped ? clock.steppedNow : realNow();
}

void MediaClock::setStepped(bool stepped)
{
    ClockState& clock = state();
    std::lock_guard<std::mutex> lock(clock.mutex);
    // Only the change from real to stepped takes the real time; a repeated call must not throw
    // away what advance has added.
    if (stepped && !clock.stepped)
        clock.steppedNow = realNow();
    clock.stepped = stepped;
}

bool MediaClock::isStepped()
{
    ClockState& clock = state();
    std::lock_guard<std::mutex> lock(clock.mutex);
    return clock.stepped;
}

void MediaClock::advance(double seconds)
{
    std::vector<std::shared_ptr<std::function<void()>>> listeners;
    {
        ClockState& clock = state();
        std::lock_guard<std::mutex> lock(clock.mutex);
        // Written as a negation so that NaN is turned away along with zero and negative steps;
        // stepped time cannot run backwards here.
        if (!clock.stepped || !(seconds > 0))
            return;
        clock.steppedNow += seconds;
        // A listener removed by another one during this pass is still called, because the copy was
        // taken first. Listeners must allow for that, as the player does with a weak pointer.
        for (const auto& [token, listener] : clock.listeners)
            listeners.push_back(listener);
    }
    // Outside the lock: a listener may add or remove listeners, or read the clock.
    for (const auto& listener : listeners)
        (*listener)();
}

MediaClock::Token MediaClock::addListener(std::function<void()> listener)
{
    ClockState& clock = state();
    std::lock_guard<std::mutex> lock(clock.mutex);
    Token token = clock.nextToken++;
    clock.listeners.emplace(token, std::make_shared<std::function<void()>>(std::move(listener)));
    return token;
}

void MediaClock::removeListener(Token token)
{
    ClockState& clock = state();
    std::lock_guard<std::mutex> lock(clock.mutex);
    clock.listeners.erase(token);
}

} // namespace ostrel::platform
