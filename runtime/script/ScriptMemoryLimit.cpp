#include "runtime/script/ScriptMemoryLimit.h"

#include "runtime/core/Log.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace ostrel {

namespace {
// Guards the list and the limit and measure of each limit on it: the script's thread sets and
// measures them, a host thread measures them too.
std::mutex s_lock;
std::vector<ScriptMemoryLimit*> s_limits;
} // namespace

ScriptMemoryLimit::ScriptMemoryLimit()
{
    std::lock_guard lock(s_lock);
    s_limits.push_back(this);
}

ScriptMemoryLimit::~ScriptMemoryLimit()
{
    std::lock_guard lock(s_lock);
    s_limits.erase(std::find(s_limits.begin(), s_limits.end(), this));
}

bool ScriptMemoryLimit::checkEveryLimit()
{
    std::lock_guard lock(s_lock);
    bool passed = false;
    for (ScriptMemoryLimit* limit : s_limits)
        passed = limit->measureLocked() || passed;
    return passed;
}

std::uint64_t ScriptMemoryLimit::excessOfEveryLimit()
{
    std::lock_guard lock(s_lock);
    std::uint64_t most = 0;
    for (ScriptMemoryLimit* limit : s_limits) {
        if (!limit->m_reached || !limit->enabled())
            continue;
        std::uint64_t used = limit->m_measure().counted();
        if (used > limit->m_limit)
            most = std::max(most, used - limit->m_limit);
    }
    return most;
}

std::uint64_t ScriptMemoryLimit::defaultLimit(std::uint64_t physicalMemory)
{
    constexpr std::uint64_t kTabHeap = 2ull << 30;
    return physicalMemory ? std::min(kTabHeap, physicalMemory / 4) : kTabHeap;
}

void ScriptMemoryLimit::set(std::uint64_t limitBytes, Measure measure)
{
    std::lock_guard lock(s_lock);
    m_limit = limitBytes;
    m_measure = std::move(measure);
    m_reached = false;
    m_lastCheck = {};
}

bool ScriptMemoryLimit::check()
{
    if (m_reached || !enabled())
        return m_reached;
    // Reading the process's memory costs a system call: a page calling into script
    // thousands of times a frame must not pay it on each call.
    auto now = std::chrono::steady_clock::now();
    if (now - m_lastCheck < kCheckInterval)
        return false;
    m_lastCheck = now;
    return checkNow();
}

bool ScriptMemoryLimit::checkNow()
{
    if (m_reached || !enabled())
        return m_reached;
    std::lock_guard lock(s_lock);
    return measureLocked();
}

bool ScriptMemoryLimit::measureLocked()
{
    if (m_reached || !enabled())
        return m_reached;
    Use use = m_measure();
    std::uint64_t used = use.counted();
    if (used <= m_limit)
        return false;
    // Once, whichever thread saw it first.
    if (m_reached.exchange(true))
        return true;
    nativeLog(LogLevel::Error,
              "The page's memory passed its limit of %llu MB: the process holds %llu MB besides the %llu MB "
              "of canvases, textures and images in the graphics budget (script heap, GL driver, sounds and the "
              "rest); the page is ended (option script.memoryLimitMB)",
              static_cast<unsigned long long>(m_limit >> 20), static_cast<unsigned long long>(used >> 20),
              static_cast<unsigned long long>(use.graphics >> 20));
    return true;
}

} // namespace ostrel
