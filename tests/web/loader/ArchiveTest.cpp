/*
 * Checks how archives get into the runtime: the startup package with its game.json, the plugin
 * archive, archives a page loads over HTTP and those a script names by path. Most tests set
 * options, let RuntimeOptions::read() collect them, call the loader and then look at what is
 * mounted, logged or changed in the options. The mounted packages, the options and the
 * application's orientation are shared by the whole process, so tests that load twice unmount in
 * between.
 */
#include "runtime/web/loader/Archives.h"

#include "platform/app/Application.h"
#include "runtime/core/FileUtils.h"
#include "runtime/core/Options.h"
#include "runtime/core/RuntimeOptions.h"
#include "tests/core/fixtures/ZipBuilder.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/web/loader/ScriptRequestTestFixture.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

class ArchiveTest : public ScriptRequestFixture {
protected:
    void TearDown() override
    {
        ScriptRequestFixture::TearDown();
        // The orientation belongs to the shared application object, so a landscape game would
        // otherwise carry over into the next test.
        platform::Application::shared().resetForTesting();
    }

    // Writes a minimal game archive with the given game.json and returns its path, ready to be
    // used as the "Entry" option.
    std::string package(const std::string& name, const std::string& gameJson)
    {
        return writeWork(name,
                         ZipBuilder().add("game.json", gameJson).add("main.js", "var fromPackage = 1;").buildString());
    }

    platform::Application::Orientation orientation() { return platform::Application::shared().statusBarOrientation(); }
};

// The scan goes on behind the inserted value. If it went back to the start, replacing "{{X}}" by
// itself would never end; with an empty value, two adjacent marks must still both go.
TEST_F(ArchiveTest, ReplaceAllScansOnAfterEachValue)
{
    struct Case {
        const char* text;
        const char* value;
        const char* result;
    } cases[] = {
        {"a{{X}}b{{X}}", "1", "a1b1"},
        {"{{X}}", "{{X}}", "{{X}}"},
        {"none", "1", "none"},
        {"{{X}}{{X}}", "", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        replaceAll(text, "{{X}}", c.value);
        EXPECT_EQ(text, c.result) << c.text;
    }
}

TEST_F(ArchiveTest, StartupPackageAppliesGameJson)
{
    setOptionValue("Entry",
                   package("game.zip", R"({"deviceOrientation":"landscape","subpackagesurl":"https://cdn.test/sub"})"));
    // Each mark stands twice, so replacing only the first of each would show. The first comes from
    // subpackagesurl in game.json, the second from the option wx.gameId.
    setOptionValue("wx.packHost", "{{JSON_SUBPACK_URL}}/{{GAME_ID}}/{{JSON_SUBPACK_URL}}/{{GAME_ID}}/");
    setOptionValue("wx.gameId", "g42");
    OstrelNative::loadStartupPackage(RuntimeOptions::read());
    EXPECT_TRUE(FileUtils::packageContains("main.js"));
    EXPECT_EQ(orientation(), platform::Application::Orientation::LandscapeRight);
    EXPECT_EQ(getOptionString("wx.packHost").value_or(""), "https://cdn.test/sub/g42/https://cdn.test/sub/g42/");
}

TEST_F(ArchiveTest, StartupPackageKeepsWhatGameJsonDoesNotSay)
{
    // Neither member is usable: the orientation is a value that is not taken over, and the URL is
    // a number instead of a string.
    setOptionValue("Entry", package("game.zip", R"({"deviceOrientation":"landscapeLeft","subpackagesurl":5})"));
    setOptionValue("defaultOrientation", "1");
    setOptionValue("wx.packHost", "{{JSON_SUBPACK_URL}}/{{GAME_ID}}");
    OstrelNative::loadStartupPackage(RuntimeOptions::read());
    EXPECT_EQ(orientation(), platform::Application::Orientation::Portrait);
    // Without a URL from game.json the option keeps its marks as they were, including the one for
    // the game id.
    EXPECT_EQ(getOptionString("wx.packHost").value_or(""), "{{JSON_SUBPACK_URL}}/{{GAME_ID}}");

    // The first package has to go before the second is loaded, or its files would still be found
    // among the mounted ones.
    FileUtils::unmountAll();
    setOptionValue("Entry", package("broken.zip", "{not json"));
    setOptionValue("defaultOrientation", "0");
    OstrelNative::loadStartupPackage(RuntimeOptions::read());
    EXPECT_EQ(orientation(), platform::Application::Orientation::Portrait);
}

TEST_F(ArchiveTest, MissingEntryPackageIsReported)
{
    startRuntime();
    setOptionValue("Entry", m_work + "absent.zip");
    OstrelNative::loadStartupPackage(RuntimeOptions::read());
    EXPECT_EQ(m_harness->countLogLines("load package(" + m_work + "absent.zip) failed"), 1u);
}

TEST_F(ArchiveTest, PluginRunsFromAPrivateArchive)
{
    startRuntime();
    setOptionValue(
        "wx.pluginPath",
        writeWork("plugin.zip",
                  ZipBuilder().add("plugin.js", "var pluginRan = 'yes';").add("extra.txt", "x").buildString()));
    OstrelNative::loadPlugin(&m_harness->engine(), RuntimeOptions::read().pluginPath);
    EXPECT_EQ(text("pluginRan"), "yes");
    // The plugin's script ran, but its archive was not added to the game's packages, so its other
    // files cannot be found under the game's names.
    EXPECT_FALSE(FileUtils::packageContains("extra.txt"));
    EXPECT_EQ(m_harness->countLogLines("load plugin cost "), 1u);

    // An archive that opens but has no plugin.js counts as a failed load.
    setOptionValue("wx.pluginPath", writeWork("empty.zip", ZipBuilder().add("other.js", "1").buildString()));
    OstrelNative::loadPlugin(&m_harness->engine(), RuntimeOptions::read().pluginPath);
    EXPECT_EQ(m_harness->countLogLines("load plugin(" + m_work + "empty.zip) failed"), 1u);

    // An empty path means that there is no plugin: nothing is loaded and nothing logged, which can
    // only be seen with the earlier lines cleared.
    m_harness->clearLog();
    setOptionValue("wx.pluginPath", "");
    OstrelNative::loadPlugin(&m_harness->engine(), RuntimeOptions::read().pluginPath);
    EXPECT_TRUE(m_harness->logLines().empty());
}

TEST_F(ArchiveTest, PageArchiveLoaderMountsOnlyOnStatus200)
{
    std::string zip = ZipBuilder().add("good/inside.txt", "good").buildString();
    std::string other = ZipBuilder().add("bad/inside.txt", "bad").buildString();
    m_server.server().Get("/game/good.zip", [zip](const httplib::Request&, httplib::Response& response) {
        response.set_content(zip, "application/zip");
    });
    m_server.server().Get("/game/bad.zip", [other](const httplib::Request&, httplib::Response& response) {
        // The body is a valid archive, so the status alone must keep it from being mounted.
        response.status = 404;
        response.set_content(other, "application/zip");
    });
    startRuntime();
    run("var outcome = {};"
        "nativeLoadArchive('good.zip', { success: function () { outcome.good = 'success'; },"
        "                                error: function () { outcome.good = 'error'; } });"
        "nativeLoadArchive('bad.zip', { success: function () { outcome.bad = 'success'; },"
        "                               error: function () { outcome.bad = 'error'; } });");
    // Both loads run at the same time and may finish in either order, so the wait is for both
    // outcomes.
    ASSERT_TRUE(waitFor("outcome.good && outcome.bad"));
    EXPECT_EQ(text("outcome.good + ',' + outcome.bad"), "success,error");
    EXPECT_TRUE(FileUtils::packageContains("good/inside.txt"));
    EXPECT_FALSE(FileUtils::packageContains("bad/inside.txt"));
}

// A package the disk refuses to keep (here a file-size limit) is mounted from the answer it
// came with.
TEST_F(ArchiveTest, PageArchiveTheDiskRefusesIsMountedFromItsAnswer)
{
    std::string filler;
    // The product stays below 1.6 billion and so fits an int. The letters repeat every 26 places
    // (a, p, e, t and so on), which a compressing archive would shrink a great deal.
    for (int i = 0; i < 200000; ++i)
        filler += static_cast<char>('a' + (i * 7919) % 26);
    std::string zip = ZipBuilder().add("kept/inside.txt", "kept").add("kept/filler.txt", filler).buildString();
    // The archive has to be larger than the limit of 64 KiB, or it would be stored normally and
    // the test would show nothing.
    ASSERT_GT(zip.size(), 64u << 10);
    m_server.server().Get("/game/kept.zip", [zip](const httplib::Request&, httplib::Response& response) {
        response.set_content(zip, "application/zip");
    });
    startRuntime();
    {
        // The limit is set after the runtime has started and covers only the download and the
        // mount.
        FileSizeLimit full(64u << 10);
        run("var outcome;"
            "nativeLoadArchive('kept.zip', { success: function () { outcome = 'success'; },"
            "                                error: function () { outcome = 'error'; } });");
        ASSERT_TRUE(waitFor("outcome"));
    }
    EXPECT_EQ(text("outcome"), "success");
    EXPECT_TRUE(FileUtils::packageContains("kept/inside.txt"));
}

TEST_F(ArchiveTest, LoadArchiveFromScriptStaysInsideTheGame)
{
    startRuntime();
    std::string inside = writeWork("pack.zip", ZipBuilder().add("p/a.txt", "a").buildString());
    std::string outside = m_container.path() + "/outside.zip";
    // The copy has the same bytes as the accepted archive, so only its place can be the reason for
    // refusing it.
    std::filesystem::copy_file(inside, outside);
    EXPECT_TRUE(m_harness->boolean("ostrel_native.loadArchive('" + inside + "')"));
    EXPECT_FALSE(m_harness->boolean("ostrel_native.loadArchive('" + outside + "')"));
    // This path begins with the game's folder but leaves it through "..", so comparing the
    // beginning of the text would not be enough.
    EXPECT_FALSE(m_harness->boolean("ostrel_native.loadArchive('" + m_work + "../outside.zip')"));
    // A file in the right place still fails when it is not an archive.
    EXPECT_FALSE(m_harness->boolean("ostrel_native.loadArchive('" + writeWork("not.zip", "plain") + "')"));
    EXPECT_TRUE(FileUtils::packageContains("p/a.txt"));
}

TEST_F(ArchiveTest, OnlyHttpAndHttpsArchiveSourcesAreFetched)
{
    struct Case {
        const char* source;
        bool allowed;
    } cases[] = {
        {"file:///etc/passwd", false},  {"FILE:///etc/passwd", false},     {"ftp://cdn.test/sub/", false},
        {"javascript:alert(1)", false}, {"http://cdn.test/sub/", true},    {"HTTPS://cdn.test/sub/", true},
        {"packs/game.zip", true},       {"/abs/dir:with/colon.zip", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(archiveSourceAllowed(c.source), c.allowed) << c.source;

    startRuntime();
    // The counts below, up to the one for "ftp", add up from here, since the log is not cleared
    // again.
    m_harness->clearLog();
    EXPECT_FALSE(m_harness->boolean("ostrel_native.loadArchive('file:///etc/passwd')"));
    EXPECT_EQ(m_harness->countLogLines("scheme \"file\""), 1u);

    setOptionValue("wx.pluginPath", "ftp://cdn.test/plugin.zip");
    OstrelNative::loadPlugin(&m_harness->engine(), RuntimeOptions::read().pluginPath);
    EXPECT_EQ(m_harness->countLogLines("load plugin package(ftp://cdn.test/plugin.zip) failed"), 1u);

    setOptionValue("Entry", "file:///etc/passwd");
    OstrelNative::loadStartupPackage(RuntimeOptions::read());
    EXPECT_EQ(m_harness->countLogLines("load package(file:///etc/passwd) failed"), 1u);

    // The subpackage host: http stays, any other scheme is dropped before a subpackage is asked of it.
    std::string entry = package("game.zip", R"({"subpackagesurl":"ftp://cdn.test/sub"})");
    setOptionValue("Entry", entry);
    setOptionValue("wx.packHost", "{{JSON_SUBPACK_URL}}/");
    OstrelNative::loadStartupPackage(RuntimeOptions::read());
    // The fallback "absent" tells an option that was emptied from one that was removed: it must
    // still exist, with no value.
    EXPECT_EQ(getOptionString("wx.packHost").value_or("absent"), "");
    // One line is from the plugin path above and one from the subpackage host.
    EXPECT_EQ(m_harness->countLogLines("scheme \"ftp\""), 2u);

    // Unmounted so that the game.json of the first package cannot answer for the second.
    FileUtils::unmountAll();
    setOptionValue("Entry", package("web.zip", R"({"subpackagesurl":"http://cdn.test/sub"})"));
    setOptionValue("wx.packHost", "{{JSON_SUBPACK_URL}}/");
    OstrelNative::loadStartupPackage(RuntimeOptions::read());
    EXPECT_EQ(getOptionString("wx.packHost").value_or(""), "http://cdn.test/sub/");
}

TEST_F(ArchiveTest, GameBaseUrlReachesTheLocator)
{
    startRuntime();
    setGameBaseUrl(m_network->resourceLocator(), 0, "http://other.test/dir/page.html", RuntimeOptions::read());
    // The base is the page's folder: "page.html" is cut off and the slash before it stays, so
    // relative names can be appended directly.
    EXPECT_EQ(m_network->resourceLocator()->baseUrl(), "http://other.test/dir/");
}

} // namespace
