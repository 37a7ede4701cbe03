#pragma once

// Turns a URL of the game into the place its bytes come from: the preload
// directory the host fills, a mounted package, the bundle's assets root, the
// HTTP disk cache, or the network. Answers are memoised: repeated loads of a
// URL cost one hash lookup. A URL downloaded in this run is answered from its
// stored body for the rest of the run; an entry found fresh on disk is kept no
// longer than it stays fresh. Mounting or unmounting a package forgets every
// answer a package could change.
//
// Main thread, except saveHeaders, which the network calls on its delegate
// queue and which touches nothing but the disk.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "runtime/web/loader/HttpCache.h"
#include "runtime/web/loader/HttpCacheBudget.h"
#include "runtime/web/loader/ResourceBody.h"

namespace ostrel {

enum class ResourceState : std::int32_t {
    Download = 0,  // fetch it; path is where the cache will keep the body
    Cached = 2,    // a fresh cache file
    Preloaded = 3, // absolute path inside the preload directory
    Package = 4,   // relative path inside a mounted package
    Bundle = 5,    // assets root + relative path, inside the bundle
    Redirect = 6,  // a stored 301: follow the redirect target instead
};

struct ResolvedResource {
    std::string url;
    std::string path;
    ResourceState state = ResourceState::Download;
};

class ResourceLocator {
public:
    // URLs remembered by the memo and by the run's downloads. A page that asks for ever new
    // URLs (a counter in the query) would grow both without end: past this many, each starts
    // over, and a URL it forgot costs one freshness check of its stored entry again.
    static constexpr std::size_t kMaxRememberedUrls = 8192;
    // A smaller limit for every locator, so a test through the whole request path reaches it
    // in a few hundred requests; 0 goes back to kMaxRememberedUrls.
    static void setRememberedUrlLimitForTesting(std::size_t limit);

    // assetsRoot: the "assetsRoot" option, the game files shipped with the application.
    // cacheLimit: bytes the disk cache may take (0: HttpCacheBudget::kDefaultLimit).
    explicit ResourceLocator(std::int32_t runMode, HttpCache::Clock clock = {}, std::string assetsRoot = "game/",
                             std::uint64_t cacheLimit = 0);

    // Where under the work directory the cache keeps the entry of a URL with this name: the
    // name itself, but the entries of one path with different queries are spread over 256
    // directories by a digest of the query, as a page that adds a counter to its URLs would
    // otherwise fill one directory without end.
    static std::string storageName(const std::string& name, const std::string& nameWithoutQuery);

    // The game URL cut after its last '/' becomes the base; null changes nothing.
    void setGameUrl(const char* url);
    // Only an absolute directory is taken.
    void setPreloadDir(const char* path);
    // Forgets base URL and preload directory and unmounts every package; the
    // memo stays.
    void clear();

    // Resolved against the base URL; empty when the result has no scheme.
    std::string absoluteUrl(const std::string& url) const;
    // False only for a missing out record or an empty URL. redirect, when
    // given, receives the target of a Redirect answer.
    bool resolve(const std::string& url, ResolvedResource* out, std::string* redirect = nullptr);
    bool resolveUrl(const std::string& url, ResolvedResource* out, std::string* redirect = nullptr);
    // After a download of the URL whose body the cache now holds: later
    // resolutions answer from that file for the rest of the run, without the
    // server and without reading the disk, whatever the entry's freshness.
    void markCached(const std::string& url);

    // The cache operations, with the run mode and base URL checks.
    bool isFresh(const std::string& path, const std::string& url, std::string* redirect = nullptr) const;
    bool saveHeaders(const std::string& path, const std::string& url, const HttpResponseHeader& headers, int status,
                     HttpResponseHeader* saved = nullptr) const;
    std::pair<std::string, std::string> validators(const std::string& path, const std::string& url) const;
    // Of the stored answer of a URL, resolved like a request; nothing, "" and
    // "{}" when there is none.
    std::optional<HttpResponseHeader> storedHeadersOf(const std::string& url);
    std::string charsetOf(const std::string& url);
    std::string headersJsonOf(const std::string& url);

    const std::string& baseUrl() const { return m_baseUrl; }
    const std::string& preloadDir() const { return m_preloadDir; }
    const std::string& assetsRoot() const { return m_assetsRoot; }
    const HttpCache& cache() const { return m_cache; }
    const std::shared_ptr<HttpCacheBudget>& cacheBudget() const { return m_budget; }

    // A body answered in memory and never stored: while its answer is delivered, readers of
    // its URL, or of the path the answer named, get it instead of what the cache holds (a
    // reader keeps the bytes for as long as it needs them). Main thread.
    void holdAnswer(const std::string& url, const std::string& path, ResourceBody::Bytes body,
                    const std::string& charset)
    {
        m_held = {url, path, std::move(body), nullptr, charset};
    }
    // The same for a body never stored that came in a temporary file (no room for it in
    // memory): a reader that keeps the body keeps the file.
    void holdAnswer(const std::string& url, std::shared_ptr<const HeldFile> file, const std::string& charset)
    {
        std::string path = file ? file->path() : std::string();
        m_held = {url, std::move(path), nullptr, std::move(file), charset};
    }
    // The bound on what answers no cache keeps hold in memory at once.
    const std::shared_ptr<UnstoredBodies>& unstoredBodies() const { return m_unstored; }
    void releaseAnswer() { m_held = {}; }

    // Where a reader's bytes for `name` come from: the answer held in memory when `name` is its
    // URL or the path it was handed over as; otherwise the file fileOf (name) gives, "" when the
    // reader may not read `name`. A file of the cache is pinned for as long as the body lives.
    // `text`: the body of a file carries the charset stored with its answer. Main thread.
    using FileOf = std::function<std::string(const std::string& name)>;
    ResourceBody body(const std::string& name, bool text, const FileOf& fileOf);

    std::size_t memoSize() const { return m_memo.size(); }
    std::size_t downloadedSize() const { return m_downloaded.size(); }

private:
    struct MemoEntry {
        ResolvedResource resource;
        std::string redirect;
        // Cached and Redirect answers are dropped after this second.
        std::int64_t validUntil = HttpCache::kForever;
    };

    MemoEntry resolveUncached(const std::string& url) const;
    // A mount or unmount may shadow or uncover a package entry: every answer
    // but the preload directory's, which comes before the packages, goes.
    void forgetWhatPackagesDecide();
    HttpCache::Freshness freshnessOf(const std::string& path, const std::string& url) const;

    HttpCache m_cache;
    std::shared_ptr<HttpCacheBudget> m_budget;
    std::shared_ptr<UnstoredBodies> m_unstored = UnstoredBodies::create();
    // The budget's removal count the memo was filled under.
    std::uint64_t m_cacheEvictions = 0;
    std::string m_baseUrl;
    std::unordered_map<std::string, MemoEntry> m_memo;
    // URLs whose body this run downloaded into the cache; outlives the memo
    // entries a package change drops.
    std::unordered_set<std::string> m_downloaded;
    // The package list's generation the memo was filled under.
    std::uint64_t m_packageGeneration = 0;
    std::string m_assetsRoot;
    std::string m_preloadDir;
    std::string m_cachePrefix;
    std::int32_t m_runMode = 0;
    struct HeldAnswer {
        std::string url;
        std::string path;
        ResourceBody::Bytes body;
        std::shared_ptr<const HeldFile> file;
        std::string charset;
    };
    // The held answer when `name` is its URL or the path it was handed over as.
    const HeldAnswer* heldAnswer(const std::string& name) const;
    HeldAnswer m_held;
};

} // namespace ostrel
