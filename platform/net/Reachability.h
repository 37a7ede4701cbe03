#pragma once

// Stands in for the system's reachability service (SCNetworkReachability for the
// address 0.0.0.0): the network counts as reachable while a non-loopback interface
// is up and has an address (getifaddrs). Linux tells nobody when that changes, so
// a scheduled monitor looks again on a main-loop timer and calls back when the
// flags differ. Tests replace the measured flags with their own.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace ostrel::platform {

class RunLoopTimer;

class Reachability {
public:
    // The system's flag bits.
    enum Flags : std::uint32_t {
        TransientConnection = 0x1,
        Reachable = 0x2,
        ConnectionRequired = 0x4,
        ConnectionOnTraffic = 0x8,
        InterventionRequired = 0x10,
        ConnectionOnDemand = 0x20,
        IsLocalAddress = 0x10000,
        IsDirect = 0x20000,
        IsWWAN = 0x40000,
    };
    using Callback = std::function<void(std::uint32_t flags)>;

    Reachability();
    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    // The flags now, or none when they cannot be read.
    std::optional<std::uint32_t> flags() const;
    // Called on the main thread with the new flags whenever they change after scheduling.
    void setCallback(Callback callback) { m_callback = std::move(callback); }
    // Starts watching on the main run loop; main thread.
    void scheduleWithMainLoop();
    void unschedule();

    // Process-wide: every monitor reports these flags instead of the interfaces'
    // (none returns to measuring), and scheduled monitors see the change at once.
    static void setFlagsForTesting(std::optional<std::uint32_t> flags);
    static constexpr std::chrono::seconds kPollInterval {2};

private:
    void check();

    Callback m_callback;
    std::optional<std::uint32_t> m_lastFlags;
    std::shared_ptr<RunLoopTimer> m_timer;
    bool m_scheduled = false;
};

} // namespace ostrel::platform
