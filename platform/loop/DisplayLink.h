// Stands in for the phone's display link: calls back on the main run loop once every
// `frameInterval` display refreshes. Refreshes come at 60 Hz on the real clock, or, once a test
// calls stepRefreshes() (or setStepped(true)), only when the test steps them. Each callback
// reads the time of the refresh that fired it from timestamp(): real time on the real clock,
// one sixtieth of a second per step when stepped, so frames that a test steps are time that
// the test steps, however fast or loaded the machine is.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace ostrel::platform {

class DisplayLink : public std::enable_shared_from_this<DisplayLink> {
public:
    using Callback = std::function<void(DisplayLink&)>;

    static std::shared_ptr<DisplayLink> create(Callback callback);

    // Refreshes per callback; values under 1 count as 1 (the phone leaves them undefined).
    void setFrameInterval(int refreshes);
    int frameInterval() const { return m_interval; }

    // Starts the callbacks. The loop keeps the link until invalidate(), so the callback should not
    // hold a strong reference to its own link. An invalidated link cannot be added again.
    void addToMainLoop();
    // Any thread, also from inside the link's own callback. Releases the callback.
    void invalidate();
    bool isValid() const { return m_valid; }
    // Seconds: the refresh that fired the current callback, counted in sixtieths of a second
    // from the loop's start. Stepping starts where the real clock stands; going back to the
    // real clock after stepping ahead of it goes back in time. 0 before the first callback.
    double timestamp() const { return m_timestamp; }

    // Test hooks, main thread. stepRefreshes() switches to stepped refreshes; each step fires the
    // due links and then runs one turn of the main loop, so work posted by a frame runs before
    // the next refresh.
    static void stepRefreshes(int count);
    static void setStepped(bool stepped);
    static bool isStepped();

private:
    friend class RunLoop;
    explicit DisplayLink(Callback callback);

    std::atomic<int> m_interval {1};
    std::atomic<bool> m_valid {true};
    // Guarded by the main run loop's mutex.
    bool m_added {false};
    std::uint64_t m_lastRefresh {0};
    // Main thread: written before each callback.
    double m_timestamp {0};
    std::shared_ptr<Callback> m_callback;
};

}
