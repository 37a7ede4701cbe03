#pragma once

// Stands in for the reachability monitor of one host name (the system's reachability
// service created with a name). The name is resolved off the main thread; the host counts
// as reachable while an interface that reaches one of its addresses is up and running:
// the loopback interface for loopback addresses, otherwise an interface on the address's
// own network or any other non-loopback one (the default route). Once started, the monitor
// posts its first state and every change on the main queue, as the notification
// ChangedNotification whose object is the monitor; it keeps itself alive until stopped.
// Linux tells nobody when interfaces change, so it looks again on a main-loop timer (and
// resolves again while the name does not resolve). Tests set the flags of a host name.
// Stands on getaddrinfo and getifaddrs. Main thread, except the override.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/socket.h>

namespace ostrel::platform {

class RunLoopTimer;

class HostReachability : public std::enable_shared_from_this<HostReachability> {
public:
    static const std::string ChangedNotification;

    static std::shared_ptr<HostReachability> reachabilityWithHostName(const std::string& hostName);
    ~HostReachability();
    HostReachability(const HostReachability&) = delete;
    HostReachability& operator=(const HostReachability&) = delete;

    const std::string& hostName() const { return m_hostName; }
    // The flags of the last report (Reachability's bits), none before the first.
    std::optional<std::uint32_t> flags() const { return m_flags; }
    bool isReachable() const;

    // Starts watching; true once watching. The first report follows on the main queue.
    bool startNotifier();
    void stopNotifier();
    bool isNotifying() const { return m_notifying; }

    // Monitors of the name report these flags instead of measured ones (none returns to
    // measuring); notifying monitors of the name look again on the main queue.
    static void setHostFlagsForTesting(const std::string& hostName, std::optional<std::uint32_t> flags);
    // Whether a monitor of the name is notifying now.
    static bool isMonitoringForTesting(const std::string& hostName);
    static void resetForTesting();

private:
    explicit HostReachability(std::string hostName);
    void resolve();
    void update();
    std::optional<std::uint32_t> currentFlags() const;

    const std::string m_hostName;
    bool m_notifying = false;
    bool m_resolving = false;
    bool m_resolved = false;
    std::vector<sockaddr_storage> m_addresses;
    std::optional<std::uint32_t> m_flags;
    std::shared_ptr<HostReachability> m_self;
    std::shared_ptr<RunLoopTimer> m_timer;
    std::uint64_t m_generation = 0;
};

} // namespace ostrel::platform
