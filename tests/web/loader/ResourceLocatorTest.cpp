/*
 * Checks how a resource URL is turned into a place to read it from: the preload directory, a
 * mounted package, the bundle, the disk cache, a stored redirect or a download. The fixture builds
 * a small tree on disk with one or more candidates for a name, and each test asks a locator which
 * one wins. FileUtils, the bundle and the environment are process-wide, so they are set up before
 * a locator is made and put back afterwards. Time comes from a fixture field that the locator
 * reads through a callback, which lets tests age cache entries without waiting. Later tests cover
 * the memo of earlier answers, its bound, package changes, and the bytes handed to readers.
 */
#include "runtime/web/loader/ResourceLocator.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <zip.h>

#include "platform/app/Bundle.h"
#include "runtime/core/FileUtils.h"
#include "runtime/core/PlatformUtils.h"
#include "runtime/web/loader/HttpCacheName.h"

namespace ostrel {
namespace {

// The fixture's clock starts here and stored save times are derived from it, so ages are exact: an
// entry saved at this second has age 0, one saved at this value minus 61 has age 61.
constexpr std::int64_t kLocatorNow = 1700000000;

// The assertions need a function returning void, and a failed one leaves only this helper. The
// calling test carries on and fails at its own checks.
void writeTextMakingFolders(const std::string& path, const std::string& text)
{
    ASSERT_TRUE(makeParentDirectories(path));
    ASSERT_TRUE(writeWholeFile(path, text.data(), text.size()));
}

// Writes an archive in which each name holds the same three bytes, since the locator tests look
// only at which source answers and not at the content. An existing file at the path is replaced.
void writeZip(const std::string& path, const std::vector<std::string>& names)
{
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const std::string& name : names) {
        // An entry has to be opened, written and closed before the next one is opened, and the
        // archive becomes readable only once zipClose has written its directory.
        ASSERT_EQ(zipOpenNewFileInZip(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                      Z_DEFAULT_COMPRESSION),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, "PKG", 3), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// A temp directory holding a work directory, a preload directory, a bundle
// with the assets root "game/" and one mounted package.
class ResourceLocatorTest : public ::testing::Test {
protected:
    // Builds the tree first, then points the process-wide helpers at it, then fills it. The
    // package is mounted last because its file has to exist by then.
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the pattern must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/ostrel-locator-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        m_work = m_root + "/work/";
        m_preload = m_root + "/preload/";
        m_bundle = m_root + "/bundle";
        std::filesystem::create_directories(m_work);
        std::filesystem::create_directories(m_preload);
        std::filesystem::create_directories(m_bundle);

        // State left by an earlier test in the same process is dropped before this test's work
        // directory is set; in the other order the reset could undo the setting.
        FileUtils::reset();
        FileUtils::unmountAll();
        FileUtils::setWorkDirectory(m_work);
        // The variable is set before the bundle is reset, so that a bundle looking it up
        // afterwards finds this test's directory.
        setenv("OSTREL_BUNDLE", m_bundle.c_str(), 1);
        platform::Bundle::main().resetForTesting();

        // The names are chosen so that each source has one of its own, while both.png lies in the
        // bundle and in the package to show which of them wins. full.png is stored under its
        // scheme, host and path, the second form in which the preload directory is searched.
        writeTextMakingFolders(m_preload + "res/a.png", "PRELOADED");
        writeTextMakingFolders(m_preload + "http/host/game/res/full.png", "PRELOADED BY NAME");
        writeTextMakingFolders(m_bundle + "/game/res/both.png", "BUNDLE");
        writeTextMakingFolders(m_bundle + "/game/res/bundled.png", "BUNDLE");
        writeTextMakingFolders(m_root + "/secret.txt", "SECRET");
        // The link itself lies in the preload directory but its target does not, so a check of the
        // path text alone would let it through.
        std::filesystem::create_symlink(m_root + "/secret.txt", m_preload + "res/link.png");
        writeZip(m_root + "/package.zip", {"res/both.png", "res/pkg.png"});
        ASSERT_TRUE(FileUtils::mountPackage(m_root + "/package.zip"));

        // Age 0 against max-age=60 is fresh. The next entry is 61 seconds old, one second past its
        // limit, and so has to be downloaded again.
        storeCacheEntry("res/cached.png",
                        {"Cache-Control: max-age=60", "Ostrel-Save-Time: " + std::to_string(kLocatorNow)});
        storeCacheEntry("res/stale.png",
                        {"Cache-Control: max-age=60", "Ostrel-Save-Time: " + std::to_string(kLocatorNow - 61)});
        // This entry has a body like the others, but its stored status and Location make it a
        // redirect.
        storeCacheEntry("res/moved.png", {"Ostrel-Response-Code: 301", "Location: http://host/game/res/new.png"});
    }

    // Undoes the process-wide settings before the directory goes, so that the next test starts
    // without a mounted package or a bundle path that points at deleted files.
    void TearDown() override
    {
        FileUtils::unmountAll();
        FileUtils::reset();
        unsetenv("OSTREL_BUNDLE");
        platform::Bundle::main().resetForTesting();
        std::filesystem::remove_all(m_root);
    }

    // The cache lays files out by scheme, host and path under the work directory: res/a.png of the
    // test game becomes http/host/game/res/a.png there.
    std::string cacheFile(const std::string& relative) const { return m_work + "http/host/game/" + relative; }

    // Stores a body and its sidecar the way a finished download would leave them. The header lines
    // end in CRLF, and without a save time among them the entry has no known age.
    void storeCacheEntry(const std::string& relative, const std::vector<std::string>& lines)
    {
        writeTextMakingFolders(cacheFile(relative), "CACHED");
        std::string sidecar;
        for (const std::string& line : lines)
            sidecar += line + "\r\n";
        writeTextMakingFolders(HttpCache::sidecarPath(cacheFile(relative)), sidecar);
    }

    // The clock callback captures the fixture and reads m_now at the time of the call, so a test
    // can change the time after the locator was made. The locator must therefore not outlive the
    // fixture.
    std::unique_ptr<ResourceLocator> makeLocator(std::int32_t runMode)
    {
        auto locator = std::make_unique<ResourceLocator>(runMode, [this] { return m_now; });
        locator->setGameUrl("http://host/game/index.html");
        locator->setPreloadDir(m_preload.c_str());
        return locator;
    }

    // Uses EXPECT and not ASSERT because it returns a value. When resolving fails, the test is
    // marked as failed and the caller gets the resource as far as it was filled in.
    ResolvedResource resolve(ResourceLocator& locator, const std::string& url, std::string* redirect = nullptr)
    {
        ResolvedResource resource;
        EXPECT_TRUE(locator.resolveUrl(url, &resource, redirect)) << url;
        return resource;
    }

    std::int64_t m_now = kLocatorNow;
    std::string m_root;
    std::string m_work;
    std::string m_preload;
    std::string m_bundle;
};

// Pins the order of the sources and what the run mode switches off. Mode 0 consults them all. Mode
// 1 still answers from a package but takes neither preloaded, bundled nor cached files nor stored
// redirects. Mode 2 skips the preload directory and the bundle but uses the cache.
TEST_F(ResourceLocatorTest, StateTable)
{
    struct Row {
        std::int32_t runMode;
        std::string url;
        ResourceState state;
        std::string path;
    };
    // The path has a different meaning per state: a full path for preloaded and cache files, the
    // name inside the archive for a package, and the name below the assets root for the bundle. A
    // download already names the cache file it will fill. With a query, that file lies in a
    // directory ending in "#", below one named by the first two hex digits of the query's MD5.
    const Row rows[] = {
        {0, "res/a.png", ResourceState::Preloaded, m_preload + "res/a.png"},
        {0, "http://host/game/res/full.png", ResourceState::Preloaded, m_preload + "http/host/game/res/full.png"},
        {0, "res/both.png", ResourceState::Package, "res/both.png"},
        {0, "res/pkg.png?v=2", ResourceState::Package, "res/pkg.png"},
        {0, "res/bundled.png", ResourceState::Bundle, "game/res/bundled.png"},
        {0, "res/cached.png", ResourceState::Cached, cacheFile("res/cached.png")},
        {0, "res/stale.png", ResourceState::Download, cacheFile("res/stale.png")},
        {0, "res/moved.png", ResourceState::Redirect, cacheFile("res/moved.png")},
        {0, "res/none.png?v=1", ResourceState::Download,
         cacheFile("res/none.png#/" + md5Hex("v=1", 3).substr(0, 2) + "/v=1")},
        {1, "res/a.png", ResourceState::Download, cacheFile("res/a.png")},
        {1, "res/bundled.png", ResourceState::Download, cacheFile("res/bundled.png")},
        {1, "res/pkg.png", ResourceState::Package, "res/pkg.png"},
        {1, "res/cached.png", ResourceState::Download, cacheFile("res/cached.png")},
        {1, "res/moved.png", ResourceState::Download, cacheFile("res/moved.png")},
        {2, "res/a.png", ResourceState::Download, cacheFile("res/a.png")},
        {2, "res/bundled.png", ResourceState::Download, cacheFile("res/bundled.png")},
        {2, "res/cached.png", ResourceState::Cached, cacheFile("res/cached.png")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("run mode " + std::to_string(row.runMode) + " " + row.url);
        // A fresh locator per row keeps a remembered answer of one row from deciding another.
        auto locator = makeLocator(row.runMode);
        ResolvedResource resource = resolve(*locator, row.url);
        EXPECT_EQ(resource.url, locator->absoluteUrl(row.url));
        EXPECT_EQ(resource.state, row.state);
        EXPECT_EQ(resource.path, row.path);
    }
}

// Entries with a query are spread over directories; one stored where an earlier version put
// it, in the directory of its path, still answers until it goes.
TEST_F(ResourceLocatorTest, AnEntryStoredBeforeEntriesWereSpreadStillAnswers)
{
    // The older layout puts the query file straight under "old.png#", without the two-digit
    // directory in between.
    storeCacheEntry("res/old.png#/v=7",
                    {"Cache-Control: max-age=60", "Ostrel-Save-Time: " + std::to_string(kLocatorNow)});
    auto locator = makeLocator(0);
    ResolvedResource old = resolve(*locator, "res/old.png?v=7");
    EXPECT_EQ(old.state, ResourceState::Cached);
    EXPECT_EQ(old.path, cacheFile("res/old.png#/v=7"));
    // Nothing is stored for v=8 in either layout, so the answer is a download, and its path uses
    // the spread layout. New entries are therefore not added to the old place.
    ResolvedResource other = resolve(*locator, "res/old.png?v=8");
    EXPECT_EQ(other.state, ResourceState::Download);
    EXPECT_EQ(other.path, cacheFile("res/old.png#/" + md5Hex("v=8", 3).substr(0, 2) + "/v=8"));
}

TEST_F(ResourceLocatorTest, StoredRedirectIsHandedBackNotItsBody)
{
    auto locator = makeLocator(0);
    // Starts with a leftover value to show that the target replaces it.
    std::string redirect = "stale";
    ResolvedResource resource = resolve(*locator, "res/moved.png", &redirect);
    EXPECT_EQ(resource.state, ResourceState::Redirect);
    EXPECT_EQ(redirect, "http://host/game/res/new.png");
    // Emptied so that the second answer has to supply the target itself and cannot pass on the
    // value left by the first.
    redirect.clear();
    resolve(*locator, "res/moved.png", &redirect);
    EXPECT_EQ(redirect, "http://host/game/res/new.png") << "the memo keeps the target";
    // A lookup that ends in no redirect clears the string, so callers may reuse one variable
    // without seeing an earlier target.
    resolve(*locator, "res/cached.png", &redirect);
    EXPECT_EQ(redirect, "");
}

TEST_F(ResourceLocatorTest, DotSegmentsEscapesAndLinksStayInsideTheirDirectories)
{
    auto locator = makeLocator(0);
    // Each would reach secret.txt beside the preload directory if the URL
    // path were joined to it as it stands.
    const char* urls[] = {
        "../secret.txt",   "../../secret.txt", "%2e%2e/secret.txt", "%2E%2E/%2e%2e/secret.txt",
        "..%2fsecret.txt", "res/link.png",
    };
    // A directory literally named "%2e%2e" is refused too: a layer that
    // decodes the name later would read it as "..".
    writeTextMakingFolders(m_preload + "%2e%2e/secret.txt", "SECRET");
    // The climbing paths and the link to the secret file all end as downloads. rfind with position
    // 0 is a test for a prefix: the file to be filled must lie under the work directory, even for
    // "../../secret.txt".
    for (const char* url : urls) {
        ResolvedResource resource = resolve(*locator, url);
        EXPECT_EQ(resource.state, ResourceState::Download) << url;
        EXPECT_EQ(resource.path.rfind(m_work, 0), 0u) << url << " -> " << resource.path;
    }
    // The bundle is held to the same rule through the assets root.
    std::filesystem::create_symlink(m_root + "/secret.txt", m_bundle + "/game/res/link2.png");
    // This URL was not asked for before the link was created, so no remembered answer can hide the
    // check.
    EXPECT_EQ(resolve(*locator, "res/link2.png").state, ResourceState::Download);
}

// Once a URL is marked as cached, the locator that downloaded it keeps answering from its file,
// whatever the headers and the clock say. That knowledge belongs to the one locator and is gone
// with it.
TEST_F(ResourceLocatorTest, DownloadedUrlAnswersFromItsFileForTheRestOfTheRun)
{
    // Whatever the stored headers say: fresh for a minute, or never reusable without the server.
    struct Case {
        const char* url;
        const char* cacheControl;
    } cases[] = {{"http://host/game/res/new.png", "max-age=60"}, {"http://host/game/res/volatile.png", "no-cache"}};
    auto locator = makeLocator(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        ResolvedResource resource = resolve(*locator, c.url);
        ASSERT_EQ(resource.state, ResourceState::Download);

        // The test stands in for the network here: body first, then headers, then markCached, so
        // that the URL is announced only when its file is complete.
        writeTextMakingFolders(resource.path, "NEW");
        HttpResponseHeader headers;
        headers.add("Cache-Control", c.cacheControl);
        headers.add("ETag", "\"v\"");
        ASSERT_TRUE(locator->saveHeaders(resource.path, c.url, headers, 200));
        locator->markCached(c.url);
        // The second validator is the ETag, returned with its quotes as the server sent it.
        EXPECT_EQ(locator->validators(resource.path, c.url).second, "\"v\"");

        // Answered from the memo alone: neither the body nor the sidecar is looked at again.
        std::filesystem::remove(HttpCache::sidecarPath(resource.path));
        // An hour is far beyond max-age=60, and the sidecar is gone as well, so only the
        // remembered download can still give Cached.
        m_now = kLocatorNow + 3600;
        ResolvedResource later = resolve(*locator, c.url);
        EXPECT_EQ(later.state, ResourceState::Cached);
        EXPECT_EQ(later.path, resource.path);
        // Put back so that the second case starts from the same time as the first.
        m_now = kLocatorNow;
    }
    // A new run judges the stored entries by their headers again.
    auto next = makeLocator(0);
    // The body is still on disk, but the new locator has no record of the download and finds no
    // sidecar that would allow its reuse.
    EXPECT_EQ(resolve(*next, cases[1].url).state, ResourceState::Download);
}

// A page that asks for a new URL with every request (a counter in the query) must not grow the
// locator's tables without end; a URL it forgot is judged by its stored entry again.
TEST_F(ResourceLocatorTest, EverNewUrlsKeepTheTablesBounded)
{
    auto locator = makeLocator(0);
    // Ten more distinct URLs than the limit, so that both tables have to make room at least once
    // during the loop.
    const std::size_t rounds = ResourceLocator::kMaxRememberedUrls + 10;
    for (std::size_t i = 0; i < rounds; ++i) {
        std::string url = "http://host/game/api/poll?n=" + std::to_string(i);
        ResolvedResource resource = resolve(*locator, url);
        ASSERT_EQ(resource.state, ResourceState::Download) << url;
        locator->markCached(url);
        // Checked in every round, because a table that was cut back only now and then could pass a
        // single check at the end.
        ASSERT_LE(locator->memoSize(), ResourceLocator::kMaxRememberedUrls);
        ASSERT_LE(locator->downloadedSize(), ResourceLocator::kMaxRememberedUrls);
    }
    // Still right after its tables started over.
    EXPECT_EQ(resolve(*locator, "res/a.png").state, ResourceState::Preloaded);
    EXPECT_EQ(resolve(*locator, "res/cached.png").state, ResourceState::Cached);
    EXPECT_EQ(resolve(*locator, "res/stale.png").state, ResourceState::Download);
}

// A fresh answer found on disk is remembered with its expiry, unlike a download of this run, which
// stays valid. With max-age=60 an age of 60 still counts as fresh and 61 does not.
TEST_F(ResourceLocatorTest, FreshAnswerFoundOnDiskExpires)
{
    auto locator = makeLocator(0);
    EXPECT_EQ(resolve(*locator, "res/cached.png").state, ResourceState::Cached);
    m_now = kLocatorNow + 60;
    EXPECT_EQ(resolve(*locator, "res/cached.png").state, ResourceState::Cached);
    m_now = kLocatorNow + 61;
    EXPECT_EQ(resolve(*locator, "res/cached.png").state, ResourceState::Download);
}

// Remembered answers depend on the mounted packages, so a change of the mounts must drop them.
// What the locator downloaded itself is a separate record and has to survive.
TEST_F(ResourceLocatorTest, MountingOrUnmountingAPackageForgetsWhatItCouldChange)
{
    auto locator = makeLocator(0);
    const std::string downloaded = "http://host/game/res/got.png";
    ResolvedResource resource = resolve(*locator, downloaded);
    writeTextMakingFolders(resource.path, "GOT");
    locator->markCached(downloaded);
    // These three lookups fill the memo with a download, a bundle and a preload answer before the
    // mount; without them the later checks would not show that anything was forgotten.
    ASSERT_EQ(resolve(*locator, "res/late.png").state, ResourceState::Download);
    ASSERT_EQ(resolve(*locator, "res/bundled.png").state, ResourceState::Bundle);
    ASSERT_EQ(resolve(*locator, "res/a.png").state, ResourceState::Preloaded);

    // A package mounted after the first look answers the names it holds, before the bundle
    // and the cache.
    writeZip(m_root + "/late.zip", {"res/late.png", "res/bundled.png", "res/got.png", "res/a.png"});
    ASSERT_TRUE(FileUtils::mountPackage(m_root + "/late.zip"));
    EXPECT_EQ(resolve(*locator, "res/late.png").state, ResourceState::Package);
    EXPECT_EQ(resolve(*locator, "res/late.png").path, "res/late.png");
    EXPECT_EQ(resolve(*locator, "res/bundled.png").state, ResourceState::Package);
    EXPECT_EQ(resolve(*locator, "res/got.png").state, ResourceState::Package);
    EXPECT_EQ(resolve(*locator, "res/a.png").state, ResourceState::Preloaded) << "the preload directory comes first";

    // Unmounted, the names are answered as they were; the download of this run still counts.
    FileUtils::unmountAll();
    // unmountAll also removes the fixture's own package, which is why res/pkg.png becomes a
    // download too, while got.png is answered from the file fetched earlier.
    EXPECT_EQ(resolve(*locator, "res/late.png").state, ResourceState::Download);
    EXPECT_EQ(resolve(*locator, "res/pkg.png").state, ResourceState::Download);
    EXPECT_EQ(resolve(*locator, "res/bundled.png").state, ResourceState::Bundle);
    EXPECT_EQ(resolve(*locator, "res/got.png").state, ResourceState::Cached);
    // A failed mount changes nothing.
    EXPECT_FALSE(FileUtils::mountPackage(m_root + "/missing.zip"));
    EXPECT_EQ(resolve(*locator, "res/late.png").state, ResourceState::Download);
}

// A package may be mounted or unmounted on another thread while the main thread resolves: each
// answer is one of the two states, and once the other thread is done the next answer follows
// the last mount or unmount, never a memo of the state before it.
TEST_F(ResourceLocatorTest, LookupsWhileAnotherThreadMountsAndUnmounts)
{
    auto locator = makeLocator(0);
    writeZip(m_root + "/late.zip", {"res/late.png"});
    // Leaves no package mounted, so that late.png has just two possible answers: Package while the
    // archive is mounted and Download otherwise.
    FileUtils::unmountAll();
    std::atomic<bool> stop {false};
    std::atomic<int> changes {0};
    // The thread works on locals by reference, so it has to be joined before the test returns.
    // Each round ends with an unmount, which fixes the state after the join.
    std::thread mounter([&] {
        while (!stop) {
            EXPECT_TRUE(FileUtils::mountPackage(m_root + "/late.zip"));
            FileUtils::unmountAll();
            ++changes;
        }
    });
    int package = 0;
    int download = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Goes on until 50 rounds have passed and both answers were seen. The deadline of 30 seconds
    // keeps an unlucky schedule from running for ever; the counts below then report it.
    while ((changes < 50 || package == 0 || download == 0) && std::chrono::steady_clock::now() < deadline) {
        ResourceState state = resolve(*locator, "res/late.png").state;
        package += state == ResourceState::Package;
        download += state == ResourceState::Download;
        ASSERT_TRUE(state == ResourceState::Package || state == ResourceState::Download) << int(state);
    }
    // The flag is read between rounds, so after the join no package is mounted and the lookup
    // below must say Download. The mount after it must show at once.
    stop = true;
    mounter.join();
    EXPECT_GT(package, 0);
    EXPECT_GT(download, 0);
    EXPECT_EQ(resolve(*locator, "res/late.png").state, ResourceState::Download);
    ASSERT_TRUE(FileUtils::mountPackage(m_root + "/late.zip"));
    EXPECT_EQ(resolve(*locator, "res/late.png").state, ResourceState::Package);
}

TEST_F(ResourceLocatorTest, BaseUrlAndPreloadDirectorySettings)
{
    // Made directly and not through makeLocator, because the test begins without a game URL and
    // preload directory.
    ResourceLocator locator(0, [this] { return m_now; });
    ResolvedResource resource;
    // With no base a relative URL has nothing to be joined to: it becomes empty and cannot be
    // resolved, whereas an absolute one still can. A null result pointer is refused.
    EXPECT_EQ(locator.absoluteUrl("res/a.png"), "");
    EXPECT_FALSE(locator.resolveUrl("res/a.png", &resource));
    EXPECT_FALSE(locator.resolve("http://host/x", nullptr));
    // Without a game URL nothing in the cache counts as fresh.
    EXPECT_FALSE(locator.isFresh(cacheFile("res/cached.png"), "http://host/game/res/cached.png"));
    ASSERT_TRUE(locator.resolve("http://host/game/res/cached.png", &resource));
    EXPECT_EQ(resource.state, ResourceState::Download);

    // A relative directory is not taken over. An absolute one gets its closing slash if it lacks
    // one, since names are appended to it directly.
    locator.setPreloadDir("relative/dir");
    EXPECT_EQ(locator.preloadDir(), "");
    locator.setPreloadDir(nullptr);
    locator.setPreloadDir((m_root + "/preload").c_str());
    EXPECT_EQ(locator.preloadDir(), m_preload);

    // The base is the game URL with its host in lower case and its file name dropped; the query
    // stays. The null that follows does not erase it.
    locator.setGameUrl("http://Host/game/index.html?x=1");
    locator.setGameUrl(nullptr);
    EXPECT_EQ(locator.baseUrl(), "http://host/game/?x=1");
    EXPECT_EQ(locator.absoluteUrl("res/a.png"), "http://host/game/res/a.png");
    EXPECT_EQ(locator.absoluteUrl("/top.js"), "http://host/top.js");
    EXPECT_EQ(locator.absoluteUrl("https://cdn/x.js"), "https://cdn/x.js");
    EXPECT_EQ(locator.assetsRoot(), "game/");

    // Clearing reaches beyond the locator: the mounted packages go as well, so the name held by
    // the fixture's package is no longer found.
    locator.clear();
    EXPECT_EQ(locator.baseUrl(), "");
    EXPECT_EQ(locator.preloadDir(), "");
    EXPECT_FALSE(FileUtils::packageContains("res/pkg.png"));
}

// Both lookups take relative URLs and read the sidecar. The JSON keeps the stored names, values
// and order, and a URL without stored headers, package names included, gives an empty charset and
// an empty object.
TEST_F(ResourceLocatorTest, StoredHeadersOfAUrl)
{
    storeCacheEntry("page.html",
                    {"Content-Type: text/html; charset=gbk", "Cache-Control: max-age=60",
                     "Ostrel-Save-Time: " + std::to_string(kLocatorNow)});
    auto locator = makeLocator(0);
    EXPECT_EQ(locator->charsetOf("page.html"), "gbk");
    EXPECT_EQ(locator->headersJsonOf("page.html"),
              "{\"Content-Type\":\"text/html; charset=gbk\",\"Cache-Control\":\"max-age=60\",\"Ostrel-Save-Time\":\""
                  + std::to_string(kLocatorNow) + "\"}");
    EXPECT_EQ(locator->charsetOf("res/none.png"), "");
    EXPECT_EQ(locator->headersJsonOf("res/none.png"), "{}");
    EXPECT_EQ(locator->headersJsonOf("res/pkg.png"), "{}");
}

// The one place a reader's bytes come from: the answer held in memory while it is delivered, by
// its URL or the path it was handed over as, then the file the reader may read, a cache file
// pinned against the cache's trimming for as long as the reader holds it.
TEST_F(ResourceLocatorTest, AReaderGetsTheHeldAnswerOrAPinnedFile)
{
    auto locator = makeLocator(0);
    // The callback maps a path to the one the reader may open. This one allows everything
    // unchanged; the last check uses one that returns an empty string, which refuses the file.
    auto identity = [](const std::string& name) { return name; };
    const std::string cached = cacheFile("res/cached.png");
    const std::string notKept = cacheFile("res/unkept.png");
    // Shared ownership lets the comparison below test for the same buffer and not merely equal
    // bytes.
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t> {'M', 'E', 'M'});
    locator->holdAnswer("http://host/game/res/unkept.png", notKept, bytes, "utf-8");
    for (const std::string& name :
         {std::string("http://host/game/res/unkept.png"), std::string("res/unkept.png"), notKept}) {
        SCOPED_TRACE(name);
        ResourceBody body = locator->body(name, true, identity);
        ASSERT_TRUE(body.inMemory());
        EXPECT_EQ(body.bytes(), bytes);
        EXPECT_EQ(body.path(), notKept);
        EXPECT_EQ(body.charset(), "utf-8");
        EXPECT_FALSE(locator->cacheBudget()->pinned(notKept));
    }
    // After the release the name falls back to its file. That was not written, so the body is not
    // in memory and reading gives no value.
    locator->releaseAnswer();
    {
        // Gone with its delivery, but a reader that took it still has the bytes.
        ResourceBody body = locator->body(notKept, false, identity);
        EXPECT_FALSE(body.inMemory());
        EXPECT_FALSE(body.read(true).has_value());
    }

    {
        // The pin is tied to the body object: the file is pinned inside this block and must be
        // free again once the block has ended.
        ResourceBody body = locator->body(cached, false, identity);
        EXPECT_FALSE(body.inMemory());
        EXPECT_EQ(body.path(), cached);
        EXPECT_TRUE(locator->cacheBudget()->pinned(cached));
        std::optional<ByteBuffer> read = body.read(true);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(read->data()), read->size()), "CACHED");
    }
    EXPECT_FALSE(locator->cacheBudget()->pinned(cached));
    EXPECT_TRUE(locator->body(cached, false, [](const std::string&) { return std::string(); }).empty());
}

} // namespace
} // namespace ostrel
