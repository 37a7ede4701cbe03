#pragma once

// Why one request failed, as the network and the callbacks above it pass it
// on. It stays this value between native classes; only where it leaves for
// script (ScriptRequestCallback) or for the host (ExternalInterface's load
// error) is it written as JSON.

#include <cstdint>
#include <string>

namespace ostrel {

struct RequestError {
    enum class Code : std::int32_t {
        // No usable answer: the connection or TLS failed, or a redirect was refused.
        Transport = 0,
        TimedOut = 1,
        // An answer came, but a file download counts only with status 200.
        Status = 2,
        // The request never went out: there is no network, or it was refused before sending.
        NotSent = 3,
        // The body arrived but could not be read.
        Unreadable = 4,
        // The body arrived whole, but keeping it would take the game's own files past their
        // storage quota: it was dropped and the file it was meant for kept what it held.
        QuotaExceeded = 5,
        // The body passed the size a request may take (`limit`): it was dropped unfinished.
        TooLarge = 6,
        // The body arrived, but the disk refused to keep it (full, read-only, past a file-size
        // limit: `osError` says which) and the caller could take it only as a file.
        NotStored = 7,
        // The server closed the connection before the body it announced had ended.
        CutShort = 8,
    };

    std::string url;
    // The file the body went to; empty when there is none.
    std::string path;
    // The HTTP status; 0 when no response arrived.
    std::int32_t status = 0;
    Code code = Code::Transport;
    // TooLarge: the limit in bytes the body passed.
    std::int64_t limit = 0;
    // NotStored: the errno value the disk answered with.
    std::int32_t osError = 0;
};

} // namespace ostrel
