#include "runtime/ios/HostConsole.h"

#include "platform/foundation/Keychain.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gl/GLLayer.h"
#include "platform/loop/DisplayLink.h"
#include "platform/loop/RunLoop.h"
#include "runtime/core/ExternalInterface.h"
#include "runtime/core/FileUtils.h"
#include "runtime/core/Log.h"
#include "runtime/core/Options.h"
#include "runtime/core/PackageList.h"
#include "runtime/ios/OstrelEAGLView.h"
#include "runtime/ios/OstrelNativePlayer_ios.h"
#include "runtime/ios/iOSNativeContext.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ScriptMemoryLimit.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <sys/stat.h>

namespace ostrel::host {

namespace {

// A limit as a person reads it: whole MiB where it is one, else bytes.
std::string sizeText(std::int64_t bytes)
{
    constexpr std::int64_t kMiB = std::int64_t {1} << 20;
    if (bytes > 0 && bytes % kMiB == 0)
        return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// What went wrong with the page's request, in words: the host's "@onError" carries only the
// HTTP status.
std::string describe(const RequestError& error)
{
    switch (error.code) {
    case RequestError::Code::Transport:
        return "no answer (the connection failed or was refused)";
    case RequestError::Code::TimedOut:
        return "timed out";
    case RequestError::Code::Status:
        return "HTTP status " + std::to_string(error.status);
    case RequestError::Code::NotSent:
        return "not sent (no network)";
    case RequestError::Code::Unreadable:
        return "the page could not be read";
    case RequestError::Code::QuotaExceeded:
        return "storage quota exceeded";
    case RequestError::Code::TooLarge:
        return "its body passed the size limit of " + sizeText(error.limit);
    case RequestError::Code::NotStored:
        return "the disk could not keep its body ("
            + std::string(error.osError ? std::strerror(error.osError) : "write failed") + ")";
    case RequestError::Code::CutShort:
        return "the connection closed before the body ended";
    }
    return "failed";
}

// A package that did not mount: the file system's own word when the file cannot be read.
std::string describePackage(const std::string& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return std::strerror(errno);
    return "not a package the runtime can open";
}

} // namespace

StartWatch::StartWatch(std::string program, std::function<OstrelNativePlayer_ios*()> player)
    : m_program(std::move(program))
    , m_player(std::move(player))
{
    // The runtime reports uncaught script errors to the host's "@onJSError" handler; the
    // bridge announces every call it hands to a handler.
    m_observer = platform::NotificationCenter::defaultCenter().addObserver(
        ExternalInterface::kNotificationName, nullptr, [this](const platform::Notification& note) {
            auto op = note.userInfo.find("op");
            auto name = note.userInfo.find("name");
            if (op != note.userInfo.end() && op->second == "callnative" && name != note.userInfo.end()
                && name->second == ExternalInterface::kOnJSError)
                ++m_scriptErrors;
        });
}

StartWatch::~StartWatch()
{
    if (m_timer)
        m_timer->invalidate();
    platform::NotificationCenter::defaultCenter().removeObserver(m_observer);
}

bool StartWatch::failed() const
{
    OstrelNativePlayer_ios* player = m_player();
    iOSNativeContext* context = player ? player->getContext() : nullptr;
    if (!context)
        return false;
    if (context->state() == NativeContext::StateError || context->scriptMemoryLimitReached())
        return true;
    // Run modes 1 and 2 mount the package named by "Entry" during the start.
    return context->runMode() != 0 && context->state() != NativeContext::StateMade
        && FileUtils::packages().count() == 0;
}

void StartWatch::stopLoopOnFailure()
{
    m_timer = platform::RunLoopTimer::schedule(std::chrono::milliseconds(50), true, [this](platform::RunLoopTimer&) {
        if (failed())
            platform::RunLoop::main().stop();
    });
}

int StartWatch::exitStatus(const std::string& url, std::optional<int> frames, bool failOnError) const
{
    OstrelNativePlayer_ios* player = m_player();
    iOSNativeContext* context = player ? player->getContext() : nullptr;
    std::string game = context ? context->options().entry.value_or(url) : url;
    if (context && context->scriptMemoryLimitReached()) {
        std::fprintf(stderr, "%s: %s was ended: its memory passed the limit of %llu MB (script.memoryLimitMB)\n",
                     m_program.c_str(), game.c_str(),
                     static_cast<unsigned long long>(context->scriptMemoryLimit() >> 20));
        return kExitScriptMemory;
    }
    if (context && context->state() == NativeContext::StateError) {
        const RequestError& error = context->loadError();
        std::fprintf(stderr, "%s: %s did not load: %s\n", m_program.c_str(),
                     (error.url.empty() ? game : error.url).c_str(), describe(error).c_str());
        return kExitNotStarted;
    }
    if (failed()) {
        std::fprintf(stderr, "%s: %s did not load: %s\n", m_program.c_str(), game.c_str(),
                     describePackage(game).c_str());
        return kExitNotStarted;
    }
    if (frames && !(context && context->state() == NativeContext::StateRunning)) {
        std::fprintf(stderr, "%s: %s did not reach running within %d frames\n", m_program.c_str(), game.c_str(),
                     *frames);
        return kExitNotStarted;
    }
    int errors = m_scriptErrors.load();
    if (failOnError && errors > 0) {
        std::fprintf(stderr, "%s: %d uncaught script error%s (--fail-on-error)\n", m_program.c_str(), errors,
                     errors == 1 ? "" : "s");
        return kExitScriptError;
    }
    return 0;
}

bool parseFrames(const char* text, std::optional<int>& frames)
{
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 0 || value > 1000000)
        return false;
    frames = static_cast<int>(value);
    return true;
}

bool parseKeyValue(const std::string& text, std::vector<std::pair<std::string, std::string>>& into)
{
    std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        return false;
    into.emplace_back(text.substr(0, equals), text.substr(equals + 1));
    return true;
}

void printLine(std::string_view line)
{
    std::string whole(line);
    whole += '\n';
    std::fwrite(whole.data(), 1, whole.size(), stdout);
    std::fflush(stdout);
}

std::string shownValue(const std::string& name, const std::string& value)
{
    if (!name.empty() && name[0] == '@')
        return value;
    return "(" + std::to_string(value.size()) + " bytes)";
}

namespace {
// Set by the signal thread; a stepped run reads it between frames.
std::atomic<bool> g_stopSignalled {false};
// Set on the main thread, run on the signal thread; the lock keeps the main thread from clearing
// it (and so from going on to its own end) while the signal thread runs it.
std::mutex g_stuckEndLock;
std::function<int()> g_stuckEnd;

// Waits up to `timeout` for one of `signals`; true when one arrived.
bool waitForSignal(const sigset_t& signals, std::chrono::milliseconds timeout, int& received)
{
    timespec wait {static_cast<time_t>(timeout.count() / 1000), static_cast<long>(timeout.count() % 1000) * 1000000};
    for (;;) {
        int signal = sigtimedwait(&signals, nullptr, &wait);
        if (signal > 0) {
            received = signal;
            return true;
        }
        if (errno != EINTR)
            return false;
    }
}

// After a stop was asked for: false once the script that was running then (`serial`) has handed
// its thread back, true when it has not for `grace`, or as soon as `endNow` answers true. Looked
// at every `slice`. A signal ends the wait too (`received`).
bool stuckInScript(const sigset_t& signals, std::uint64_t& serial, int& received, std::chrono::milliseconds grace,
                   std::chrono::milliseconds slice, const std::function<bool()>& endNow = {})
{
    serial = ScriptEngine::entrySerial();
    if (serial % 2 == 0)
        return false;
    const auto until = std::chrono::steady_clock::now() + grace;
    while (std::chrono::steady_clock::now() < until) {
        if (waitForSignal(signals, slice, received))
            return false;
        if (ScriptEngine::entrySerial() != serial)
            return false;
        if (endNow && endNow())
            return true;
    }
    return true;
}

// A script past its memory limit that keeps allocating in the same entry: the grace it has to
// hand its thread back is not a licence to allocate at whatever pace the machine allows.
bool grewPastTheGrace()
{
    return ScriptMemoryLimit::excessOfEveryLimit() > kMemoryGraceBytes;
}

// Runs the end set by setStuckScriptEnd when the script that was running (`serial`) still has
// not handed its thread back.
void endStuckScript(std::uint64_t serial)
{
    std::lock_guard<std::mutex> lock(g_stuckEndLock);
    // Read again under the lock: a script that handed its thread back meanwhile ends the run
    // itself.
    if (!g_stuckEnd || ScriptEngine::entrySerial() != serial)
        return;
    int status = g_stuckEnd();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
} // namespace

void setStuckScriptEnd(std::function<int()> status)
{
    std::lock_guard<std::mutex> lock(g_stuckEndLock);
    g_stuckEnd = std::move(status);
}

void stopOnSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
        int received = 0;
        std::uint64_t serial = 0;
        // Between signals the thread looks at the page's memory. Past its limit the running
        // script ends at the next point its thread passes, having read the same; a script
        // looping without passing one is stuck.
        while (!waitForSignal(signals, kMemoryLookInterval, received)) {
            if (ScriptMemoryLimit::checkEveryLimit()
                && stuckInScript(signals, serial, received, kMemoryGrace, kMemoryLookInterval, grewPastTheGrace))
                endStuckScript(serial);
            if (received)
                break;
        }
        g_stopSignalled.store(true);
        // A script that is running ends at the next point its thread passes.
        ScriptEngine::requestStop();
        platform::RunLoop::main().stop();
        received = 0;
        if (stuckInScript(signals, serial, received, kStuckScriptGrace, std::chrono::milliseconds(50)))
            endStuckScript(serial);
        // A second signal is a person who will not wait: the process ends at once, by it.
        if (!received)
            sigwait(&signals, &received);
        std::signal(received, SIG_DFL);
        sigset_t again;
        sigemptyset(&again);
        sigaddset(&again, received);
        pthread_sigmask(SIG_UNBLOCK, &again, nullptr);
        raise(received);
        std::_Exit(128 + received);
    }).detach();
}

void failWritesPastTheSizeLimit()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

void logSuiteProblems(bool on)
{
    if (!on) {
        platform::UserDefaults::setProblemSink(nullptr);
        platform::Keychain::setProblemSink(nullptr);
        return;
    }
    auto warn = [](const std::string& line) { nativeLog(LogLevel::Warning, "%s", line.c_str()); };
    platform::UserDefaults::setProblemSink(warn);
    platform::Keychain::setProblemSink(warn);
}

platform::NotificationCenter::Token printBridgeMessages()
{
    return platform::NotificationCenter::defaultCenter().addObserver(
        ExternalInterface::kNotificationName, nullptr, [](const platform::Notification& note) {
            auto field = [&note](const char* key) {
                auto found = note.userInfo.find(key);
                return found == note.userInfo.end() ? std::string() : found->second;
            };
            std::string name = field("name");
            printLine("bridge: " + field("op") + " " + name + " " + shownValue(name, field("value")));
        });
}

void runSteppedFrames(int frames, const std::function<bool()>& stop, const std::function<bool()>& started)
{
    // A frame stepped before the page has started would be a frame of a different run on a
    // slower machine: the page's start-up arrives by posted work, at the machine's pace.
    const auto until = std::chrono::steady_clock::now() + kStartUpWait;
    while (started && !started() && !g_stopSignalled.load() && !(stop && stop())
           && std::chrono::steady_clock::now() < until)
        platform::RunLoop::main().runFor(std::chrono::milliseconds(16));
    for (int i = 0; i < frames && !g_stopSignalled.load() && !(stop && stop()); ++i) {
        platform::DisplayLink::stepRefreshes(1);
        platform::RunLoop::main().runFor(std::chrono::milliseconds(16));
    }
}

std::string frameReport(OstrelNativePlayer_ios* player)
{
    iOSNativeContext* context = player ? player->getContext() : nullptr;
    unsigned presented = player && player->eaglView() ? player->eaglView()->layer()->presentCount() : 0u;
    return "frames: " + std::to_string(context ? context->frameCount() : 0u) + " run, " + std::to_string(presented)
        + " presented";
}

bool saveScreenshot(OstrelNativePlayer_ios& player, const std::string& path, const char* program, bool offMainThread)
{
    const platform::GLLayer* layer = player.eaglView() ? player.eaglView()->layer().get() : nullptr;
    const platform::ScreenImage* image = nullptr;
    if (layer)
        image = offMainThread ? &layer->screenImageFromAnotherThread() : &layer->screenImage();
    if (!image || image->isEmpty() || !image->writePng(path)) {
        std::fprintf(stderr, "%s: no presented frame to save as %s\n", program, path.c_str());
        return false;
    }
    printLine("screenshot: " + path + " (" + std::to_string(image->width()) + "x" + std::to_string(image->height())
              + ")");
    return true;
}

int endOfRun(OstrelNativePlayer_ios* player, int status, const std::string& screenshot, const char* program,
             bool offMainThread)
{
    if (player)
        printLine(frameReport(player));
    if (screenshot.empty())
        return status;
    bool saved = false;
    if (player)
        saved = saveScreenshot(*player, screenshot, program, offMainThread);
    else
        std::fprintf(stderr, "%s: the game never started; no frame to save\n", program);
    return saved || status != 0 ? status : 1;
}

} // namespace ostrel::host
