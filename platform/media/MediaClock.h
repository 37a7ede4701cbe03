#pragma once

// Stands in for the host clock the phone's media player plays by: the
// monotonic clock of the process, or, once a test switches it to stepped, a
// clock that moves only when the test advances it. Players that follow the
// clock listen to it, so an advance reaches them at once: the current
// picture, the end of an item and its notifications come from the advance,
// on the main thread. Process-wide.

#include <cstdint>
#include <functional>

namespace ostrel::platform {

class MediaClock {
public:
    using Token = std::uint64_t;

    // Seconds on the current clock.
    static double now();

    // Test hooks, main thread. Stepping starts where the real clock stands.
    static void setStepped(bool stepped);
    static bool isStepped();
    // Stepped clock only: moves it on and calls every listener.
    static void advance(double seconds);

    // Called after each advance of the stepped clock; token 0 is never handed out.
    static Token addListener(std::function<void()> listener);
    static void removeListener(Token token);
};

} // namespace ostrel::platform
