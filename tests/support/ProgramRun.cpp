#include "tests/support/ProgramRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace ostrel::test {

std::string shellQuoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

ProgramRun runProgram(const std::string& program, const std::string& home, const std::string& arguments)
{
    std::string command = "OSTREL_HOME=" + shellQuoted(home) + " " + shellQuoted(program) + " " + arguments + " 2>&1";
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 4096> buffer;
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        run.output.append(buffer.data(), n);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return run;
}

ScratchDirectory::ScratchDirectory(const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()))
        m_path = pattern;
}

ScratchDirectory::~ScratchDirectory()
{
    std::error_code ec;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ec);
}

static_assert(SIGTERM == 15, "runProgramUntil's default stop signal is SIGTERM");

namespace {

std::string wholeFile(const std::filesystem::path& path)
{
    // Read through the stream, not an iterator: a /proc file of a process that ends while it is
    // read fails (ESRCH), which an iterator throws out of and the stream only records.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

namespace {

// The /proc entry of the program named `name` whose command line holds `needle`.
std::optional<std::filesystem::path> findProcess(const std::string& name, const std::string& needle)
{
    std::error_code error;
    for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
        if (wholeFile(process.path() / "comm") == name + "\n"
            && wholeFile(process.path() / "cmdline").find(needle) != std::string::npos)
            return process.path();
    }
    return std::nullopt;
}

// User and system time, in ms, from a /proc stat file (a process's counts all its threads):
// clock ticks in fields 14 and 15, counted after the parenthesised name, which may hold blanks.
std::optional<double> statCpuMs(const std::filesystem::path& path)
{
    std::string stat = wholeFile(path);
    std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos)
        return std::nullopt;
    std::istringstream fields(stat.substr(nameEnd + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int k = 3; k <= 13 && fields >> field; ++k) { }
    if (!(fields >> user >> system))
        return std::nullopt;
    return static_cast<double>(user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

} // namespace

std::optional<long> residentKiB(const std::string& name, const std::string& needle)
{
    std::optional<std::filesystem::path> process = findProcess(name, needle);
    if (!process)
        return std::nullopt;
    std::istringstream status(wholeFile(*process / "status"));
    for (std::string line; std::getline(status, line);) {
        long kib = 0;
        if (std::sscanf(line.c_str(), "VmRSS: %ld kB", &kib) == 1)
            return kib;
    }
    return std::nullopt;
}

std::optional<double> mainThreadCpuMs(const std::string& name, const std::string& needle)
{
    std::optional<std::filesystem::path> process = findProcess(name, needle);
    if (!process)
        return std::nullopt;
    // The main thread's id is the process's. Its time on a processor, in nanoseconds.
    const std::filesystem::path thread = *process / "task" / process->filename();
    std::istringstream schedstat(wholeFile(thread / "schedstat"));
    unsigned long long onCpu = 0;
    if (schedstat >> onCpu)
        return static_cast<double>(onCpu) / 1e6;
    // Without scheduler statistics: the thread's own user and system time.
    return statCpuMs(thread / "stat");
}

std::optional<double> processCpuMs(const std::string& name, const std::string& needle)
{
    std::optional<std::filesystem::path> process = findProcess(name, needle);
    if (!process)
        return std::nullopt;
    return statCpuMs(*process / "stat");
}

ProgramRun runProgramUntil(const std::string& program, const std::string& home, const std::string& arguments,
                           const std::function<bool()>& done, std::chrono::milliseconds timeout, std::string* progress,
                           int stopSignal)
{
    ProgramRun run;
    int output[2];
    if (pipe(output) != 0)
        return run;
    // The shell execs the program, so the signal reaches the program itself.
    std::string command = "OSTREL_HOME=" + shellQuoted(home) + " exec " + shellQuoted(program) + " " + arguments;
    pid_t pid = fork();
    if (pid < 0) {
        close(output[0]);
        close(output[1]);
        return run;
    }
    if (pid == 0) {
        dup2(output[1], STDOUT_FILENO);
        dup2(output[1], STDERR_FILENO);
        close(output[0]);
        close(output[1]);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(output[1]);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    bool signalled = false;
    std::array<char, 4096> buffer;
    for (;;) {
        pollfd readable {output[0], POLLIN, 0};
        if (poll(&readable, 1, 50) > 0) {
            ssize_t n = read(output[0], buffer.data(), buffer.size());
            if (n <= 0)
                break;
            run.output.append(buffer.data(), static_cast<std::size_t>(n));
            if (progress)
                progress->append(buffer.data(), static_cast<std::size_t>(n));
        }
        auto now = std::chrono::steady_clock::now();
        if (!signalled && (done() || now >= deadline)) {
            run.timedOut = !done();
            kill(pid, run.timedOut ? SIGTERM : stopSignal);
            signalled = true;
            // A program that does not stop on the signal is stopped for good a while later:
            // long enough that a busy machine's slow but orderly end is never cut short.
            deadline = now + kKillAfterTerm;
        } else if (signalled && now >= deadline) {
            kill(pid, SIGKILL);
            run.killed = true;
            deadline = now + std::chrono::hours(1);
        }
    }
    close(output[0]);
    int status = 0;
    rusage usage {};
    // The shell exec'd the program, so the child's usage is the program's own.
    wait4(pid, &status, 0, &usage);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.peakResidentKiB = usage.ru_maxrss;
    return run;
}

} // namespace ostrel::test
