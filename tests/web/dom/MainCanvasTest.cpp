// The canvas element layer of the start-up scripts over the real canvas class:
// the first canvas put into the document becomes the screen canvas, its style
// drives the native display, and a canvas with touch listeners receives the
// native touch batches.

#include "runtime/core/DisplayMetrics.h"
#include "runtime/core/DomParserHost.h"
#include "runtime/core/NativeContext.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ScriptRegistry.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/web/NativeApi.h"
#include "runtime/web/WebLibrary.h"
#include "runtime/web/dom/DomParser.h"
#include "runtime/web/dom/HTMLCanvasElement.h"
#include "runtime/web/dom/Node.h"
#include "tests/support/RuntimeHarness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace ostrel;
using ostrel::test::RuntimeHarness;

namespace {

// An installer receives nothing but a context and a target object, so installCanvasParser finds
// the parser through this file-wide pointer. SetUp fills it before the page is loaded, and
// TearDown gives back the reference that came with new and clears it, so no test sees the parser
// of the test before.
DomParser* s_canvasParser = nullptr;

void installCanvasParser(JSContextRef ctx, JSObjectRef target)
{
    setPropertyByName(ctx, target, "DomParser", toScriptValue(ctx, s_canvasParser));
}

// With every callback empty, a page can be parsed without running or reporting anything. The
// callback handed to loadScript is owned by the parameter and is destroyed without being called,
// so a page used here must not depend on an external script having loaded.
struct QuietParserHost final : DomParserHost {
    void loadScript(const char*, std::unique_ptr<ScriptLoadCallback>) override { }
    void runScriptFile(const char*) override { }
    void evaluate(const char*, const char*, std::int32_t) override { }
    void onHtmlLoaded() override { }
    void reserved() override { }
    void logError(const char*, const char*) override { }
};

class MainCanvasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DisplayMetrics::reset();
        RuntimeHarness::Options options;
        // The order inside matters: the parser is given a pointer to the web library, so the
        // library is made first, and the installer reads s_canvasParser, so the parser exists
        // before the installer is added. The lambda must have run by the time h->start() returns,
        // because the parser is used right after it.
        options.registerScript = [this](ScriptRegistry& registry, NativeContext& context) {
            m_web = std::make_unique<WebLibrary>(context);
            m_web->registerScript(registry);
            s_canvasParser = new DomParser(std::make_unique<QuietParserHost>(), m_web.get());
            registry.addClassInstaller("DomParser", installCanvasParser);
        };
        h = std::make_unique<RuntimeHarness>(options);
        h->start();
        s_canvasParser->start();
        // The body is empty, so the first canvas a test appends is also the first one in the
        // document.
        s_canvasParser->loadHtmlText("https://game.test/index.html", "<html><head></head><body></body></html>");
        // Every style call the screen canvas makes, in order, still reaching the native side.
        h->run("window.calls = [];"
               "['setCanvasStyleWidth', 'setCanvasStyleHeight', 'setCanvasStyleLeft', 'setCanvasStyleTop',"
               " 'setCanvasStyleTransform'].forEach(function (name) {"
               "  var original = ostrel_native[name];"
               "  ostrel_native[name] = function () {"
               "    calls.push(name.substring(14) + '(' + Array.prototype.join.call(arguments, ',') + ')');"
               "    return original.apply(ostrel_native, arguments); }; });");
    }

    // The parser is ended and released while the harness and the web library it points to still
    // exist, and the harness goes before the library that its start-up registered. The wrapper
    // hooks and the display metrics are static, so they are cleared here or they would carry over
    // into the next test.
    void TearDown() override
    {
        s_canvasParser->destroy();
        s_canvasParser->release();
        s_canvasParser = nullptr;
        h.reset();
        m_web.reset();
        DomParser::setWrapperHooks(nullptr, nullptr);
        DisplayMetrics::reset();
    }

    // The text is looked up as one property name of the global object and is not evaluated:
    // "first" finds a global variable, while "a.b" would look for a property of that very name.
    // The result is null for a value that is not a canvas. The returned pointer owns nothing, so
    // it is good only while script keeps the canvas.
    HTMLCanvasElement* canvasOf(const char* expression)
    {
        JSContextRef ctx = h->globalContext();
        JSValueRef value = getPropertyByName(ctx, JSContextGetGlobalObject(ctx), expression);
        // The script global keeps the canvas; the reference taken here goes at once.
        return dynamic_cast<HTMLCanvasElement*>(toNativeObject(ctx, value).get());
    }

    // Reading also empties the record, so each check sees just the calls made since the one
    // before.
    std::string takeCalls() { return h->string("var s = calls.join(' '); calls = []; s"); }

    // The number of touches is taken from ids alone, so xs and ys need at least as many entries.
    // Type 0 reaches listeners as touchstart and type 1 as touchend.
    void touch(int type, std::vector<std::int64_t> ids, std::vector<float> xs, std::vector<float> ys)
    {
        h->context().dispatchTouch(type, static_cast<int>(ids.size()), ids.data(), xs.data(), ys.data());
    }

    // Members are destroyed in reverse order, so declaring the library before the harness keeps
    // the order of TearDown even when TearDown does not get to reset them.
    std::unique_ptr<WebLibrary> m_web;
    std::unique_ptr<RuntimeHarness> h;
};

TEST_F(MainCanvasTest, OnlyTheFirstCanvasAddedBecomesTheScreenCanvas)
{
    h->run("var first = document.createElement('canvas'); var second = document.createElement('canvas');"
           "document.body.appendChild(first); document.body.appendChild(second);");
    HTMLCanvasElement* first = canvasOf("first");
    HTMLCanvasElement* second = canvasOf("second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(h->context().mainCanvas(), static_cast<ICanvasElement*>(first));
    EXPECT_TRUE(first->isMain());
    EXPECT_FALSE(second->isMain());
    // The onWidthChanged hook and parentElement serve as the sign that the script layer took a
    // canvas for the screen. Both canvases were appended to the body, yet the second has neither.
    EXPECT_TRUE(h->boolean("typeof first.onWidthChanged === 'function' && first.parentElement === document.body"
                           " && typeof second.onWidthChanged === 'undefined' && second.parentElement === undefined"));
    // The body took the window's size from its bounding rectangle.
    EXPECT_EQ(h->json("[document.body.clientWidth, document.body.clientHeight]"),
              "[" + std::to_string(DisplayMetrics::getWindowInnerWidth()) + ","
                  + std::to_string(DisplayMetrics::getWindowInnerHeight()) + "]");

    // Style changes of the second canvas reach nothing native.
    h->run("second.style.width = '10px'; second.style.transform = 'rotate(90deg)';");
    // Nothing emptied the record earlier in this test, so the empty text also shows that adding
    // the two canvases made no style call.
    EXPECT_EQ(takeCalls(), "");
    // Adding the screen canvas again, or a canvas made later, changes nothing.
    h->run("var third = document.createElement('canvas'); document.body.appendChild(third);"
           "document.body.appendChild(first);");
    EXPECT_EQ(h->context().mainCanvas(), static_cast<ICanvasElement*>(first));
    EXPECT_TRUE(h->boolean("typeof third.onWidthChanged === 'undefined'"));
}

TEST_F(MainCanvasTest, CanvasInitReplacesTheEngineStatisticsPanelOnce)
{
    h->run("var logged = [];"
           "ostrel_native.sendFpsLog = function (text, type) { logged.push(type + ' ' + text); };"
           "document.createElement('canvas');"
           "function DisplayObject() { this.made = 'base'; }"
           "DisplayObject.prototype.own = function () { return 'inherited'; };"
           "function EnginePanel() { }"
           "window.ostrel = { DisplayObject: DisplayObject, FPSDisplay: EnginePanel };");
    // The engine came after the first canvas: the next one makes the replacement.
    EXPECT_TRUE(h->boolean("ostrel.FPSDisplay === EnginePanel"));
    h->run("document.createElement('canvas'); var Panel = ostrel.FPSDisplay; var panel = new Panel();"
           "panel.updateInfo('info'); panel.updateWarn('warn'); panel.updateError('error');");
    // The value "base" in made shows that the base constructor ran for the panel, and own() shows
    // that the prototype chain reaches DisplayObject. The update calls arrive with types 0, 1 and
    // 2.
    EXPECT_EQ(h->json("[Panel !== EnginePanel, panel instanceof DisplayObject, panel.made, panel.fpsValue, panel.own(),"
                      " logged]"),
              R"([true,true,"base",0,"inherited",["0 info","1 warn","2 error"]])");
    // String() is applied before join() because join() writes undefined and null alike as empty
    // text, which would hide the difference between the eleven undefined results and the two null
    // ones.
    EXPECT_EQ(h->json("['addFps', 'addLog', 'update', '$doAddChild', '$setParent', '$setFlags', '$propagateFlagsDown',"
                      " '$onAddToStage', '$onRemoveFromStage', '$getRenderNode', 'dispatchEventWith', '$getFilters',"
                      " '$hitTest', '$hasFlags'].map(function (name) { return String(panel[name](1, 2)); }).join()"),
              R"("undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined,)"
              R"(undefined,undefined,null,null,false")");
    // Once per page: a panel the game puts back stays.
    h->run("ostrel.FPSDisplay = EnginePanel; document.body.appendChild(document.createElement('canvas'));");
    // Creating and appending a further canvas both leave the panel alone. The count of three also
    // shows that the methods called above, addLog among them, sent nothing to the log.
    EXPECT_TRUE(h->boolean("ostrel.FPSDisplay === EnginePanel && logged.length === 3"));
}

TEST_F(MainCanvasTest, AMainCanvasMadeByScriptKeepsDocumentCanvasesOffScreen)
{
    // The argument true claims the main place at creation, without the canvas being put into the
    // document, so the canvas appended afterwards finds the place taken.
    h->run("var made = ostrel_native.createCanvas(true); var later = document.createElement('canvas');"
           "document.body.appendChild(later);");
    EXPECT_EQ(h->context().mainCanvas(), static_cast<ICanvasElement*>(canvasOf("made")));
    EXPECT_TRUE(h->boolean("typeof later.onWidthChanged === 'undefined'"));
}

TEST_F(MainCanvasTest, StyleOfTheScreenCanvasDrivesTheNativeDisplay)
{
    // The values differ in form on purpose: '320px' and the later '320' both come to 320, so the
    // second assignment records no call, and '7.9' loses its fraction.
    h->run("var c = document.createElement('canvas'); document.body.appendChild(c);"
           "c.style.width = '320px'; c.style.height = '-480'; c.style.left = '12'; c.style.top = '7.9';"
           "c.style.width = '320';");
    // Each hook once, with the whole number; an unchanged value calls nothing.
    EXPECT_EQ(takeCalls(), "Width(320) Height(-480) Left(12) Top(7)");
    EXPECT_EQ(DisplayMetrics::getStyleWidth(), 320);
    // The rectangle and the style read the native metrics, not the style's own fields.
    EXPECT_EQ(h->json("c.getBoundingClientRect()"),
              R"({"x":12,"left":12,"y":7,"top":7,"width":320,"height":480,"bottom":0,"right":0})");
    // The metric is changed behind the style's back. Script last assigned '320', so reading "100"
    // proves that the getter asks the native side.
    DisplayMetrics::setStyleWidth(100);
    EXPECT_EQ(h->string("c.style.width"), "100");
    EXPECT_EQ(h->number("c.getBoundingClientRect().width"), 100);
    // Script assigned '-480' and the native call received -480, but the height reads back without
    // its sign, as it does in the rectangle.
    EXPECT_EQ(h->string("c.style.height"), "480");
    // Any canvas reads the screen canvas's metrics.
    EXPECT_EQ(h->number("document.createElement('canvas').getBoundingClientRect().left"), 12);
}

TEST_F(MainCanvasTest, TransformTextTable)
{
    h->run("var c = document.createElement('canvas'); document.body.appendChild(c);");
    // A row gives the text assigned to style.transform, the native calls it must cause, and the
    // value transformText must hold afterwards.
    struct Case {
        const char* text;
        const char* calls;
        const char* remembered;
    };
    // Quarter turns (90, -90, 270) share one matrix, while half turns, zero and unreadable angles
    // call nothing and leave 'none'. The spaces kept in "Transform(0, 1, -1, 0, 0, 0)" show that a
    // matrix is passed on as text and not as parsed numbers.
    const Case cases[] = {
        {"rotate(90deg)", "Transform(0,1,-1,0,0,0)", "rotate(90deg)"},
        {"rotate(180deg)", "", "none"},
        {"rotate(-90deg)", "Transform(0,1,-1,0,0,0)", "rotate(-90deg)"},
        {"rotate(-180deg)", "", "none"},
        {"rotate(270deg)", "Transform(0,1,-1,0,0,0)", "rotate(270deg)"},
        {"rotate(0deg)", "", "none"},
        {"rotate(sideways)", "", "none"},
        {"matrix(1,0,0,1,5,6)", "Transform(1,0,0,1,5,6)", "matrix(1,0,0,1,5,6)"},
        {"matrix(0, 1, -1, 0, 0, 0)", "Transform(0, 1, -1, 0, 0, 0)", "matrix(0, 1, -1, 0, 0, 0)"},
        {"", "", "none"},
        {"scale(2)", "", "none"},
        {"translate(5px, 6px)", "", "none"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.text);
        // Setting transformText back to 'none' removes what the previous row left, and the 'reset'
        // assignment makes the row's own text a change even when it is empty. 'reset' must cause
        // no call itself, since takeCalls covers both assignments.
        h->run(std::string("c.transformText = 'none'; c.style.transform = 'reset';"
                           "c.style.transform = '")
               + item.text + "';");
        EXPECT_EQ(takeCalls(), item.calls);
        EXPECT_EQ(h->string("c.transformText"), item.remembered);
    }
}

TEST_F(MainCanvasTest, TouchListenersMakeTheCanvasATouchTarget)
{
    // The listeners add ' wrong target' only on a mismatch, so the exact texts below check the
    // target too. The canvas off is never put into the document and starts with just a mousedown
    // listener.
    h->run("var c = document.createElement('canvas'); var off = document.createElement('canvas');"
           "document.body.appendChild(c); var seen = [];"
           "function record(name) { return function (e) {"
           "  seen.push(name + ' ' + e.type + (e.target === c ? '' : ' wrong target')"
           "    + ' ' + e.changedTouches.map(function (t) { return t.identifier; }).join(',')); }; }"
           "var a = record('a'); var b = record('b');"
           "c.addEventListener('touchstart', a); c.addEventListener('touchstart', b);"
           "off.addEventListener('mousedown', a);");
    touch(0, {4}, {10}, {20});
    EXPECT_EQ(h->json("seen"), R"(["a touchstart 4","b touchstart 4"])");
    // Removing one listener leaves the other working; removing one never added changes nothing.
    h->run("seen = []; c.removeEventListener('touchstart', a); c.removeEventListener('touchstart', a);");
    // Listener a was removed twice while b is still registered. The second removal must not count,
    // or the canvas could stop being a touch target too early.
    touch(0, {5}, {10}, {20});
    EXPECT_EQ(h->json("seen"), R"(["b touchstart 5"])");
    h->run("seen = []; c.removeEventListener('touchstart', b);");
    touch(0, {6}, {10}, {20});
    EXPECT_EQ(h->json("seen"), "[]");
    // A canvas that is not the screen canvas is a touch target too.
    h->run("off.addEventListener('touchend', function (e) { seen.push('off ' + (e.target === off)); });");
    // By now c has no listeners left, so the single entry comes from off, which receives the touch
    // although it stands outside the document.
    touch(1, {6}, {10}, {20});
    EXPECT_EQ(h->json("seen"), R"(["off true"])");
    // A listener the event target refuses registers nothing.
    h->run("seen = []; try { c.addEventListener('touchstart', 5); } catch (e) { seen.push(e.message); }");
    touch(0, {7}, {10}, {20});
    // The one entry is the message of the exception thrown by addEventListener; the touch sent
    // afterwards adds nothing to it.
    EXPECT_EQ(h->json("seen"), R"(["TypeError: Type error"])");
}

} // namespace
