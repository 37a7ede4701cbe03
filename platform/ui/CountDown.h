#pragma once

// The count-down button facility: counts a number of seconds on the main run loop's
// clock, asks a change handler for the button's title each second with the seconds left,
// and calls a finish handler at the end. The count holds the button, so a count still
// running when its screen closes keeps running on the button. Main thread only.

#include <functional>
#include <memory>
#include <string>

namespace ostrel::platform {

class Button;
class RunLoopTimer;

class CountDown {
public:
    using Change = std::function<std::string(int secondsLeft)>;
    using Finish = std::function<void(Button&)>;

    // Starts counting `seconds` on the button; a count already running on it is replaced.
    // After k seconds (0 < k < seconds) the title becomes change(seconds - k); after `seconds`
    // the finish handler runs.
    static void start(const std::shared_ptr<Button>& button, int seconds, Change change, Finish finish);
    // Whether a count is running on the button.
    static bool isCounting(const Button& button);
};

} // namespace ostrel::platform
