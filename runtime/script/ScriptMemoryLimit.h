#pragma once

// The bound on what a page's script may make the process hold. A page that keeps allocating
// would otherwise grow until the kernel's out-of-memory killer picks some process of the
// host. The engine asks at the points a script's thread passes anyway (every call into script,
// every ostrel_native call, the end of every garbage collection); once the page's memory passed
// the limit the running script is terminated, no script runs again, and the host ends the page.
// Collections grow apart as the heap grows, so a script allocating in one entry without calling
// anything native could pass twice its limit between two of them: a host thread looks too
// (checkEveryLimit), and a script that then passes no such point is ended by the host.
//
// What is measured is handed in by the composition root (the process's resident memory
// outside what the graphics budget already bounds), so this class knows no other library.
// Set, and checked, on the script's thread; checkEveryLimit and reached from any thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace ostrel {

class ScriptMemoryLimit {
public:
    // What the process holds, and the part of it the graphics budget bounds already (canvas
    // storage, textures, decoded images). The limit applies to the rest.
    struct Use {
        std::uint64_t resident = 0;
        std::uint64_t graphics = 0;
        std::uint64_t counted() const { return resident > graphics ? resident - graphics : 0; }
    };
    using Measure = std::function<Use()>;

    ScriptMemoryLimit();
    ~ScriptMemoryLimit();
    ScriptMemoryLimit(const ScriptMemoryLimit&) = delete;
    ScriptMemoryLimit& operator=(const ScriptMemoryLimit&) = delete;

    // A browser tab's heap is bounded too: 2 GiB, or a quarter of the machine's memory
    // when that is less.
    static std::uint64_t defaultLimit(std::uint64_t physicalMemory);
    // Measures every limit of the process now, from any thread; true when one has been passed
    // (now or before).
    static bool checkEveryLimit();
    // Measures every limit passed so far again, from any thread: the most any of them is held
    // past its limit now, 0 when none is.
    static std::uint64_t excessOfEveryLimit();

    // No limit until set.
    void set(std::uint64_t limitBytes, Measure measure);
    bool enabled() const { return m_limit != 0 && m_measure; }
    std::uint64_t limit() const { return m_limit; }

    // Measures at most once per kCheckInterval; true once the limit was passed (and from
    // then on), logging the first time what the process held: the script heap is only one
    // part of what is counted, so the line says what was measured.
    bool check();
    // Measures now.
    bool checkNow();
    bool reached() const { return m_reached.load(); }

private:
    static constexpr std::chrono::milliseconds kCheckInterval {2};

    // Called with the lock of every limit held.
    bool measureLocked();

    std::uint64_t m_limit = 0;
    Measure m_measure;
    std::atomic<bool> m_reached {false};
    std::chrono::steady_clock::time_point m_lastCheck {};
};

} // namespace ostrel
