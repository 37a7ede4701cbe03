#pragma once

// What the headless programs (the host player and the application) share: their
// stdout lines, the bridge messages they print with page values shown by size only,
// the signals that end a real-time run, the stepped frames of a timed run, the saved
// screenshot and the exit status that tells a script whether the game started.

#include "platform/app/NotificationCenter.h"
#include "platform/loop/RunLoopTimer.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel {

class OstrelNativePlayer_ios;

namespace host {

// Exit statuses besides 0 (the game ran), 1 (no screenshot to save, a launch that failed)
// and 2 (usage), as the README lists them beside the usage lines.
// The entry page or package did not load, or the runtime did not reach running within the
// frames asked for.
constexpr int kExitNotStarted = 3;
// An uncaught script error, with --fail-on-error.
constexpr int kExitScriptError = 4;
// The page passed its script memory limit ("script.memoryLimitMB") and was ended.
constexpr int kExitScriptMemory = 5;

// Watches a run for what its exit status reports: whether the game started, and the
// uncaught script errors the runtime reported to the host.
class StartWatch {
public:
    // `player` answers the runtime's player while there is one (the application makes it only
    // once its probe host is reachable).
    StartWatch(std::string program, std::function<OstrelNativePlayer_ios*()> player);
    ~StartWatch();
    StartWatch(const StartWatch&) = delete;
    StartWatch& operator=(const StartWatch&) = delete;

    // The game can no longer start: its entry page failed to load, or, in a package run
    // mode, no package was mounted; or it was ended for passing its script memory limit.
    // Nothing more is to be seen, so the run ends.
    bool failed() const;
    // A real-time run: ends the main loop once failed() answers true.
    void stopLoopOnFailure();
    // The run's status, with its reason on stderr: kExitScriptMemory when the page was ended
    // for its memory; kExitNotStarted when it failed or, with `frames`, never reached running;
    // else kExitScriptError when `failOnError` and a script
    // error was reported; else 0. `url` names the game when the runtime has no "Entry".
    int exitStatus(const std::string& url, std::optional<int> frames, bool failOnError) const;

private:
    std::string m_program;
    std::function<OstrelNativePlayer_ios*()> m_player;
    // Any thread may call a host handler.
    std::atomic<int> m_scriptErrors {0};
    platform::NotificationCenter::Token m_observer = 0;
    std::shared_ptr<platform::RunLoopTimer> m_timer;
};

// "--frames N": 0 to 1,000,000, else false.
bool parseFrames(const char* text, std::optional<int>& frames);
// "KEY=VALUE" with a key of one character or more, appended to `into`; else false.
bool parseKeyValue(const std::string& text, std::vector<std::pair<std::string, std::string>>& into);

// One line on stdout in one write; the log and the bridge share it.
void printLine(std::string_view line);
// Values of the page's own handlers may carry tokens: only the runtime's reserved
// handlers ("@...") are shown whole.
std::string shownValue(const std::string& name, const std::string& value);
// SIGINT and SIGTERM stop the main run loop, and a stepped run at its next frame: a thread
// waits for them, so the run is stopped outside any signal handler and ends the normal way.
// A script still running is ended at the next point its thread passes (ScriptEngine::requestStop),
// so a page stuck in a loop that calls or allocates anything ends so too. A page looping in
// script that does neither never hands its thread back: once it has not for kStuckScriptGrace,
// the signal thread runs the end set by setStuckScriptEnd. A second signal ends the process at
// once. Between signals the thread looks at the page's memory every kMemoryLookInterval: a page
// past its script memory limit whose script then passes no point for kMemoryGrace, or grows
// kMemoryGraceBytes further past it before it does, is ended so too (a page allocating in one
// loop would otherwise go on until the next garbage collection, which the engine puts off until
// its heap has about doubled). What a page allocates past its limit is then bounded in bytes,
// whatever pace the machine lets it allocate at: only the look's interval is time.
void stopOnSignals();
constexpr std::chrono::seconds kStuckScriptGrace {3};
constexpr std::chrono::milliseconds kMemoryLookInterval {10};
constexpr std::chrono::milliseconds kMemoryGrace {250};
constexpr std::uint64_t kMemoryGraceBytes = std::uint64_t {32} << 20;
// The end of a run whose page is stuck in script: `status` prints and saves what the run's end
// does (endOfRun, off the main thread) and answers the exit status; the signal thread then ends
// the process with it, without the normal teardown the stuck main thread cannot reach. It reads
// only what the main thread wrote before it went into that script. Empty (the default) leaves
// such a page to a second signal.
void setStuckScriptEnd(std::function<int()> status);
// A write past the file-size limit (RLIMIT_FSIZE, `ulimit -f`) fails with EFBIG instead of ending
// the process by SIGXFSZ, so the writer cuts its file back and says why, as on a full disk. Called
// first thing in main, before anything writes.
void failWritesPastTheSizeLimit();
// While on, a user-defaults suite file or the keychain file found damaged is named in a WARNING
// of the log.
void logSuiteProblems(bool on);
// Prints every bridge message as "bridge: <op> <name> <value>"; remove the token at the end.
platform::NotificationCenter::Token printBridgeMessages();
// Runs `frames` stepped display refreshes, each given a display interval of real time
// (downloads and handler calls arrive from other threads), until `stop` answers true or a
// signal that stopOnSignals waits for arrives. Stepped frames are the page's time, so that a run
// plays the same on any machine: the first waits until `started` answers true (the page's own
// start-up work, its download, parse and scripts, has landed between frames), however long a
// busy machine takes for it. kStartUpWait is only a safety net, for a server that never answers.
void runSteppedFrames(int frames, const std::function<bool()>& stop = {}, const std::function<bool()>& started = {});
constexpr std::chrono::seconds kStartUpWait {300};
// "frames: N run, M presented" for the player.
std::string frameReport(OstrelNativePlayer_ios* player);
// Saves the player's last presented frame as PNG and prints "screenshot: <path> (WxH)";
// false, with a message on stderr under `program`'s name, when there is none.
// `offMainThread`: from the signal thread while the main thread is held in script.
bool saveScreenshot(OstrelNativePlayer_ios& player, const std::string& path, const char* program,
                    bool offMainThread = false);
// What both programs print and save as a run ends, the normal way or from the signal thread: the
// frame report and, when `screenshot` names a file, the last presented frame. Answers `status`,
// or 1 in place of 0 when a screenshot was asked for and none could be saved. Without a player
// (the application's game never started) there is no report and no frame to save.
int endOfRun(OstrelNativePlayer_ios* player, int status, const std::string& screenshot, const char* program,
             bool offMainThread = false);

} // namespace host
} // namespace ostrel
