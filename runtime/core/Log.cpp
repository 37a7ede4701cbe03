#include "runtime/core/Log.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <mutex>

#include <sys/time.h>

#include "runtime/core/PlatformUtils.h"
#include "runtime/core/SystemLog.h"

namespace ostrel {

namespace {

constexpr const char* kLevelNames[] = {
    "DEBUG", "INFO", "WARNING", "ERROR", "ALWAYS", "JS:DEBUG", "JS:INFO", "JS:WARNING", "JS:ERROR",
};
constexpr int kJsLevelBase = 5;

std::atomic<std::int32_t> s_threshold {static_cast<std::int32_t>(LogLevel::Warning)};
std::atomic<std::uint64_t> s_threadCounter {0};

// Workers append while the main thread may open or close the file; the lock
// also keeps each line whole in the file.
std::atomic<bool> s_fileLogging {false};
std::mutex s_fileMutex;
std::string s_filePath;

struct ThreadSlot {
    std::uint64_t number = 0;
    ~ThreadSlot()
    {
        if (number)
            systemLog(static_cast<int>(number), "OstrelNative", "thread_destroyed");
    }
};
thread_local ThreadSlot t_slot;

void writeLine(int levelIndex, std::string_view text)
{
    const char* name = kLevelNames[levelIndex];
    systemLog(getLogThreadId(), name, text);
    appendLogLine(name, text);
}

} // namespace

void nativeLog(LogLevel level, const char* format, ...)
{
    auto value = static_cast<std::int32_t>(level);
    if (value < s_threshold.load(std::memory_order_relaxed))
        return;
    if (value < 0 || value > static_cast<std::int32_t>(LogLevel::Always) || !format)
        return;

    // Short messages format in place; longer ones get a buffer of their size,
    // so nothing is ever cut.
    char inPlace[512];
    inPlace[0] = 0;
    std::unique_ptr<char[]> large;
    const char* text = inPlace;
    std::size_t length = 0;

    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int needed = std::vsnprintf(inPlace, sizeof inPlace, format, args);
    if (needed < 0) {
        // An invalid character sequence ends the text where formatting stopped.
        length = strnlen(inPlace, sizeof inPlace - 1);
    } else if (static_cast<std::size_t>(needed) < sizeof inPlace) {
        length = static_cast<std::size_t>(needed);
    } else {
        large.reset(new char[static_cast<std::size_t>(needed) + 1]);
        int written = std::vsnprintf(large.get(), static_cast<std::size_t>(needed) + 1, format, again);
        text = large.get();
        length = written < 0 ? strnlen(large.get(), static_cast<std::size_t>(needed))
                             : static_cast<std::size_t>(written);
    }
    va_end(again);
    va_end(args);

    writeLine(value, std::string_view(text, length));
}

void jsLog(int jsLevel, std::string_view text)
{
    // The console layer only passes 0-3; anything else is kept as an error
    // line rather than read past the name table.
    if (jsLevel < 0 || jsLevel > 3)
        jsLevel = 3;
    writeLine(kJsLevelBase + jsLevel, text);
}

void setLogLevel(std::int32_t level)
{
    s_threshold.store(level, std::memory_order_relaxed);
}

std::int32_t logLevel()
{
    return s_threshold.load(std::memory_order_relaxed);
}

const char* logLevelName(int index)
{
    if (index < 0 || index >= static_cast<int>(std::size(kLevelNames)))
        return "";
    return kLevelNames[index];
}

int getLogThreadId()
{
    if (t_slot.number)
        return static_cast<int>(t_slot.number);
    std::uint64_t number = s_threadCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    // To the system log only: the file records what the runtime said, not
    // which threads came and went.
    systemLog(static_cast<int>(number), "OstrelNative", "thread_attached");
    t_slot.number = number;
    return static_cast<int>(number);
}

void openLogFile(bool debugMode, bool logToFile, const std::string& workDirectory)
{
    if (s_fileLogging.load(std::memory_order_acquire))
        return;
    std::string directory;
    std::string path;
    if (debugMode) {
        directory = getDocumentsDirectory() + "/games/log";
        std::time_t now = std::time(nullptr);
        std::tm local {};
        localtime_r(&now, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d_%H-%M-%S", &local);
        path = directory + "/" + stamp + "-log.txt";
    } else {
        if (!logToFile || workDirectory.empty())
            return;
        directory = workDirectory;
        if (directory.back() != '/')
            directory += '/';
        directory += "log";
        path = directory + "/log.txt";
    }
    // A missing directory would silently drop every line of the launch.
    makeDirectories(directory);

    std::lock_guard lock(s_fileMutex);
    s_filePath = path;
    s_fileLogging.store(true, std::memory_order_release);
}

void appendLogLine(const char* levelName, std::string_view text)
{
    if (!s_fileLogging.load(std::memory_order_acquire) || !levelName)
        return;

    timeval now {};
    gettimeofday(&now, nullptr);
    std::time_t seconds = now.tv_sec;
    std::tm local {};
    localtime_r(&seconds, &local);
    char prefix[96];
    int prefixLength = std::snprintf(prefix, sizeof prefix,
                                     "[%04d-%02d-%02d %02d:%02d:%02d.%03d]%s:", local.tm_year + 1900, local.tm_mon + 1,
                                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                                     static_cast<int>(now.tv_usec / 1000), levelName);
    if (prefixLength < 0)
        return;
    std::string line;
    line.reserve(static_cast<std::size_t>(prefixLength) + text.size() + 1);
    line.append(prefix, std::min(static_cast<std::size_t>(prefixLength), sizeof prefix - 1));
    line.append(text);
    line += '\n';

    std::lock_guard lock(s_fileMutex);
    if (s_filePath.empty())
        return;
    // Opened and closed for every line: nothing stays open between lines, and
    // a file that cannot be opened drops the line without a word.
    std::FILE* file = openFile(s_filePath, "ab");
    if (!file)
        return;
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}

void closeLogFile()
{
    std::lock_guard lock(s_fileMutex);
    s_fileLogging.store(false, std::memory_order_release);
    s_filePath.clear();
}

std::string logFilePath()
{
    std::lock_guard lock(s_fileMutex);
    return s_filePath;
}

} // namespace ostrel
