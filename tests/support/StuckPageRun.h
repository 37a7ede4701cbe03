#pragma once

// A program on a page stuck in script, ended by one SIGTERM as a person's Ctrl-C: what the tests
// of ostrel-player and of ostrel-app share.

#include "tests/support/ProgramRun.h"

#include <chrono>
#include <string>

namespace ostrel::test {

// Script for a page that counts the frames it has drawn in `frames`: once it has drawn 30, counted,
// not timed, a timer prints kStuckMarker and loops for good in script. On a slow run a loop begun
// by the clock could start before the host had seen the page running, and the host hears of that
// only once script returns.
extern const char* const kLoopWhenDrawn;
inline constexpr const char* kStuckMarker = "stuck: looping";

// Runs `program` with `arguments`, which save the last frame to `shot`, and sends it one SIGTERM
// once the page printed kStuckMarker; `limit` is the safety net of the wait for that. Checks that
// the program then ended by itself (not killed by the runner, not by the signal) with status 0,
// its frame report and the screenshot after the loop began, and no script error: the script the
// signal ended is no error of the page's.
ProgramRun expectOneTermEndsTheStuckPage(const std::string& program, const std::string& home,
                                         const std::string& arguments, const std::string& shot,
                                         std::chrono::milliseconds limit);

} // namespace ostrel::test
