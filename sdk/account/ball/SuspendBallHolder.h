#pragma once

// Holds the SDK's one floating ball for the process. The ball is made under the
// holder's lock the first time a host asks for it; later askers get the same
// ball. The facade owns the holder, as it owns the SDK's other process state.

#include <functional>
#include <memory>
#include <mutex>

namespace ostrel {

class SuspendBall;

class SuspendBallHolder {
public:
    // The ball, or null before any was made.
    std::shared_ptr<SuspendBall> ball() const;
    // The ball, made by `make` when there is none yet.
    std::shared_ptr<SuspendBall> ballOrMake(const std::function<std::shared_ptr<SuspendBall>()>& make);

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<SuspendBall> m_ball;
};

} // namespace ostrel
