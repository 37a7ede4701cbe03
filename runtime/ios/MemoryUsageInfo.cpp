#include "runtime/ios/MemoryUsageInfo.h"

#include "platform/app/Application.h"
#include "platform/device/Device.h"
#include "runtime/core/Log.h"
#include "runtime/core/SystemLog.h"

namespace ostrel {

namespace {

constexpr double kMebibyte = 1.0 / (1024.0 * 1024.0);
// Pressure is over once the resident size falls under this share of physical memory.
constexpr double kRecoveredShare = 0.4;

} // namespace

MemoryUsageInfo::MemoryUsageInfo()
    : m_totalMemory(getTotalMemorySize())
{
    m_observer = platform::NotificationCenter::defaultCenter().addObserver(
        platform::Application::DidReceiveMemoryWarningNotification, nullptr,
        [this](const platform::Notification&) { handleMemoryWarning(); });
}

MemoryUsageInfo::~MemoryUsageInfo()
{
    platform::NotificationCenter::defaultCenter().removeObserver(m_observer);
}

double MemoryUsageInfo::getTotalMemorySize()
{
    return static_cast<double>(platform::Device::physicalMemory()) * kMebibyte;
}

double MemoryUsageInfo::usedMemory()
{
    return static_cast<double>(platform::Device::residentMemory()) * kMebibyte;
}

bool MemoryUsageInfo::lowMemory()
{
    if (m_didReceiveMemoryWarning.exchange(false)) {
        // A warning during a low period begins it again rather than waiting behind it: the
        // pressure it reports is newer than the last measurement.
        if (!m_lowMemory)
            systemLog(getLogThreadId(), "OstrelNative", "_lowMemory = true;");
        m_lowMemory = true;
        m_lowPeriodStarted = true;
    } else if (m_lowMemory && usedMemory() < kRecoveredShare * m_totalMemory) {
        m_lowMemory = false;
        systemLog(getLogThreadId(), "OstrelNative", "_lowMemory = false;");
    }
    return m_lowMemory;
}

bool MemoryUsageInfo::takeLowPeriodStart()
{
    bool started = m_lowPeriodStarted;
    m_lowPeriodStarted = false;
    return started;
}

} // namespace ostrel
