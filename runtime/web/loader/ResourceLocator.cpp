#include "runtime/web/loader/ResourceLocator.h"

#include <climits>
#include <cstdlib>

#include "platform/foundation/PercentCoding.h"
#include "runtime/core/FileUtils.h"
#include "runtime/core/PackageList.h"
#include "runtime/core/PlatformUtils.h"
#include "runtime/core/RuntimeOptions.h"
#include "runtime/core/Url.h"
#include "runtime/web/loader/HttpCacheName.h"

namespace ostrel {

namespace {

std::string percentDecode(std::string_view text)
{
    return platform::percentDecodeLenient(text);
}

// Cache names never hold a literal "..", but a percent-escaped one passes
// through them untouched; any layer that decodes it later must not climb out.
bool hasClimbingSegment(std::string_view path)
{
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        std::string_view segment =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        std::string decoded = percentDecode(segment);
        if (decoded == ".." || decoded.find('\0') != std::string::npos || decoded.find('/') != std::string::npos)
            return true;
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return false;
}

std::string realPathOf(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// A regular file at root + relative whose real place (symbolic links
// followed) is still under root.
bool isFileInside(const std::string& root, const std::string& relative)
{
    if (root.empty() || relative.empty() || isAbsolutePath(relative) || hasClimbingSegment(relative))
        return false;
    std::string path = root.back() == '/' ? root + relative : root + "/" + relative;
    if (!isRegularFile(path))
        return false;
    std::string realRoot = realPathOf(root);
    std::string realFile = realPathOf(path);
    if (realRoot.empty() || realFile.empty())
        return false;
    if (realRoot.back() != '/')
        realRoot += '/';
    return realFile.compare(0, realRoot.size(), realRoot) == 0;
}

// The URL parser reads up to a NUL, so a NUL a page put in its URL would cut the URL there and
// give URLs that differ after it one request and one cache entry. It is sent as a browser
// sends it, percent-escaped, and so belongs to the URL and its cache name.
std::string escapeNul(std::string_view url)
{
    std::string escaped;
    escaped.reserve(url.size());
    for (char c : url) {
        if (c == '\0')
            escaped += "%00";
        else
            escaped += c;
    }
    return escaped;
}

// Tests lower it; read and set on the main thread like the locator itself.
std::size_t g_rememberedUrlLimit = ResourceLocator::kMaxRememberedUrls;

std::size_t rememberedUrlLimit()
{
    return g_rememberedUrlLimit;
}

} // namespace

void ResourceLocator::setRememberedUrlLimitForTesting(std::size_t limit)
{
    g_rememberedUrlLimit = limit == 0 ? kMaxRememberedUrls : limit;
}

ResourceLocator::ResourceLocator(std::int32_t runMode, HttpCache::Clock clock, std::string assetsRoot,
                                 std::uint64_t cacheLimit)
    : m_cache(std::move(clock))
    , m_budget(HttpCacheBudget::create(
          [] {
              // Only the schemes the network stores; nothing before there is a work directory.
              std::string work = FileUtils::getWorkDirectory();
              return work.empty() ? std::vector<std::string>()
                                  : std::vector<std::string> {work + "http/", work + "https/"};
          },
          cacheLimit))
    , m_cacheEvictions(HttpCacheBudget::evictions())
    , m_packageGeneration(FileUtils::packages().generation())
    , m_assetsRoot(std::move(assetsRoot))
    , m_runMode(runMode)
{
}

void ResourceLocator::setGameUrl(const char* url)
{
    if (!url)
        return;
    Url parsed(url);
    if (!parsed.isValid()) {
        m_baseUrl.clear();
        m_cachePrefix.clear();
        return;
    }
    parsed.removeLastPathSegment();
    m_baseUrl = parsed.toString();
    std::string name = cacheFileName(parsed).nameWithoutQuery;
    std::size_t slash = name.rfind('/');
    m_cachePrefix = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

void ResourceLocator::setPreloadDir(const char* path)
{
    if (!isAbsolutePathCStr(path))
        return;
    m_preloadDir = path;
    if (m_preloadDir.back() != '/')
        m_preloadDir += '/';
}

void ResourceLocator::clear()
{
    m_baseUrl.clear();
    m_cachePrefix.clear();
    m_preloadDir.clear();
    FileUtils::unmountAll();
}

std::string ResourceLocator::absoluteUrl(const std::string& url) const
{
    std::string escaped;
    if (url.find('\0') != std::string::npos)
        escaped = escapeNul(url);
    Url resolved = Url::resolve(m_baseUrl, escaped.empty() ? url : escaped);
    return resolved.isValid() ? resolved.toString() : std::string();
}

bool ResourceLocator::resolveUrl(const std::string& url, ResolvedResource* out, std::string* redirect)
{
    return resolve(absoluteUrl(url), out, redirect);
}

bool ResourceLocator::resolve(const std::string& givenUrl, ResolvedResource* out, std::string* redirect)
{
    if (!out || givenUrl.empty())
        return false;
    std::string escaped;
    if (givenUrl.find('\0') != std::string::npos)
        escaped = escapeNul(givenUrl);
    const std::string& url = escaped.empty() ? givenUrl : escaped;
    if (std::uint64_t packages = FileUtils::packages().generation(); packages != m_packageGeneration) {
        forgetWhatPackagesDecide();
        m_packageGeneration = packages;
    }
    if (std::uint64_t evictions = HttpCacheBudget::evictions(); evictions != m_cacheEvictions) {
        // Files the memo names may be gone: answers from the cache are worked out again.
        std::erase_if(m_memo, [](const auto& item) {
            ResourceState state = item.second.resource.state;
            return state == ResourceState::Cached || state == ResourceState::Redirect
                || state == ResourceState::Download;
        });
        m_downloaded.clear();
        m_cacheEvictions = evictions;
    }
    auto found = m_memo.find(url);
    if (found != m_memo.end() && found->second.validUntil != HttpCache::kForever
        && found->second.validUntil < m_cache.now())
        found = (m_memo.erase(found), m_memo.end());
    if (found == m_memo.end()) {
        if (m_memo.size() >= rememberedUrlLimit())
            m_memo.clear();
        found = m_memo.emplace(url, resolveUncached(url)).first;
    }
    *out = found->second.resource;
    if (redirect)
        *redirect = found->second.redirect;
    return true;
}

ResourceLocator::MemoEntry ResourceLocator::resolveUncached(const std::string& url) const
{
    MemoEntry entry;
    entry.resource.url = url;
    Url parsed(url);
    HttpCacheName names = cacheFileName(parsed);
    if (names.name.empty())
        return entry;
    const std::string& plainName = names.nameWithoutQuery;

    std::string relative;
    if (m_cachePrefix.empty()) {
        std::size_t slash = plainName.rfind('/');
        relative = slash == std::string::npos ? std::string() : plainName.substr(slash + 1);
    } else if (startsWith(plainName, m_cachePrefix)) {
        relative = plainName.substr(m_cachePrefix.size());
    } else {
        relative = plainName;
    }
    bool relativeIsAbsolute = isAbsolutePath(relative);

    auto answer = [&entry](ResourceState state, std::string path) {
        entry.resource.state = state;
        entry.resource.path = std::move(path);
        return entry;
    };

    if (m_runMode == 0 && !m_preloadDir.empty()) {
        if (isFileInside(m_preloadDir, plainName))
            return answer(ResourceState::Preloaded, m_preloadDir + plainName);
        if (!relativeIsAbsolute) {
            if (isFileInside(m_preloadDir, relative))
                return answer(ResourceState::Preloaded, m_preloadDir + relative);
            if (!relative.empty() && FileUtils::packageContains(relative))
                return answer(ResourceState::Package, relative);
        }
    } else if (!relativeIsAbsolute && !relative.empty() && FileUtils::packageContains(relative)) {
        return answer(ResourceState::Package, relative);
    }

    if (m_runMode == 0 && !relativeIsAbsolute && isFileInside(getBundleResourcePath(), m_assetsRoot + relative))
        return answer(ResourceState::Bundle, m_assetsRoot + relative);

    std::string cacheFile = FileUtils::getWorkDirectory() + storageName(names.name, plainName);
    if (!isRegularFile(cacheFile)) {
        // An entry stored before entries were spread is used where it lies until it goes.
        std::string unspread = FileUtils::getWorkDirectory() + names.name;
        if (unspread == cacheFile || !isRegularFile(unspread))
            return answer(ResourceState::Download, cacheFile);
        cacheFile = std::move(unspread);
    }
    if (m_downloaded.contains(url))
        return answer(ResourceState::Cached, cacheFile);
    HttpCache::Freshness freshness = freshnessOf(cacheFile, url);
    if (!freshness.fresh)
        return answer(ResourceState::Download, cacheFile);
    entry.validUntil = freshness.freshUntil;
    HttpCacheBudget::touch(cacheFile);
    // A stored 301 is followed, never answered with whatever body lies under
    // the redirecting URL's name.
    if (!freshness.redirect.empty()) {
        entry.redirect = freshness.redirect;
        return answer(ResourceState::Redirect, cacheFile);
    }
    return answer(ResourceState::Cached, cacheFile);
}

void ResourceLocator::markCached(const std::string& url)
{
    if (url.empty())
        return;
    // Kept apart from the memo: a package change may drop the memo entry
    // while the body stays in the cache.
    if (m_downloaded.size() >= rememberedUrlLimit() && !m_downloaded.contains(url))
        m_downloaded.clear();
    m_downloaded.insert(url);
    auto found = m_memo.find(url);
    if (found == m_memo.end() || found->second.resource.state != ResourceState::Download)
        return;
    MemoEntry& entry = found->second;
    // This run's own copy answers from now on, also offline: the server is
    // not asked again for it, and the entry's headers are not read again.
    entry.validUntil = HttpCache::kForever;
    entry.redirect.clear();
    entry.resource.state = ResourceState::Cached;
}

void ResourceLocator::forgetWhatPackagesDecide()
{
    std::erase_if(m_memo, [](const auto& item) { return item.second.resource.state != ResourceState::Preloaded; });
}

HttpCache::Freshness ResourceLocator::freshnessOf(const std::string& path, const std::string& url) const
{
    // Mini-games always ask the server; without a game URL nothing is known
    // about where an entry came from.
    if (m_runMode == 1 || m_baseUrl.empty())
        return {};
    return m_cache.freshness(path, url);
}

bool ResourceLocator::isFresh(const std::string& path, const std::string& url, std::string* redirect) const
{
    HttpCache::Freshness freshness = freshnessOf(path, url);
    if (redirect)
        *redirect = freshness.redirect;
    return freshness.fresh;
}

const ResourceLocator::HeldAnswer* ResourceLocator::heldAnswer(const std::string& name) const
{
    if ((!m_held.body && !m_held.file) || name.empty())
        return nullptr;
    if (name == m_held.url || name == m_held.path)
        return &m_held;
    return absoluteUrl(name) == m_held.url ? &m_held : nullptr;
}

ResourceBody ResourceLocator::body(const std::string& name, bool text, const FileOf& fileOf)
{
    if (const HeldAnswer* held = heldAnswer(name)) {
        if (held->file)
            return ResourceBody::fromHeldFile(held->file, held->charset);
        return ResourceBody::fromMemory(held->body, held->path, held->charset);
    }
    std::string path = fileOf ? fileOf(name) : name;
    if (path.empty())
        return {};
    // Only a file on disk can be a cache entry; a name inside a package or the bundle cannot.
    HttpCacheBudget::Pin pin = isAbsolutePath(path) ? m_budget->pin(path) : HttpCacheBudget::Pin();
    return ResourceBody::fromFile(std::move(path), text ? charsetOf(name) : std::string(), std::move(pin));
}

bool ResourceLocator::saveHeaders(const std::string& path, const std::string& url, const HttpResponseHeader& headers,
                                  int status, HttpResponseHeader* saved) const
{
    if (!m_cache.saveHeaders(path, url, headers, status, saved))
        return false;
    m_budget->stored(path);
    return true;
}

std::string ResourceLocator::storageName(const std::string& name, const std::string& nameWithoutQuery)
{
    if (name.size() <= nameWithoutQuery.size() + 2 || name.compare(0, nameWithoutQuery.size(), nameWithoutQuery) != 0)
        return name;
    // name is nameWithoutQuery, "#/" and the query's part.
    std::string_view query = std::string_view(name).substr(nameWithoutQuery.size() + 2);
    return nameWithoutQuery + "#/" + md5Hex(query.data(), query.size()).substr(0, 2) + "/" + std::string(query);
}

std::pair<std::string, std::string> ResourceLocator::validators(const std::string& path, const std::string& url) const
{
    return m_cache.validators(path, url);
}

std::optional<HttpResponseHeader> ResourceLocator::storedHeadersOf(const std::string& url)
{
    ResolvedResource resource;
    if (!resolveUrl(url, &resource))
        return std::nullopt;
    if (!isAbsolutePath(resource.path) || !isRegularFile(resource.path))
        return std::nullopt;
    return m_cache.storedHeaders(resource.path, resource.url);
}

std::string ResourceLocator::charsetOf(const std::string& url)
{
    std::optional<HttpResponseHeader> headers = storedHeadersOf(url);
    return headers ? headers->charset() : std::string();
}

std::string ResourceLocator::headersJsonOf(const std::string& url)
{
    std::optional<HttpResponseHeader> headers = storedHeadersOf(url);
    return headers ? headers->toJson() : std::string("{}");
}

} // namespace ostrel
