#pragma once

// Tracks memory pressure for the frame loop. A memory warning starts a low-memory
// period; the period ends at the first check, with no warning pending, that finds
// the resident size under 40 % of physical memory. A warning that arrives during
// a period starts it again, so the pressure it reports is never left waiting.
// Sizes come from the device layer (sysconf, /proc/self/statm).

#include "platform/app/NotificationCenter.h"

#include <atomic>

namespace ostrel {

class MemoryUsageInfo {
public:
    MemoryUsageInfo();
    ~MemoryUsageInfo();
    MemoryUsageInfo(const MemoryUsageInfo&) = delete;
    MemoryUsageInfo& operator=(const MemoryUsageInfo&) = delete;

    // The memory-warning notification; any thread.
    void handleMemoryWarning() { m_didReceiveMemoryWarning = true; }
    // Mebibytes of physical memory.
    static double getTotalMemorySize();
    // Mebibytes resident; 0 when it cannot be read.
    static double usedMemory();
    // Consumes a pending warning and answers whether memory is low now. Main thread.
    bool lowMemory();
    // True once for each low period begun (or begun again) by lowMemory.
    bool takeLowPeriodStart();

private:
    std::atomic<bool> m_didReceiveMemoryWarning {false};
    bool m_lowMemory = false;
    bool m_lowPeriodStarted = false;
    double m_totalMemory = 0;
    platform::NotificationCenter::Token m_observer = 0;
};

} // namespace ostrel
