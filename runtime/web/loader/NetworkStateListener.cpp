/*
 * Reduces the reachability service's flag word to one of three statuses and reports a change of
 * status to the host. The monitor reads the flags once while it is built and gets later ones
 * through its callback; both paths log the flags before mapping them. The listener forwards to the
 * monitor it owns, so asking for the status returns the stored value without a new query.
 */
#include "runtime/web/loader/NetworkStateListener.h"

#include "platform/net/Reachability.h"
#include "runtime/core/Log.h"
#include "runtime/core/SystemLog.h"

namespace ostrel {

using platform::Reachability;

// The one watcher of the reachability service; it keeps the last status and calls
// the host's callback when a new one differs.
class ReachabilityMonitor {
public:
    ReachabilityMonitor()
    {
        // Without flags the status is NotReachable and no line is logged. This first status
        // reaches no callback, so a host must ask for it.
        std::optional<std::uint32_t> flags = m_reachability.flags();
        m_status = flags ? evaluate(*flags) : NetworkStateListener::NotReachable;
        m_reachability.setCallback([this](std::uint32_t changed) { onChange(changed); });
        m_reachability.scheduleWithMainLoop();
    }

    std::int32_t status() const { return m_status; }
    void setCallback(NetworkStateListener::Callback callback) { m_callback = std::move(callback); }

private:
    static std::int32_t evaluate(std::uint32_t flags)
    {
        std::string line = NetworkStateListener::flagsLine(flags);
        line.pop_back(); // the system log ends the line itself
        systemLog(getLogThreadId(), "OstrelNative", line);
        return NetworkStateListener::statusFromFlags(flags);
    }

    void onChange(std::uint32_t flags)
    {
        std::int32_t status = evaluate(flags);
        // Different flags can mean the same status: Reachable alone and Reachable with
        // ConnectionRequired and ConnectionOnDemand both give ReachableViaWiFi.
        if (status == m_status)
            return;
        // Stored before the call, so a callback that asks for the status gets the new one.
        m_status = status;
        // A copy: the callback may replace itself.
        NetworkStateListener::Callback callback = m_callback;
        if (callback)
            callback(status);
    }

    Reachability m_reachability;
    std::int32_t m_status = NetworkStateListener::NotReachable;
    NetworkStateListener::Callback m_callback;
};

NetworkStateListener::NetworkStateListener()
    : m_monitor(std::make_unique<ReachabilityMonitor>())
{
}

// Defined here because unique_ptr needs the complete ReachabilityMonitor to delete it, and the
// header only declares it.
NetworkStateListener::~NetworkStateListener() = default;

std::int32_t NetworkStateListener::getNetworkStatus() const
{
    return m_monitor->status();
}

void NetworkStateListener::setStatusChangeCallback(Callback callback)
{
    m_monitor->setCallback(std::move(callback));
}

std::int32_t NetworkStateListener::statusFromFlags(std::uint32_t flags)
{
    if (!(flags & Reachability::Reachable))
        return NotReachable;
    // Tested before ConnectionRequired, so a WWAN link that still needs a connection counts as
    // reachable.
    if (flags & Reachability::IsWWAN)
        return ReachableViaWWAN;
    if (!(flags & Reachability::ConnectionRequired))
        return ReachableViaWiFi;
    // A required connection still counts when it comes up on demand or on traffic, unless
    // InterventionRequired is set too.
    bool onDemandOrTraffic = flags & (Reachability::ConnectionOnDemand | Reachability::ConnectionOnTraffic);
    if (onDemandOrTraffic && !(flags & Reachability::InterventionRequired))
        return ReachableViaWiFi;
    return NotReachable;
}

std::string NetworkStateListener::flagsLine(std::uint32_t flags)
{
    auto mark = [flags](std::uint32_t bit, char c) { return (flags & bit) ? c : '-'; };
    std::string line = "Reachability Flag Status: ";
    line += mark(Reachability::IsWWAN, 'W');
    line += mark(Reachability::Reachable, 'R');
    line += ' ';
    line += mark(Reachability::TransientConnection, 't');
    line += mark(Reachability::ConnectionRequired, 'c');
    line += mark(Reachability::ConnectionOnTraffic, 'C');
    line += mark(Reachability::InterventionRequired, 'i');
    line += mark(Reachability::ConnectionOnDemand, 'D');
    line += mark(Reachability::IsLocalAddress, 'l');
    line += mark(Reachability::IsDirect, 'd');
    // The monitor strips this last character before logging, so the line must keep ending in
    // exactly one.
    line += '\n';
    return line;
}

} // namespace ostrel
