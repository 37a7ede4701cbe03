#pragma once

// The HTTP disk cache: one body file per URL under the work directory, a
// "<name>#header" sidecar beside it with the response headers and the
// runtime's own (response and save time, a stored 301, the URL the entry
// belongs to), and while a body downloads a temporary file of that transfer's
// own, "<name>#temp" and a suffix. Decides freshness from the sidecar alone
// and supplies validators for conditional requests.
//
// Stateless apart from its clock, so sidecars may be written on the network's
// delegate queue while the main thread reads them: every sidecar and body
// replacement is a rename, so a reader sees the old file or the new one.

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/web/loader/HttpResponseHeader.h"

namespace ostrel {

class HttpCache {
public:
    // Seconds since 1970.
    using Clock = std::function<std::int64_t()>;
    static constexpr std::int64_t kForever = std::numeric_limits<std::int64_t>::max();

    struct Freshness {
        bool fresh = false;
        // The last second at which the entry is still fresh.
        std::int64_t freshUntil = 0;
        // For a stored 301: where it points.
        std::string redirect;
    };

    // Without a clock the system time is used.
    explicit HttpCache(Clock clock = {});

    std::int64_t now() const;

    static std::string sidecarPath(const std::string& path) { return path + "#header"; }
    // A new name beside path for one transfer's body: "<path>#temp" and a suffix
    // that no other transfer of any process has, so two downloads of one URL
    // at once never write into one file.
    static std::string tempPath(const std::string& path);

    // The stored headers of the body file at path, when they belong to url
    // (an entry recorded for another URL whose name is the same is a miss).
    std::optional<HttpResponseHeader> storedHeaders(const std::string& path, const std::string& url) const;

    // The freshness decision for the body file at path; run mode and base
    // URL are the resource locator's to check first.
    Freshness freshness(const std::string& path, const std::string& url) const;

    // Writes the response headers as the sidecar of path and stamps the
    // runtime's own headers: a 2xx or 301 replaces what was stored, a 304
    // updates the stored headers. Only 2xx, 301 and 304 answers are stored
    // (the body files of other answers are not kept, so their headers would
    // describe a body that is not there); a 304 also sets the body file's
    // times to now (and needs a stored entry of the URL to confirm). False
    // when nothing was stored; else `saved`, when given, receives what was.
    bool saveHeaders(const std::string& path, const std::string& url, const HttpResponseHeader& headers, int status,
                     HttpResponseHeader* saved = nullptr) const;

    // "Last-Modified" and "ETag" of the stored entry; empty texts when the
    // body file or the sidecar is missing or the entry belongs to another URL.
    std::pair<std::string, std::string> validators(const std::string& path, const std::string& url) const;
    // The request header lines of a conditional request for that entry.
    std::vector<std::string> conditionalHeaders(const std::string& path, const std::string& url) const;

    // After a finished transfer whose body streamed to temp: a 2xx body
    // replaces the body file in one rename, so a reader sees the old body or
    // the new one and a transfer finishing later simply replaces it again; for
    // 301 to 304 the temporary file goes and the stored body stays; any other
    // answer (an error page, a redirect that is not followed) keeps the stored
    // body too and leaves its own in the temporary file for the caller to
    // deliver and remove. Returns the file that now holds the answer's body. When the disk
    // refuses the rename of a 2xx body, `refused` (when given) receives the errno value and the
    // body stays in temp.
    static std::string commitBody(const std::string& path, const std::string& temp, int status, int* refused = nullptr);
    // After a failed or aborted transfer: its temporary file goes.
    static void discardBody(const std::string& temp);

    // The URL text an entry is recorded under: the parsed URL without its
    // fragment, control bytes percent-escaped.
    static std::string entryUrl(const std::string& url);

private:
    Clock m_clock;
};

} // namespace ostrel
