#pragma once

// Whether the device can reach the network, and over which kind of link, for the
// player's host. The listener owns one reachability monitor for the address
// 0.0.0.0 (platform/net), scheduled on the main run loop. The monitor goes with
// its listener, so a released listener never calls its host back. A status
// change calls the host's callback there; a flags change that keeps the status
// calls nothing. Main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ostrel {

class ReachabilityMonitor;

class NetworkStateListener {
public:
    enum Status : std::int32_t { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };
    using Callback = std::function<void(std::int64_t status)>;

    NetworkStateListener();
    ~NetworkStateListener();
    NetworkStateListener(const NetworkStateListener&) = delete;
    NetworkStateListener& operator=(const NetworkStateListener&) = delete;

    // The monitor is already watching; nothing to do.
    void start() { }
    std::int32_t getNetworkStatus() const;
    // Replaces the monitor's callback; an empty one calls nothing.
    void setStatusChangeCallback(Callback callback);

    // The status the reachability flags stand for.
    static std::int32_t statusFromFlags(std::uint32_t flags);
    // "Reachability Flag Status: WR tcCiDld\n", a '-' for each clear flag; written to the
    // system log at every evaluation.
    static std::string flagsLine(std::uint32_t flags);

private:
    std::unique_ptr<ReachabilityMonitor> m_monitor;
};

} // namespace ostrel
