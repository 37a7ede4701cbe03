// How long an element lives: as in a browser, while script, a parent or the page holds it.
// A runtime started on the page layer, with a document whose parser stands where the native
// context's would; the collections are the test's, since only they can show what is let go.

#include "runtime/core/DomParserHost.h"
#include "runtime/script/BoundObject.h"
#include "runtime/script/DeferredReleaseList.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ScriptRegistry.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/web/dom/DomDocument.h"
#include "runtime/web/dom/DomParser.h"
#include "runtime/web/dom/Node.h"
#include "tests/support/RuntimeHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace ostrel;
using ostrel::test::RuntimeHarness;

namespace {

DomParser* s_lifetimeParser = nullptr;
RuntimeHarness* s_lifetimeHarness = nullptr;

void installLifetimeParser(JSContextRef ctx, JSObjectRef target)
{
    setPropertyByName(ctx, target, "DomParser", toScriptValue(ctx, s_lifetimeParser));
}

struct LifetimeHost final : DomParserHost {
    void loadScript(const char*, std::unique_ptr<ScriptLoadCallback>) override { }
    void runScriptFile(const char*) override { }
    void evaluate(const char* text, const char* url, std::int32_t) override { s_lifetimeHarness->run(text, url); }
    void onHtmlLoaded() override { s_lifetimeHarness->callHandler("onHtmlLoaded"); }
    void reserved() override { }
    void logError(const char*, const char*) override { }
};

class DomElementLifetimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_lifetimeParser = new DomParser(std::make_unique<LifetimeHost>());
        RuntimeHarness::Options options;
        options.registerScript = [](ScriptRegistry& registry, NativeContext&) {
            registerDomClasses(registry);
            registry.addClassInstaller("DomParser", installLifetimeParser);
        };
        harness = std::make_unique<RuntimeHarness>(options);
        s_lifetimeHarness = harness.get();
        harness->start("window.hits = [];");
        s_lifetimeParser->start();
        s_lifetimeParser->loadHtmlText("https://game.test/index.html",
                                       "<html><head></head><body><div id=\"page\"></div></body></html>");
    }

    void TearDown() override
    {
        s_lifetimeParser->destroy();
        s_lifetimeParser->release();
        s_lifetimeParser = nullptr;
        harness.reset();
        s_lifetimeHarness = nullptr;
        DomParser::setWrapperHooks(nullptr, nullptr);
    }

    std::size_t nodes() const { return s_lifetimeParser->document()->nodeCount(); }

    // What the frame loop does over many frames: the few frames' protection of new script
    // objects runs out, the collector runs, and its finalizers' work is finished. A tree cut
    // loose goes one level a round: its top first, then the children it kept.
    void collect()
    {
        for (int round = 0; round < 4; ++round) {
            releaseDeferredList();
            harness->engine().garbageCollect();
            drainFinalizedObjects();
        }
    }

    // The collector scans the stack for what may be pointers: a few of the dropped nodes may be
    // kept by stale words there, never hundreds.
    static constexpr std::size_t kStackSlack = 16;

    std::unique_ptr<RuntimeHarness> harness;
};

TEST_F(DomElementLifetimeTest, DroppedElementsGoAndHeldOnesKeepTheirChildrenAndAttributes)
{
    const std::size_t before = nodes();
    harness->run("window.kept = (function () {"
                 "  var box = document.createElement('div'); box.setAttribute('title', 'kept');"
                 "  for (var i = 0; i < 3; ++i) {"
                 "    var cell = document.createElement('span'); cell.setAttribute('id', 'cell' + i);"
                 "    cell.appendChild(document.createElement('b'));"
                 "    box.appendChild(cell);"
                 "  }"
                 "  return box; })();"
                 "(function () {"
                 "  for (var i = 0; i < 200; ++i) {"
                 "    var dropped = document.createElement('div'); dropped.setAttribute('title', 'dropped' + i);"
                 "    dropped.appendChild(document.createElement('p'));"
                 "  } })();");
    EXPECT_EQ(nodes(), before + 7 + 400);
    collect();
    // The 400 dropped nodes went; the held box kept its three children and theirs, though
    // script holds none of them.
    EXPECT_GE(nodes(), before + 7);
    EXPECT_LE(nodes(), before + 7 + kStackSlack);
    EXPECT_EQ(harness->json(
                  "[kept.getAttribute('title'), kept.childNodes.length,"
                  " kept.childNodes.map(function (c) { return c.getAttribute('id') + '/' + c.childNodes.length; })]"),
              R"(["kept",3,["cell0/1","cell1/1","cell2/1"]])");
    // Let go of at last, the box goes with its children.
    harness->run("kept = null;");
    collect();
    EXPECT_LE(nodes(), before + kStackSlack);
}

TEST_F(DomElementLifetimeTest, ElementsInThePageStayWithTheirListenersAndIdsFollowTheTree)
{
    harness->run("(function () {"
                 "  var panel = document.createElement('div'); panel.setAttribute('id', 'panel'); panel.mark = 'panel';"
                 "  var button = document.createElement('div'); button.setAttribute('id', 'button');"
                 "  button.addEventListener('click', function () { hits.push('clicked ' + this.getAttribute('id')); });"
                 "  panel.appendChild(button);"
                 "  for (var i = 0; i < 50; ++i) panel.appendChild(document.createElement('p'));"
                 "  document.getElementById('page').appendChild(panel);"
                 "  for (var k = 0; k < 50; ++k) {"
                 "    var gone = document.createElement('div'); gone.setAttribute('id', 'gone' + k);"
                 "    document.body.appendChild(gone); document.body.removeChild(gone);"
                 "  }"
                 "  window.back = document.createElement('div'); back.setAttribute('id', 'back');"
                 "  document.body.appendChild(back); document.body.removeChild(back);"
                 "})();");
    const std::size_t before = nodes();
    collect();
    // The 50 removed elements no one holds went; only the page reaches the panel and its
    // children, which stayed with what script put on them.
    EXPECT_LE(nodes(), before - 50 + kStackSlack);
    EXPECT_GE(nodes(), before - 50);
    harness->run("document.getElementById('button').dispatchEvent(new Event('click'));");
    EXPECT_EQ(harness->json("[hits, document.getElementById('panel').mark,"
                            " document.getElementById('button').parentNode === document.getElementById('panel'),"
                            " document.getElementById('panel').childNodes.length]"),
              R"([["clicked button"],"panel",true,51])");
    // A removed element is found by id no more; put back, it is found again.
    EXPECT_EQ(harness->json("[document.getElementById('gone7') === undefined,"
                            " document.getElementById('back') === undefined]"),
              "[true,true]");
    harness->run("document.body.appendChild(back);");
    collect();
    EXPECT_TRUE(harness->boolean("document.getElementById('back') === back"));
    // Taken out of the page and dropped, the panel goes with its 51 children.
    const std::size_t withPanel = nodes();
    harness->run(
        "(function () { var panel = document.getElementById('panel'); panel.parentNode.removeChild(panel); })();");
    collect();
    EXPECT_LE(nodes(), withPanel - 52 + kStackSlack);
    EXPECT_TRUE(harness->boolean("document.getElementById('button') === undefined"));
}

} // namespace
