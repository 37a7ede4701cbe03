#pragma once

// Bounds every file this process writes, as a full disk would while it lives. The signal that
// would end the process at the bound is ignored, as ostrel-player and ostrel-app ignore it
// themselves, so a write past it only comes up short (and the next fails with EFBIG). Tests of
// those programs run them under `prlimit --fsize` with the signal as the test found it: the
// program must not depend on its parent ignoring it.

#include <sys/resource.h>

#include <csignal>

namespace ostrel::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved {};
    void (*m_handler)(int) = SIG_DFL;
};

} // namespace ostrel::test
