/*
 * Runs whole players through launch, pause, reload and destroy, and judges them from outside by
 * script globals, options, log lines and files on disk. In the launch tests the start-up scripts,
 * and often the launch hooks too, append their names to the page's `order` array; reading it back
 * with evaluateText shows which steps ran and in what order. The scripts have run by the time
 * startPlayer returns, whereas a reload needs a further loop step. Player, options and hooks are
 * process-wide, so a test with several cases destroys its player after each one.
 */
#include "tests/ios/PlayerFixture.h"

#include "platform/app/Container.h"
#include "platform/ui/View.h"
#include "runtime/core/RuntimeOptions.h"
#include "runtime/core/SystemLog.h"
#include "runtime/web/loader/NetworkStateListener.h"
#include "tests/core/fixtures/ZipBuilder.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace ostrel;

namespace {

// The sink is a plain function that gets nothing but the line, so it finds the vector to fill
// through this pointer. Null while no LogCapture is alive.
std::vector<std::string>* s_playerLines = nullptr;

void capturePlayerLine(std::string_view line)
{
    if (s_playerLines)
        s_playerLines->emplace_back(line);
}

// The system log's lines for the life of the object.
struct LogCapture {
    LogCapture()
    {
        // Set before the sink goes in, so the first line logged has somewhere to go. The process
        // has one such pointer: a nested capture would take it over and leave it null at its end.
        s_playerLines = &lines;
        previous = setSystemLogSink(&capturePlayerLine);
    }
    ~LogCapture()
    {
        setSystemLogSink(previous);
        s_playerLines = nullptr;
    }
    int count(const std::string& part) const
    {
        int n = 0;
        for (const auto& line : lines)
            n += line.find(part) != std::string::npos;
        return n;
    }
    std::vector<std::string> lines;
    SystemLogSink previous = nullptr;
};

class PlayerTest : public test::PlayerFixture { };

// Each launch hook notes itself in the page's `order` when the engine exists, else in `early`;
// the page request also notes the URL and timeout it was given in `pages`.
void recordLaunchHooks(std::vector<std::string>& early, std::vector<std::string>& pages)
{
    auto note = [](const char* name) {
        return [name](iOSNativeContext& context) {
            test::evaluateText(&context, std::string("(this.order = this.order || []).push('") + name + "')");
        };
    };
    // The hooks keep references to both vectors and stay installed when this returns, so the
    // caller's vectors must outlive any start that uses them.
    auto& services = OstrelNativePlayer_ios::launchServices();
    services.loadGamePackage = [&early](const RuntimeOptions&) { early.push_back("package"); };
    services.selectLocalStorage = note("storage");
    // Wraps a copy of an ordinary recording hook, so the page request shows up in `order` like the
    // other steps.
    services.requestEntryPage = [&pages, entry = note("entry")](iOSNativeContext& context, const std::string& url,
                                                                std::uint32_t timeoutMs) {
        entry(context);
        pages.push_back(url + " " + std::to_string(timeoutMs));
    };
    services.startDocumentParser = note("parser");
    services.loadPlugin = note("plugin");
}

// The same scripts are launched in three run modes. Mode 0 skips DIRove.ro, mode 1 runs that one
// alone, and mode 2 runs all three.
TEST_F(PlayerTest, LaunchEvaluatesTheScriptsOfTheRunModeInOrder)
{
    struct Case {
        const char* mode;
        const char* order;
        bool packageLoaded;
        // What the page request was given: the URL the player chose and the timeout.
        std::vector<std::string> pages;
    };
    const std::string localPage = std::string(OstrelNativePlayer_ios::kLocalPageUrl) + " 2500";
    const Case cases[] = {
        {"0", "entry,OXMLParser.js,VodAder.js,parser", false, {"http://example.test/game/ 2500"}},
        {"1", "storage,DIRove.ro,plugin,launch", true, {}},
        {"2", "entry,OXMLParser.js,VodAder.js,DIRove.ro,plugin,parser", true, {localPage}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::vector<std::string> early;
        std::vector<std::string> pages;
        recordLaunchHooks(early, pages);
        // The launch function is defined in the DIRove.ro script, so "launch" in `order` proves
        // that script ran first. In mode 2 the function exists as well, yet the expected order has
        // no "launch": there it is not called.
        useRecordingScripts("ostrel_native.launch = function () { order.push('launch'); };");
        auto player = startPlayer(
            {{"runtime.mode", c.mode}, {"Entry", "http://example.test/game/"}, {"loadingTimeout", "2500"}});
        EXPECT_EQ(test::evaluateText(player->getContext(), "order.join()"), c.order);
        EXPECT_EQ(early.size(), c.packageLoaded ? 1u : 0u);
        EXPECT_EQ(pages, c.pages);
        // Run mode 2 serves the page of the mounted package from a fixed local address.
        EXPECT_EQ(getOptionString("Entry", ""),
                  std::string(c.mode) == "2" ? OstrelNativePlayer_ios::kLocalPageUrl : "http://example.test/game/");
        // destroy empties the options and gives up the singleton, so the next case gets a fresh
        // player without this one's mode and Entry.
        player->destroy();
    }
}

// Here "plugin" is pushed by plugin.js inside the archive, not by a hook, so finding it in `order`
// means the archive was opened and its script run.
TEST_F(PlayerTest, MiniGameModesMountTheEntryPackageAndRunThePluginOfTheirOwn)
{
    // The player's own launch steps, not recording ones: the package named by "Entry" is
    // mounted before the scripts run, and the plugin runs after the mini-game layer.
    std::string package = m_container.path() + "/game.zip";
    std::ofstream(package, std::ios::binary)
        << test::ZipBuilder().add("game.json", "{}").add("main.js", "var fromPackage = 1;").buildString();
    std::string plugin = m_container.path() + "/plugin.zip";
    std::ofstream(plugin, std::ios::binary)
        << test::ZipBuilder().add("plugin.js", "(this.order = this.order || []).push('plugin');").buildString();
    struct Case {
        const char* mode;
        const char* order;
    };
    const Case cases[] = {
        {"1", "DIRove.ro,plugin,launch"},
        {"2", "OXMLParser.js,VodAder.js,DIRove.ro,plugin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // No page download or parser: only the package and the plugin are under test.
        OstrelNativePlayer_ios::launchServices().requestEntryPage = nullptr;
        OstrelNativePlayer_ios::launchServices().startDocumentParser = nullptr;
        useRecordingScripts("ostrel_native.launch = function () { order.push('launch'); };");
        auto player = startPlayer({{"runtime.mode", c.mode}, {"Entry", package}, {"wx.pluginPath", plugin}});
        EXPECT_TRUE(FileUtils::packageContains("main.js"));
        EXPECT_EQ(test::evaluateText(player->getContext(), "order.join()"), c.order);
        player->destroy();
        OstrelNativePlayer_ios::launchServices() = OstrelNativePlayer_ios::defaultLaunchServices();
    }
}

TEST_F(PlayerTest, TheProgramsOwnBlockHoldsThreeScriptsAndOffersOnlyDOMParser)
{
    std::string text;
    std::array<std::string_view, BuiltinScriptBundle::Count> scripts;
    ASSERT_TRUE(BuiltinScriptBundle::inflate(text, scripts));
    EXPECT_EQ(text.size(), BuiltinScriptBundle::inflatedSize());
    for (auto script : scripts)
        EXPECT_FALSE(script.empty());

    // No test block is set in this test, and TearDown clears those of others, so this player
    // evaluates the program's own scripts.
    auto player = startPlayer();
    iOSNativeContext* context = player->getContext();
    EXPECT_EQ(test::evaluateText(context, "typeof DOMParser"), "function");
    EXPECT_EQ(
        test::evaluateText(
            context,
            "new DOMParser().parseFromString('<a k=\"v\"><b/></a>', 'text/xml').documentElement.getAttribute('k')"),
        "v");
    // xmldom's own names stay inside its scope.
    EXPECT_EQ(test::evaluateText(context, "typeof XMLSerializer + typeof DOMImplementation + typeof module"),
              "undefinedundefinedundefined");
}

TEST_F(PlayerTest, ABadBlockStopsTheStartWithAnErrorLine)
{
    // makeScriptBlock sets this to 6: three letters, each with its NUL. The cases below then claim
    // 11 bytes for the good block, more than it yields, and 5, fewer than it yields.
    std::size_t size = 0;
    std::vector<unsigned char> good = test::makeScriptBlock("a", "b", "c", &size);
    // As long as the good block but no zlib stream: the low half of the first byte must be 8, the
    // deflate method, and 0x5a has 10 there.
    std::vector<unsigned char> noise(good.size(), 0x5a);
    // The NULs are appended as characters; inside a literal they would end the text early. The
    // result is 4 bytes and twoSize matches it, so the number of scripts is the one thing wrong in
    // that case.
    std::string twoText = std::string("a") + '\0' + "b" + '\0';
    std::vector<unsigned char> twoScripts = test::compressText(twoText);
    std::size_t twoSize = twoText.size();

    struct Case {
        const char* name;
        const std::vector<unsigned char>* block;
        std::size_t inflatedSize;
    };
    const Case cases[] = {
        {"not zlib", &noise, size},
        {"shorter than recorded", &good, size + 5},
        {"longer than recorded", &good, size - 1},
        {"two scripts", &twoScripts, twoSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltinScriptBundle::setBlockForTesting(c.block->data(), c.block->size(), c.inflatedSize);
        std::vector<std::string> early;
        std::vector<std::string> pages;
        recordLaunchHooks(early, pages);
        LogCapture log;
        auto player = startPlayer({{"runtime.mode", "1"}});
        EXPECT_EQ(log.count(":ERROR:built-in scripts are damaged"), 1);
        // Storage came before the block; nothing after it ran.
        EXPECT_EQ(test::evaluateText(player->getContext(), "order.join()"), "storage");
        player->destroy();
    }
}

TEST_F(PlayerTest, PauseAndResumeNest)
{
    useRecordingScripts();
    auto player = startPlayer();
    iOSNativeContext* context = player->getContext();

    player->resume(); // before any pause: nothing
    EXPECT_TRUE(context->running());
    EXPECT_EQ(context->pauseCount(), 0);

    // Two pauses need two resumes: after the first resume the count is 1 and the runtime still
    // stands; the second brings it to 0 and it runs.
    player->pause();
    player->pause();
    player->resume();
    EXPECT_FALSE(context->running());
    player->resume();
    EXPECT_TRUE(context->running());
    player->resume(); // the count never goes below 0
    EXPECT_EQ(context->pauseCount(), 0);
    // Had the extra resume left the count at -1, this one pause would bring it to just 0 and the
    // runtime would go on running.
    player->pause();
    EXPECT_FALSE(context->running());
    player->resume();

    // A paused runtime runs no frame while the display link keeps firing.
    player->pause();
    std::uint32_t frames = context->frameCount();
    m_loop.step(3);
    EXPECT_EQ(context->frameCount(), frames);
    player->resume();
    m_loop.step(1);
    // One refresh gives one frame: the three refreshes that passed during the pause are not made
    // up for.
    EXPECT_EQ(context->frameCount(), frames + 1);
}

TEST_F(PlayerTest, WorkDirectoryFollowsCachePathAndRunMode)
{
    std::string library = platform::Container::libraryDirectory();
    std::string cache = m_container.path() + "/cache";
    struct Case {
        std::map<std::string, std::string> options;
        std::string workDirectory;
    };
    // With no run mode given, the work directory is "games/" under the Library or under cachePath;
    // in mode 1 it is cachePath itself. cachePath may come with or without a closing slash.
    const Case cases[] = {
        {{}, library + "/games/"},
        {{{"cachePath", cache}}, cache + "/games/"},
        {{{"cachePath", cache + "/"}, {"runtime.mode", "1"}}, cache + "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.workDirectory);
        useRecordingScripts();
        auto player = startPlayer(c.options);
        EXPECT_EQ(FileUtils::getWorkDirectory(), c.workDirectory);
        EXPECT_TRUE(std::filesystem::is_directory(c.workDirectory));
        player->destroy();
    }
}

TEST_F(PlayerTest, StartTakesThePackageKeyAndTheApplicationIdentity)
{
    useRecordingScripts();
    auto player = startPlayer({{"encKey", "k3y"}});
    // Bundle values are copied, missing ones as empty texts.
    for (const char* key : {"app.name", "app.id", "app.verName", "app.verCode"})
        EXPECT_TRUE(getOptionString(key).has_value()) << key;
    // The key reaches the file layer, which opens ciphered packages with it; it is not logged.
    EXPECT_EQ(getOptionString("encKey", ""), "k3y");
}

TEST_F(PlayerTest, CleanGameCacheRemovesOnlyTheRuntimesGamesDirectories)
{
    // With "cachePath": its games directory goes, the host's own files beside it stay.
    std::string cache = m_container.path() + "/hostcache";
    std::filesystem::create_directories(cache + "/games/a");
    std::filesystem::create_directories(cache + "/hostdir");
    std::ofstream(cache + "/games/a/f.txt") << "x";
    std::ofstream(cache + "/top.txt") << "y";
    std::ofstream(cache + "/hostdir/h.txt") << "h";
    std::string library = platform::Container::libraryDirectory();
    std::filesystem::create_directories(library + "/games/c");
    setOptionValue("cachePath", cache);
    // The call is static and needs no player; it reads the option set just above. The Library's
    // games directory goes in the same call, although cachePath points elsewhere.
    OstrelNativePlayer_ios::cleanGameCache();
    EXPECT_FALSE(std::filesystem::exists(cache + "/games"));
    EXPECT_TRUE(std::filesystem::exists(cache + "/top.txt"));
    EXPECT_TRUE(std::filesystem::exists(cache + "/hostdir/h.txt"));
    EXPECT_FALSE(std::filesystem::exists(library + "/games"));

    // A "games" that is a link is not a directory the runtime made: neither it nor what it
    // points at is touched.
    std::filesystem::create_directories(m_container.path() + "/elsewhere");
    std::ofstream(m_container.path() + "/elsewhere/e.txt") << "e";
    std::filesystem::create_directory_symlink(m_container.path() + "/elsewhere", cache + "/games");
    OstrelNativePlayer_ios::cleanGameCache();
    // is_symlink looks at the link itself, while exists would follow it and so report on the
    // target.
    EXPECT_TRUE(std::filesystem::is_symlink(cache + "/games"));
    EXPECT_TRUE(std::filesystem::exists(m_container.path() + "/elsewhere/e.txt"));

    // Without it: the Library's games directory, nothing else of the Library.
    clearOptions();
    std::filesystem::create_directories(library + "/games/b");
    std::ofstream(library + "/keep.txt") << "z";
    OstrelNativePlayer_ios::cleanGameCache();
    EXPECT_FALSE(std::filesystem::exists(library + "/games"));
    EXPECT_TRUE(std::filesystem::exists(library + "/keep.txt"));
    // A missing directory is no error.
    OstrelNativePlayer_ios::cleanGameCache();
}

TEST_F(PlayerTest, ReloadKeepsOptionsAndDestroyEmptiesThem)
{
    useRecordingScripts();
    auto player = startPlayer({{"custom", "1"}});
    iOSNativeContext* first = player->getContext();
    // The request just sets a flag, and the context is replaced at the next refresh, so a page
    // that asks is not torn down under its own call. `first` must not be used after that step.
    first->requestReload("http://example.test/other/");
    m_loop.step(1); // the ticker carries the reload out
    // The scripts push onto an `order` that is already there, so a global object carried over from
    // the old engine would show each name twice in the check below.
    ASSERT_NE(player->getContext(), nullptr);
    EXPECT_FALSE(player->getContext()->reloadRequested());
    EXPECT_TRUE(player->getContext()->running());
    // The reload keeps the options but writes the requested URL over "Entry".
    EXPECT_EQ(getOptionString("custom", ""), "1");
    EXPECT_EQ(getOptionString("Entry", ""), "http://example.test/other/");
    // The new engine ran the start-up scripts again.
    EXPECT_EQ(test::evaluateText(player->getContext(), "order.join()"), "OXMLParser.js,VodAder.js");

    player->destroy();
    EXPECT_FALSE(getOptionString("custom").has_value());
    EXPECT_EQ(player->getContext(), nullptr);
}

// The workers are still reading when a reload (and at last the destroy) takes the page away:
// the answers of the old page die with it, and each new page reads as the first did.
class PlayerReloadStressTest : public test::PlayerFixture { };

// Asks for 48 reads and takes the page away without waiting for them, twice by reload and once by
// destroy. In between, one page is left until its answers are in, which shows that the earlier
// rounds do not disturb it.
TEST_F(PlayerReloadStressTest, ReloadWhileResourceReadsAreInFlight)
{
    constexpr int kReads = 48;
    useRecordingScripts();
    auto player = startPlayer();
    const std::string file = FileUtils::getWorkDirectory() + "reads.bin";
    std::ofstream(file, std::ios::binary) << std::string(64 << 10, 'r');
    // Running this again sets both counters back to 0. A right answer adds 1 through the
    // comparison with 65536, the file's 64 << 10 bytes; a wrong length adds nothing, so the sum
    // falls short of 48. The closing 'asked' is the completion value: evaluateText gives "" after
    // an exception, so a script that broke off is noticed.
    const std::string readAll = "var answers = 0, failures = 0;"
                                "for (var i = 0; i < "
        + std::to_string(kReads)
        + "; i++)"
          "  ostrel_native.readResource('"
        + file
        + "', { onSuccess: function (v) { answers += v.byteLength === 65536; },"
          "       onError: function () { failures++; } }, 1, true);"
          "'asked'";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        iOSNativeContext* context = player->getContext();
        ASSERT_NE(context, nullptr);
        ASSERT_EQ(test::evaluateText(context, readAll), "asked");
        context->requestReload("http://example.test/reload/");
        m_loop.step(1);
        ASSERT_NE(player->getContext(), nullptr);
        EXPECT_TRUE(player->getContext()->running());
    }
    iOSNativeContext* last = player->getContext();
    ASSERT_EQ(test::evaluateText(last, readAll), "asked");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits for the sum, so failed reads end the wait as well; the check after the loop tells them
    // apart. The deadline ends the wait if some answer does not come.
    while (test::evaluateText(last, "answers + failures") != std::to_string(kReads)
           && std::chrono::steady_clock::now() < deadline) {
        m_loop.step(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(test::evaluateText(last, "answers + ':' + failures"), std::to_string(kReads) + ":0");

    // And once more with the reads cut short by the destroy itself.
    ASSERT_EQ(test::evaluateText(last, readAll), "asked");
    player->destroy();
    EXPECT_EQ(player->getContext(), nullptr);
}

TEST_F(PlayerTest, DestroyOfAnUnstartedPlayerResetsBridgeListenerAndSingleton)
{
    std::shared_ptr<OstrelNativePlayer_ios> player = OstrelNativePlayer_ios::getInstance();
    EXPECT_EQ(OstrelNativePlayer_ios::getInstance(), player);
    player->setRuntimeInterface("hostFn", [](const std::string&) {});
    ASSERT_TRUE(ExternalInterface::isRegistered("hostFn"));
    EXPECT_EQ(player->getNetworkStatus(), "ReachableViaWiFi");

    player->destroy();
    EXPECT_FALSE(ExternalInterface::isRegistered("hostFn"));
    EXPECT_EQ(player->networkStateListener(), nullptr);
    EXPECT_EQ(player->getNetworkStatus(), "");
    // Calls on the destroyed player do nothing.
    player->pause();
    player->resume();
    player->update(1.0);
    player->onDidEnterBackground();
    // `player` still holds the old object, so the new one cannot have the same address and the
    // comparison below means something.
    std::shared_ptr<OstrelNativePlayer_ios> next = OstrelNativePlayer_ios::getInstance();
    EXPECT_NE(next, player);
    // Handed to the fixture, whose TearDown destroys the player that m_player points to;
    // startPlayer, which sets it otherwise, is not used here.
    m_player = next;
}

TEST_F(PlayerTest, VersionTexts)
{
    EXPECT_EQ(OstrelNativePlayer_ios::getRuntimeVersion(1), "24082931");
    EXPECT_EQ(OstrelNativePlayer_ios::getRuntimeVersion(0), "1.1.2");
    EXPECT_EQ(OstrelNativePlayer_ios::getRuntimeVersion(2), "1.1.2");
}

TEST_F(PlayerTest, ConsoleLogsGoToTheHostsConsoleViewOnly)
{
    auto player = OstrelNativePlayer_ios::getInstance();
    m_player = player;
    std::vector<platform::UserInfo> posted;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        "OstrelJSConsoleEvent", nullptr,
        [&posted](const platform::Notification& note) { posted.push_back(note.userInfo); });
    // No console view is set yet, so this line must not be posted; the check for one notification
    // at the end covers it.
    player->addJSConsoleLog("dropped");
    auto console = std::make_shared<platform::View>(platform::Rect(0, 0, 10, 10));
    player->setJSConsoleView(console);
    player->addJSConsoleLog("shown");
    // The centre is process-wide and the callback refers to the local `posted`, so the observer
    // has to go before the test returns.
    platform::NotificationCenter::defaultCenter().removeObserver(token);
    player->setJSConsoleView(nullptr);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], (platform::UserInfo {{"op", "addLog"}, {"value", "shown"}}));
}

} // namespace
