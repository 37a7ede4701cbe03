#include "runtime/web/loader/HttpCache.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/net/UrlResponse.h"
#include "runtime/core/PlatformUtils.h"
#include "runtime/core/Url.h"

namespace ostrel {

namespace {

constexpr const char* kResponseCode = "Ostrel-Response-Code";
constexpr const char* kResponseTime = "Ostrel-Response-Time";
constexpr const char* kSaveTime = "Ostrel-Save-Time";
constexpr const char* kEntryUrl = "Ostrel-Url";

bool isOwnHeader(const std::string& name)
{
    static constexpr std::string_view prefix = "ostrel-";
    if (name.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

std::int64_t systemNow()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

// A suffix no other temporary file of this or another process has.
std::string uniqueSuffix()
{
    static std::atomic<unsigned> counter {0};
    return std::to_string(getpid()) + "-" + std::to_string(++counter);
}

// The sidecar is written beside itself and renamed over the old one, so a
// reader or a crash never meets half a header. Each writer takes a name of
// its own, for two transfers of one URL may finish at once.
bool writeSidecar(const std::string& sidecar, const std::string& text)
{
    std::string temp = sidecar + "#temp" + uniqueSuffix();
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const char* bytes = text.data();
    std::size_t left = text.size();
    bool ok = true;
    while (left > 0) {
        ssize_t written = write(fd, bytes, left);
        if (written <= 0) {
            ok = false;
            break;
        }
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    if (close(fd) != 0)
        ok = false;
    if (ok && std::rename(temp.c_str(), sidecar.c_str()) != 0)
        ok = false;
    if (!ok)
        std::remove(temp.c_str());
    return ok;
}

// The last second of the year 9999. A time past it, or before 1970, was not written by this
// cache nor sent by a sane server: the entry holding it is stale.
constexpr std::int64_t kLatestTime = 253402300799;

bool inRange(std::int64_t seconds)
{
    return seconds >= 0 && seconds <= kLatestTime;
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

bool isStoredStatus(int status)
{
    return (status >= 200 && status <= 299) || status == 301 || status == 304;
}

} // namespace

HttpCache::HttpCache(Clock clock)
    : m_clock(std::move(clock))
{
}

std::int64_t HttpCache::now() const
{
    return m_clock ? m_clock() : systemNow();
}

std::string HttpCache::entryUrl(const std::string& url)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text = Url(url).toString();
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            result += '%';
            result += hex[byte >> 4];
            result += hex[byte & 0x0F];
        } else {
            result += c;
        }
    }
    return result;
}

std::optional<HttpResponseHeader> HttpCache::storedHeaders(const std::string& path, const std::string& url) const
{
    if (path.empty())
        return std::nullopt;
    ByteBuffer bytes = readWholeFile(sidecarPath(path));
    if (bytes.empty())
        return std::nullopt;
    HttpResponseHeader headers = HttpResponseHeader::fromSidecar(bytes.data(), bytes.size());
    if (headers.empty())
        return std::nullopt;
    // Escapes share codes, so two URLs can meet in one name; an entry without
    // a recorded URL predates the record and is taken as it is.
    if (headers.has(kEntryUrl) && headers.get(kEntryUrl) != entryUrl(url))
        return std::nullopt;
    return headers;
}

HttpCache::Freshness HttpCache::freshness(const std::string& path, const std::string& url) const
{
    Freshness result;
    std::optional<HttpResponseHeader> stored = storedHeaders(path, url);
    if (!stored)
        return result;
    const HttpResponseHeader& headers = *stored;
    std::int64_t current = now();

    int code = headers.responseCode();
    if (code == 301) {
        // A permanent redirect stays valid; without a target it leads nowhere.
        result.redirect = headers.location();
        result.fresh = !result.redirect.empty();
        result.freshUntil = result.fresh ? kForever : 0;
        return result;
    }

    CacheControl control = headers.cacheControl();
    if (control.flags & (CacheNoCache | CacheNoStore | CachePragmaNoCache))
        return result;

    // Every time the decision reads must be one this cache could have stored; with that, the
    // sums below cannot overflow, and they saturate besides.
    std::optional<std::int64_t> saveTime = headers.saveTime();
    std::optional<std::int64_t> responseTime = headers.responseTime();
    std::optional<std::int64_t> date = headers.date();
    std::optional<std::int64_t> expires = headers.expires();
    std::optional<std::int64_t> lastModified = headers.lastModified();
    for (const std::optional<std::int64_t>& time : {saveTime, responseTime, date, expires, lastModified}) {
        if (time && !inRange(*time))
            return result;
    }
    std::int64_t saved = saveTime && *saveTime > 0 ? *saveTime : getFileModificationTime(path);
    if (!inRange(saved))
        return result;

    if (control.flags & CacheMaxAge) {
        result.freshUntil = saturatingAdd(saved, control.maxAge);
        result.fresh = result.freshUntil >= current;
        return result;
    }

    // Against the current time: comparing with the response's own Date
    // would keep an entry fresh for ever once stored.
    if (expires) {
        result.freshUntil = *expires - 1;
        result.fresh = *expires > current;
        return result;
    }

    std::int64_t freshUntil = kForever;
    if (code == 200 && !(control.flags & CacheMustRevalidate)) {
        if (!date)
            date = responseTime;
        if (lastModified) {
            // A tenth of the age the resource had when it was fetched. A Date
            // before Last-Modified (or none) gives no age at all rather than
            // no limit.
            std::int64_t age = date && *date >= *lastModified ? *date - *lastModified : 0;
            freshUntil = saturatingAdd(saved, age / 10);
            if (freshUntil < current)
                return result;
        } else if (headers.get("cache-control").empty() && headers.get("pragma").empty()) {
            return result;
        }
    }

    if (!headers.has("etag"))
        return result;
    result.fresh = true;
    result.freshUntil = freshUntil;
    return result;
}

bool HttpCache::saveHeaders(const std::string& path, const std::string& url, const HttpResponseHeader& response,
                            int status, HttpResponseHeader* saved) const
{
    if (path.empty() || !isStoredStatus(status))
        return false;

    HttpResponseHeader fromServer;
    for (const auto& [name, value] : response.pairs()) {
        // The runtime's own headers come from here, never from a server.
        if (!isOwnHeader(name))
            fromServer.add(name, value);
    }
    HttpResponseHeader merged;
    if (status == 304) {
        // A 304 confirms a stored entry of this URL (another URL's would lend
        // its headers to whatever body lies under the name) and updates its
        // headers. Names it adds stay within what one response may carry, or
        // a server answering 304 again and again could grow the sidecar
        // without end.
        std::optional<HttpResponseHeader> stored = storedHeaders(path, url);
        if (!stored)
            return false;
        merged = std::move(*stored);
        merged.setAll(fromServer, platform::UrlResponse::kMaxHeaderBytes);
    } else {
        // A new body: the headers of the one it replaces describe nothing
        // that is stored any more.
        merged = std::move(fromServer);
    }

    std::string seconds = std::to_string(now());
    merged.set(kResponseTime, std::string_view(seconds));
    merged.set(kSaveTime, std::string_view(seconds));
    if (status == 301)
        merged.set(kResponseCode, std::string_view("301"));
    else if (status != 304)
        merged.set(kResponseCode, std::nullopt);
    merged.set(kEntryUrl, std::string_view(entryUrl(url)));

    if (!writeSidecar(sidecarPath(path), merged.toSidecar()))
        return false;
    if (saved)
        *saved = std::move(merged);

    if (status == 304) {
        struct timespec times[2];
        times[0].tv_sec = static_cast<time_t>(now());
        times[0].tv_nsec = 0;
        times[1] = times[0];
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    return true;
}

std::pair<std::string, std::string> HttpCache::validators(const std::string& path, const std::string& url) const
{
    if (!isAbsolutePath(path) || !isRegularFile(path))
        return {};
    std::optional<HttpResponseHeader> stored = storedHeaders(path, url);
    if (!stored)
        return {};
    return {stored->get("Last-Modified"), stored->get("ETag")};
}

std::vector<std::string> HttpCache::conditionalHeaders(const std::string& path, const std::string& url) const
{
    std::vector<std::string> lines;
    auto [lastModified, entityTag] = validators(path, url);
    if (!lastModified.empty())
        lines.push_back("If-Modified-Since: " + lastModified);
    if (!entityTag.empty())
        lines.push_back("If-None-Match: " + entityTag);
    return lines;
}

std::string HttpCache::tempPath(const std::string& path)
{
    return path + "#temp" + uniqueSuffix();
}

std::string HttpCache::commitBody(const std::string& path, const std::string& temp, int status, int* refused)
{
    if (status >= 200 && status <= 299) {
        // rename replaces the old body in one step; when no new body reached
        // the disk (the temporary file could not be made) the old one must
        // go, or it would pass for the new answer.
        if (temp.empty() || std::rename(temp.c_str(), path.c_str()) != 0) {
            int error = errno;
            if (refused && !temp.empty())
                *refused = error ? error : EIO;
            std::remove(path.c_str());
        }
        return path;
    }
    // Redirects that are followed and a confirmed stored body: the answer's
    // own body is not the resource.
    if ((status >= 301 && status <= 303) || status == 304) {
        if (!temp.empty())
            std::remove(temp.c_str());
        return path;
    }
    // An error page (or a redirect that is not followed) is delivered but
    // never takes the place of a good body.
    return temp;
}

void HttpCache::discardBody(const std::string& temp)
{
    if (!temp.empty())
        std::remove(temp.c_str());
}

} // namespace ostrel
