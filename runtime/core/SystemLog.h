#pragma once

// The two small bridges from the runtime to the platform that the log and the
// script engine use: one line to the process's system log, and one script
// console line to the player's on-screen JS console.

#include <string_view>

namespace ostrel {

// Writes ":<threadNumber>:<tag>:<message>" as one line to the system-log sink.
void systemLog(int threadNumber, std::string_view tag, std::string_view message);

// The sink receives each line without a line end. On Linux the process's
// system log is stderr, one write per line so lines of several threads never
// mix. A test or the host may replace it; null restores stderr. Returns the
// sink that was in place.
using SystemLogSink = void (*)(std::string_view line);
SystemLogSink setSystemLogSink(SystemLogSink sink);

// Posts "OstrelJSConsoleEvent" with {"op": "addLog", "value": line} and the
// console view as the object, so the player's JS console shows the line.
// Nothing is posted while no console view is set.
void forwardConsoleLine(std::string_view line);
// The player hands its JS console view here when it makes one, and null when
// it goes away.
void setJSConsoleView(const void* consoleView);

} // namespace ostrel
