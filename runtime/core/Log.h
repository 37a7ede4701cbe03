#pragma once

// The runtime's one log sink. Native messages below a process-wide threshold
// are dropped before formatting; the rest go to the system log with the
// calling thread's sequence number and the level's name, and to a log file
// while file logging is on. Script console lines enter through jsLog and are
// never dropped. Outside text must only ever be an argument of a format,
// never the format itself: the attribute lets -Wformat check every caller.

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel {

enum class LogLevel : std::int32_t { Debug = 0, Info = 1, Warning = 2, Error = 3, Always = 4 };

void nativeLog(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// jsLevel as the console layer numbers it: 0 debug, 1 info, 2 warn, 3 error.
void jsLog(int jsLevel, std::string_view text);

// WARNING at start; 0 in debug mode; any value from the host (5 and above
// silence nativeLog but never jsLog).
void setLogLevel(std::int32_t level);
std::int32_t logLevel();

// "DEBUG" ... "ALWAYS" for 0-4, "JS:DEBUG" ... "JS:ERROR" for 5-8; "" otherwise.
const char* logLevelName(int index);

// 1 for the first thread that logs, 2 for the next, never reused.
int getLogThreadId();

// Decides once per launch whether lines also go to a file. In debug mode the
// file is <Documents>/games/log/<launch time>-log.txt; otherwise only
// `logToFile` (the runtime option of that name) turns it on, as
// <workDirectory>log/log.txt. The file's directory is made here. Main thread,
// at launch.
void openLogFile(bool debugMode, bool logToFile, const std::string& workDirectory);
// "[yyyy-mm-dd hh:mm:ss.mmm]<levelName>:<text>" to the file while file logging is on.
void appendLogLine(const char* levelName, std::string_view text);
// Main thread, at stop, after the worker threads have stopped.
void closeLogFile();
// Empty while file logging is off.
std::string logFilePath();

} // namespace ostrel
