/*
 * Builds log lines and hands them to a replaceable sink, and posts script console lines as
 * notifications for the current console view. The sink and the view are atomics, so they can be
 * swapped while other threads log.
 */
#include "runtime/core/SystemLog.h"

#include <atomic>
#include <string>

#include <unistd.h>

#include "platform/app/NotificationCenter.h"

namespace ostrel {

namespace {

void writeToStderr(std::string_view line)
{
    std::string whole;
    whole.reserve(line.size() + 1);
    whole.append(line);
    whole += '\n';
    const char* at = whole.data();
    std::size_t left = whole.size();
    // write() may take only part of the line, so the loop goes on from where it stopped; an error
    // drops the rest.
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, at, left);
        if (n <= 0)
            return;
        at += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Plain pointers, not std::function: threads that end during process exit
// still log "thread_destroyed" through the sink.
std::atomic<SystemLogSink> s_sink {&writeToStderr};
std::atomic<const void*> s_consoleView {nullptr};

} // namespace

void systemLog(int threadNumber, std::string_view tag, std::string_view message)
{
    std::string line;
    // 16 covers the three colons and the longest int, 11 characters with its sign.
    line.reserve(tag.size() + message.size() + 16);
    line += ':';
    line += std::to_string(threadNumber);
    line += ':';
    line.append(tag);
    line += ':';
    line.append(message);
    // The sink gets a view of a local string, so it must copy whatever it keeps.
    s_sink.load(std::memory_order_acquire)(line);
}

SystemLogSink setSystemLogSink(SystemLogSink sink)
{
    // The stored sink is never null, so systemLog() calls it unchecked and the returned one can be
    // passed back to restore it.
    return s_sink.exchange(sink ? sink : &writeToStderr, std::memory_order_acq_rel);
}

void forwardConsoleLine(std::string_view line)
{
    const void* view = s_consoleView.load(std::memory_order_acquire);
    if (!view)
        return;
    platform::NotificationCenter::defaultCenter().post("OstrelJSConsoleEvent", view,
                                                       {{"op", "addLog"}, {"value", std::string(line)}});
}

void setJSConsoleView(const void* consoleView)
{
    s_consoleView.store(consoleView, std::memory_order_release);
}

} // namespace ostrel
