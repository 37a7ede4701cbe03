#pragma once

// Runs one of the tree's programs as a user does, from a shell, with its own home
// directory, and collects what it printed and how it ended.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace ostrel::test {

struct ProgramRun {
    // The exit status; -1 when a signal ended the program (then `signal` names it).
    int status = -1;
    int signal = 0;
    std::string output;
    // runProgramUntil: the wait ran out before `done` said so.
    bool timedOut = false;
    // runProgramUntil: the program did not end on SIGTERM and the runner killed it.
    bool killed = false;
    // runProgramUntil: the most memory the program held resident at once, in KiB.
    long peakResidentKiB = 0;
};

// Quoted for the shell: the paths are the test's own, but may hold blanks.
std::string shellQuoted(const std::string& text);
// `program` with OSTREL_HOME set to `home` and `arguments` (already quoted), stderr with stdout.
ProgramRun runProgram(const std::string& program, const std::string& home, const std::string& arguments);
// The same for a program that runs until it is told to stop: once `done` answers true (asked
// every 50 ms), or when `timeout` has passed, it gets SIGTERM, as a person's Ctrl-C, or
// `stopSignal` when given (SIGKILL: an out-of-memory kill, an operator's kill -9). `progress`,
// when given, holds what the program has printed so far, for `done` to read. A program still
// running kKillAfterTerm after the SIGTERM is killed (`killed`). Both waits are safety nets: a
// test judges by the outcome (status, output, `killed`), never by how long the run took.
inline constexpr std::chrono::seconds kKillAfterTerm {120};
ProgramRun runProgramUntil(const std::string& program, const std::string& home, const std::string& arguments,
                           const std::function<bool()>& done, std::chrono::milliseconds timeout,
                           std::string* progress = nullptr, int stopSignal = 15);

// The processor time, in milliseconds, that the main thread of a running program has used so
// far: the program named `name` whose command line holds `needle`. Nothing when none runs. A
// busy machine makes a program wait longer but adds little to this, so tests compare costs by
// it where the clock would measure the machine's load.
std::optional<double> mainThreadCpuMs(const std::string& name, const std::string& needle);
// The processor time, in milliseconds, that all threads of that program have used so far: its
// main thread's and those that work for it (the script collector's, decoders, the network).
std::optional<double> processCpuMs(const std::string& name, const std::string& needle);
// The memory that program holds resident now, in KiB (VmRSS); nothing when none runs.
std::optional<long> residentKiB(const std::string& name, const std::string& needle);

// A fresh directory for one run's home and files, removed with its contents when the
// object goes; an empty path when none could be made.
class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::string& prefix);
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace ostrel::test
