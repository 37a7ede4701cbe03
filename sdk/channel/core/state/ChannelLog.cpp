/*
 * Sends each line to one process-wide sink, guarded by a mutex, or to standard error when none is
 * set.
 */
#include "sdk/channel/core/state/ChannelLog.h"

#include <cstdio>
#include <mutex>

namespace ostrel::channel {

namespace {

struct Sink {
    std::mutex mutex;
    ChannelLogSink function;
};

Sink& sink()
{
    static Sink instance;
    return instance;
}

} // namespace

void channelLog(std::string_view line)
{
    ChannelLogSink function;
    {
        // The sink is copied under the lock and called after it, so a sink that logs itself does
        // not deadlock.
        std::lock_guard lock(sink().mutex);
        function = sink().function;
    }
    if (function)
        function(line);
    else
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

void setChannelLogSink(ChannelLogSink function)
{
    std::lock_guard lock(sink().mutex);
    sink().function = std::move(function);
}

} // namespace ostrel::channel
