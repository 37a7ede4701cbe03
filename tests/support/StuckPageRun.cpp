/*
 * Supplies the script that locks up a page and judges how a program showing that page ends. The
 * checks go from the way the process ended to what it printed after the loop began.
 */
#include "tests/support/StuckPageRun.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ostrel::test {

// The page must define and count `frames` itself. The logged text has to contain kStuckMarker,
// since the run below waits for it.
const char* const kLoopWhenDrawn = "function loopWhenDrawn() {\n"
                                   "  if (frames < 30) { setTimeout(loopWhenDrawn, 20); return; }\n"
                                   "  console.log('stuck: looping after ' + frames + ' frames');\n"
                                   "  while (true) {}\n"
                                   "}\n"
                                   "setTimeout(loopWhenDrawn, 20);\n";

ProgramRun expectOneTermEndsTheStuckPage(const std::string& program, const std::string& home,
                                         const std::string& arguments, const std::string& shot,
                                         std::chrono::milliseconds limit)
{
    // A screenshot left by an earlier run would satisfy the exists check below.
    std::filesystem::remove(shot);
    std::string output;
    ProgramRun run = runProgramUntil(
        program, home, arguments, [&output] { return output.find(kStuckMarker) != std::string::npos; }, limit, &output);
    EXPECT_FALSE(run.timedOut) << run.output;
    EXPECT_FALSE(run.killed) << "the program went on looping after SIGTERM\n" << run.output;
    EXPECT_EQ(run.signal, 0) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    const std::size_t looping = run.output.find(kStuckMarker);
    EXPECT_NE(looping, std::string::npos) << run.output;
    // Without the marker the searches below have no position to start from and would only add
    // failures to the one just reported.
    if (looping == std::string::npos)
        return run;
    // The report and the screenshot of the run's end, after the page began to loop.
    EXPECT_NE(run.output.find(" presented", run.output.find("frames: ", looping)), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("screenshot: " + shot, looping), std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::exists(shot));
    EXPECT_EQ(run.output.find("JS Error"), std::string::npos) << run.output;
    return run;
}

} // namespace ostrel::test
