// The player with the program's own start-up scripts on a page served over loopback HTTP: the
// systems the platform context makes (document parser, network, timers, storage, indexedDB) work
// together from the Entry download to the stop.

#include "tests/ios/PageFixture.h"

#include "runtime/web/storage/IndexedDB.h"
#include "runtime/web/storage/WebStorage.h"
#include "tests/support/RuntimeHarness.h"

#include <array>
#include <string_view>

using namespace ostrel;

namespace {

class PageLaunchIntegrationTest : public test::PageFixture { };

TEST_F(PageLaunchIntegrationTest, EntryPageRunsItsScriptsInOrderWithStorageAndTimers)
{
    serve("/lib.js", "window.order = ['lib:' + typeof ostrel_native.DomParser];", "application/javascript");
    serve("/index.html",
          "<html><head><script src=\"lib.js\"></script></head><body><div id=\"box\"></div><script>\n"
          "order.push('inline:' + location.href);\n"
          "localStorage.setItem('k', 'v');\n"
          "setTimeout(function () { order.push('timer'); }, 0);\n"
          "indexedDB.open('saves', 1);\n"
          "</script></body></html>",
          "text/html");
    auto player = startPlayer({{"Entry", m_server.url("/index.html")}});

    // "starting" is reported once the whole page has been parsed.
    ASSERT_TRUE(stepUntil([&] { return hostCalls("@onState", "starting") == 1; }));
    ASSERT_TRUE(stepUntil([&] { return page("order.join()").find("timer") != std::string::npos; }));
    EXPECT_EQ(page("order.join()"), "lib:object,inline:" + m_server.url("/index.html") + ",timer");
    EXPECT_EQ(page("localStorage.getItem('k')"), "v");
    // Parsed elements reach the page as node wrappers.
    EXPECT_EQ(page("typeof (document.getElementById('box') || {}).appendChild"), "function");
    EXPECT_EQ(page("typeof WebSocket + ',' + typeof sessionStorage.getItem"), "function,function");
    EXPECT_EQ(hostCalls("@onError"), 0);

    // The stop closes what the page left open and lets go of the storage.
    ASSERT_TRUE(stepUntil([] { return openDatabaseCount() > 0; }));
    player->destroy();
    EXPECT_EQ(openDatabaseCount(), 0u);
    char missing = 0;
    WebStorage::getItem("k", &missing);
    EXPECT_EQ(missing, 1);
}

TEST_F(PageLaunchIntegrationTest, AMissingEntryPageIsALaunchErrorAndNeverStarts)
{
    auto player = startPlayer({{"Entry", m_server.url("/absent.html")}});
    ASSERT_TRUE(stepUntil([&] { return hostCalls("@onError") == 1; }));
    EXPECT_EQ(hostCalls("@onError", "\"code\":\"404\""), 1);
    EXPECT_EQ(player->getContext()->state(), NativeContext::StateError);
    m_loop.step(5);
    EXPECT_EQ(hostCalls("@onState", "starting"), 0);
}

// The build joins VodAder.list in node, the script harness joins it in C++: both must give the
// page layer the player runs, with the storage layers defined before the entry module loads them.
TEST_F(PageLaunchIntegrationTest, TheProgramsPageLayerIsTheJoinedList)
{
    std::string text;
    std::array<std::string_view, BuiltinScriptBundle::Count> scripts;
    ASSERT_TRUE(BuiltinScriptBundle::inflate(text, scripts));
    std::string vodader(scripts[BuiltinScriptBundle::VodAder]);
    EXPECT_EQ(vodader, test::RuntimeHarness::pageLayerSource());

    std::size_t installer = vodader.find("define(\"installer\"");
    std::size_t entry = vodader.find("define(\"entry\"");
    ASSERT_NE(installer, std::string::npos);
    ASSERT_NE(entry, std::string::npos);
    for (const char* layer : {"define(\"storage\"", "define(\"indexedDB\"", "define(\"webSocket\""}) {
        std::size_t at = vodader.find(layer);
        ASSERT_NE(at, std::string::npos) << layer;
        EXPECT_LT(at, installer) << layer;
        EXPECT_LT(at, entry) << layer;
    }
}

} // namespace
