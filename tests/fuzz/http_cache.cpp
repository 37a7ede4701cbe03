// Fuzz target: the HTTP cache's view of a server's response headers and of its own sidecars.
// An input is a stored sidecar, a blank line ("\r\n\r\n"), then response header lines as a
// server sends them; the first byte picks the answer's status. The sidecar is read as the
// cache reads it (freshness, validators), the response is stored over it (a 304 merges into
// it), and the result is read back. The seeds in corpus/http_cache are sidecars the cache
// wrote with typical responses.

#include "runtime/core/Log.h"
#include "runtime/web/loader/HttpCache.h"
#include "runtime/web/loader/HttpResponseHeader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

namespace {

std::string g_directory;

void removeDirectory()
{
    std::error_code ignored;
    std::filesystem::remove_all(g_directory, ignored);
}

bool writeFile(const std::string& path, std::string_view bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ostrel::setLogLevel(5);
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-fuzz-http-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    g_directory = pattern;
    std::atexit(removeDirectory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static constexpr int kStatuses[] = {200, 203, 206, 301, 302, 304, 404, 500};
    if (size < 1)
        return 0;
    const int status = kStatuses[data[0] & 7];
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::size_t blank = text.find("\r\n\r\n");
    std::string_view sidecar = text.substr(0, blank);
    std::string_view response = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 4);

    // Parsed as read from memory: every accessor on whatever the lines hold.
    ostrel::HttpResponseHeader stored = ostrel::HttpResponseHeader::fromSidecar(sidecar.data(), sidecar.size());
    (void)stored.cacheControl();
    (void)stored.charset();
    (void)stored.responseCode();
    (void)stored.date();
    (void)stored.expires();
    (void)stored.lastModified();
    (void)stored.toJson();
    // What the sidecar form keeps reads back as itself.
    std::string form = stored.toSidecar();
    if (ostrel::HttpResponseHeader::fromSidecar(form.data(), form.size()).toSidecar() != form)
        std::abort();

    ostrel::HttpResponseHeader received;
    for (std::size_t start = 0; start < response.size();) {
        std::size_t end = response.find('\n', start);
        if (end == std::string_view::npos)
            end = response.size();
        received.addLine(response.substr(start, end - start));
        start = end + 1;
    }

    // Whatever an earlier input left in the directory goes first: each input stands alone.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(g_directory, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
    const std::string url = "http://example.test/a/b.png?x=1";
    const std::string body = g_directory + "/body";
    if (!writeFile(body, "body") || !writeFile(ostrel::HttpCache::sidecarPath(body), sidecar))
        std::abort();
    ostrel::HttpCache cache([] { return std::int64_t {1700000000}; });
    (void)cache.freshness(body, url);
    (void)cache.conditionalHeaders(body, url);
    ostrel::HttpResponseHeader saved;
    if (cache.saveHeaders(body, url, received, status, &saved)) {
        std::optional<ostrel::HttpResponseHeader> again = cache.storedHeaders(body, url);
        if (!again)
            std::abort();
        (void)cache.freshness(body, url);
        (void)cache.conditionalHeaders(body, url);
    }
    return 0;
}
