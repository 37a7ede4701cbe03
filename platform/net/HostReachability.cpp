/*
 * Turns a host name into reachability flags and posts a notification when they change. A started
 * monitor looks the name up on a detached thread, which hands the addresses back to the main
 * queue; a repeating timer then matches them against the running interfaces. Results pass through
 * update(), which compares them with the last report. The monitors' state and the list of
 * notifying monitors belong to the main thread, while the override map has a mutex. A generation
 * number ties each lookup to the start that asked for it.
 */
#include "platform/net/HostReachability.h"

#include "platform/app/NotificationCenter.h"
#include "platform/loop/RunLoop.h"
#include "platform/loop/RunLoopTimer.h"
#include "platform/net/Reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace ostrel::platform {

const std::string HostReachability::ChangedNotification = "kNetworkReachabilityChangedNotification";

namespace {

constexpr std::chrono::seconds kPollInterval {2};

std::mutex s_mutex;
// Forced flags by host name. An entry of 0 forces "not reachable"; a missing entry means the
// interfaces are measured.
std::map<std::string, std::uint32_t> s_overrides;
// Notifying monitors, so an override reaches them. Main thread.
std::vector<std::weak_ptr<HostReachability>> s_notifying;

std::optional<std::uint32_t> overrideFor(const std::string& hostName)
{
    std::lock_guard lock(s_mutex);
    auto found = s_overrides.find(hostName);
    return found == s_overrides.end() ? std::nullopt : std::optional<std::uint32_t>(found->second);
}

bool isLoopback(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(address);
        // The address is in network byte order; after ntohl the top byte is the first octet, so
        // the whole 127 block counts, not just one address.
        return (ntohl(in.sin_addr.s_addr) >> 24) == 127;
    }
    if (address.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
        return IN6_IS_ADDR_LOOPBACK(&in6.sin6_addr);
    }
    return false;
}

// Whether the address lies on the interface's own network (its address under its mask).
bool onNetwork(const sockaddr_storage& address, const ifaddrs& entry)
{
    // An interface may come without a netmask, and bytes of different families cannot be compared.
    if (!entry.ifa_addr || !entry.ifa_netmask || entry.ifa_addr->sa_family != address.ss_family)
        return false;
    if (address.ss_family == AF_INET) {
        auto host = reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr;
        auto own = reinterpret_cast<const sockaddr_in*>(entry.ifa_addr)->sin_addr.s_addr;
        auto mask = reinterpret_cast<const sockaddr_in*>(entry.ifa_netmask)->sin_addr.s_addr;
        return (host & mask) == (own & mask);
    }
    const auto& host = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
    const auto& own = reinterpret_cast<const sockaddr_in6*>(entry.ifa_addr)->sin6_addr;
    const auto& mask = reinterpret_cast<const sockaddr_in6*>(entry.ifa_netmask)->sin6_addr;
    for (int i = 0; i < 16; ++i) {
        if ((host.s6_addr[i] & mask.s6_addr[i]) != (own.s6_addr[i] & mask.s6_addr[i]))
            return false;
    }
    return true;
}

// Flags add up over every address and interface pair, so one usable pair is enough for Reachable.
// An empty address list gives 0.
std::uint32_t measure(const std::vector<sockaddr_storage>& addresses)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return 0;
    std::uint32_t flags = 0;
    for (const sockaddr_storage& address : addresses) {
        const bool loopback = isLoopback(address);
        for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
            // An interface without an address cannot carry traffic, whatever its state.
            if (!entry->ifa_addr)
                continue;
            const unsigned state = entry->ifa_flags;
            if (!(state & IFF_UP) || !(state & IFF_RUNNING))
                continue;
            // Loopback addresses pair only with loopback interfaces and other addresses only with
            // the rest; otherwise the loopback interface, normally up, would make remote hosts
            // look reachable.
            if (loopback != ((state & IFF_LOOPBACK) != 0))
                continue;
            if (loopback) {
                // Gives 0x2 | 0x10000 | 0x20000 = 0x30002.
                flags |= Reachability::Reachable | Reachability::IsLocalAddress | Reachability::IsDirect;
            } else if (onNetwork(address, *entry)) {
                flags |= Reachability::Reachable | Reachability::IsDirect;
            } else {
                // Off the interface's own network, so the host is taken to be reached through a
                // router: Reachable without IsDirect.
                flags |= Reachability::Reachable;
            }
        }
    }
    freeifaddrs(list);
    return flags;
}

// Blocks until the resolver answers. A failed lookup and one without usable addresses both return
// an empty list.
std::vector<sockaddr_storage> lookUp(const std::string& hostName)
{
    std::vector<sockaddr_storage> addresses;
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(hostName.c_str(), nullptr, &hints, &found) != 0)
        return addresses;
    for (addrinfo* entry = found; entry; entry = entry->ai_next) {
        // The length check keeps the copy below inside sockaddr_storage.
        if (!entry->ai_addr || entry->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        sockaddr_storage address {};
        std::memcpy(&address, entry->ai_addr, entry->ai_addrlen);
        addresses.push_back(address);
    }
    freeaddrinfo(found);
    return addresses;
}

} // namespace

std::shared_ptr<HostReachability> HostReachability::reachabilityWithHostName(const std::string& hostName)
{
    if (hostName.empty())
        return nullptr;
    return std::shared_ptr<HostReachability>(new HostReachability(hostName));
}

HostReachability::HostReachability(std::string hostName)
    : m_hostName(std::move(hostName))
{
}

HostReachability::~HostReachability()
{
    if (m_timer)
        m_timer->invalidate();
}

bool HostReachability::isReachable() const
{
    // Before the first report there are no flags, which reads as not reachable.
    return m_flags && (*m_flags & Reachability::Reachable);
}

bool HostReachability::startNotifier()
{
    if (m_notifying)
        return true;
    m_notifying = true;
    // The monitor owns itself while notifying, so a caller may drop its pointer; stopNotifier()
    // breaks this cycle.
    m_self = shared_from_this();
    ++m_generation;
    std::erase_if(s_notifying, [](const auto& weak) { return weak.expired(); });
    s_notifying.push_back(m_self);
    // The timer and the queued call hold weak pointers, so neither prolongs the monitor's life
    // after a stop.
    std::weak_ptr<HostReachability> weak = m_self;
    m_timer = RunLoopTimer::schedule(kPollInterval, true, [weak](RunLoopTimer&) {
        if (auto self = weak.lock())
            self->update();
    });
    // Forced flags need no lookup. The update is queued rather than called, so the first report
    // does not run inside startNotifier().
    if (overrideFor(m_hostName))
        dispatchMain([weak] {
            if (auto self = weak.lock())
                self->update();
        });
    else
        resolve();
    return true;
}

void HostReachability::stopNotifier()
{
    if (!m_notifying)
        return;
    m_notifying = false;
    // Makes a lookup still under way stale: its answer no longer matches and is dropped. Clearing
    // m_resolving then lets a restart begin its own lookup at once.
    ++m_generation;
    m_resolving = false;
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
    std::erase_if(s_notifying, [this](const auto& weak) {
        auto monitor = weak.lock();
        return !monitor || monitor.get() == this;
    });
    // Last: this may be the last reference.
    std::shared_ptr<HostReachability> self = std::move(m_self);
}

void HostReachability::resolve()
{
    // One lookup at a time: the timer may fire again while a slow one is still running.
    if (m_resolving)
        return;
    m_resolving = true;
    std::weak_ptr<HostReachability> weak = weak_from_this();
    const std::uint64_t generation = m_generation;
    // A name lookup may wait on the network: never on the main thread.
    std::thread([weak, generation, hostName = m_hostName] {
        std::vector<sockaddr_storage> addresses = lookUp(hostName);
        // The thread touches no member; it works on copies and leaves the storing to the main
        // queue.
        dispatchMain([weak, generation, addresses = std::move(addresses)] {
            auto self = weak.lock();
            // The monitor may be gone, stopped, or stopped and started again since the lookup
            // began; the generation catches the last case.
            if (!self || self->m_generation != generation || !self->m_notifying)
                return;
            self->m_resolving = false;
            self->m_resolved = !addresses.empty();
            self->m_addresses = addresses;
            self->update();
        });
    }).detach();
}

std::optional<std::uint32_t> HostReachability::currentFlags() const
{
    // An override wins over both the lookup state and the interfaces.
    if (std::optional<std::uint32_t> forced = overrideFor(m_hostName))
        return forced;
    if (!m_resolved)
        return m_resolving ? std::nullopt : std::optional<std::uint32_t>(0);
    return measure(m_addresses);
}

void HostReachability::update()
{
    if (!m_notifying)
        return;
    // A name that did not resolve may resolve later (a network that came up).
    if (!m_resolved && !overrideFor(m_hostName))
        resolve();
    std::optional<std::uint32_t> now = currentFlags();
    // m_flags is empty before the first report, so even a first result of 0 differs from it and is
    // posted.
    if (!now || now == m_flags)
        return;
    // Stored before posting, so an observer that asks flags() or isReachable() sees the new state.
    m_flags = now;
    // The monitor stays alive through its own report even when an observer stops it.
    std::shared_ptr<HostReachability> self = shared_from_this();
    NotificationCenter::defaultCenter().post(ChangedNotification, this);
}

void HostReachability::setHostFlagsForTesting(const std::string& hostName, std::optional<std::uint32_t> flags)
{
    {
        std::lock_guard lock(s_mutex);
        if (flags)
            s_overrides[hostName] = *flags;
        else
            s_overrides.erase(hostName);
    }
    // s_notifying belongs to the main thread. After a call from another thread, monitors find the
    // override at their next timer tick, within about two seconds.
    if (!RunLoop::isMainThread())
        return;
    for (const auto& weak : s_notifying) {
        auto monitor = weak.lock();
        if (!monitor || monitor->m_hostName != hostName)
            continue;
        // Queued, so no observer runs inside this loop, where stopping a monitor would change the
        // list being walked.
        dispatchMain([weak] {
            if (auto self = weak.lock())
                self->update();
        });
    }
}

bool HostReachability::isMonitoringForTesting(const std::string& hostName)
{
    return std::any_of(s_notifying.begin(), s_notifying.end(), [&](const auto& weak) {
        auto monitor = weak.lock();
        return monitor && monitor->m_hostName == hostName && monitor->m_notifying;
    });
}

void HostReachability::resetForTesting()
{
    {
        std::lock_guard lock(s_mutex);
        s_overrides.clear();
    }
    // A copy, since stopNotifier() erases from s_notifying.
    std::vector<std::weak_ptr<HostReachability>> notifying = s_notifying;
    for (const auto& weak : notifying) {
        if (auto monitor = weak.lock())
            monitor->stopNotifier();
    }
    s_notifying.clear();
}

} // namespace ostrel::platform
