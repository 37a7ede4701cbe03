#pragma once

// Holds the SDK's one floating ball for the process. The ball is made under the
// holder's lock the first time a host asks for it; later askers get the same
// ball. The shared state owns the holder, as it owns the SDK's other process
// state, and keeps the ball as the view it is: the ball's own code, which made
// it, knows its class; a page only takes it off the screen.

#include <functional>
#include <memory>
#include <mutex>

namespace ostrel::platform {
class View;
}

namespace ostrel {

class SuspendBallHolder {
public:
    // The ball, or null before any was made.
    std::shared_ptr<platform::View> ball() const;
    // The ball, made by `make` when there is none yet.
    std::shared_ptr<platform::View> ballOrMake(const std::function<std::shared_ptr<platform::View>()>& make);
    // Lets the ball go; the next asker makes a new one.
    void clear();

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<platform::View> m_ball;
};

} // namespace ostrel
