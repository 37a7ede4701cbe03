// The DOM layer of the start-up scripts over the real node classes: a runtime
// started on the page layer, with a document whose parser stands where the
// native context's would.

#include "runtime/core/DomParserHost.h"
#include "runtime/script/BoundObject.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ScriptRegistry.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/web/dom/DomParser.h"
#include "runtime/web/dom/Node.h"
#include "tests/support/RuntimeHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace ostrel;
using ostrel::test::RuntimeHarness;

namespace {

// Runs script snippets against a live runtime whose document comes from a parser made here, and
// compares what the scripts recorded with expected JSON. The fixture builds parser and harness
// afresh for every test and shares them through two file-level pointers, since the installer and
// the host callbacks have no other way to reach them. Loading a page sends inline script text from
// the parser through the host into the harness, and the end of loading comes back as a handler
// call. The parser must exist before the runtime starts, and the harness pointer must be set
// before a page loads.
DomParser* s_parser = nullptr;
RuntimeHarness* s_harness = nullptr;

// A plain function without captured state, so it takes the parser from the file-level pointer;
// that pointer has to be set before the installer runs.
void installTestParser(JSContextRef ctx, JSObjectRef target)
{
    setPropertyByName(ctx, target, "DomParser", toScriptValue(ctx, s_parser));
}

// Carries the parser's requests into the harness. Only inline evaluation and the end of loading
// are forwarded; for an external script the callback is destroyed uncalled, so pages used here
// need their scripts inline.
struct Host final : DomParserHost {
    void loadScript(const char*, std::unique_ptr<ScriptLoadCallback>) override { }
    void runScriptFile(const char*) override { }
    void evaluate(const char* text, const char* url, std::int32_t) override { s_harness->run(text, url); }
    void onHtmlLoaded() override { s_harness->callHandler("onHtmlLoaded"); }
    void reserved() override { }
    void logError(const char*, const char*) override { }
};

class DomScriptLayerTest : public ::testing::Test {
protected:
    // The onclick text writes to window.hits, which the start script creates. The input has
    // neither value nor type, which the text input test relies on.
    static constexpr const char* kPage = R"html(<html><head></head><body>
<div id="box" onclick="window.hits.push(this.getAttribute('id') + ':' + event.type)"></div>
<input id="parsed">
<a id="link"></a>
</body></html>)html";

    void SetUp() override
    {
        s_parser = new DomParser(std::make_unique<Host>());
        RuntimeHarness::Options options;
        // Registers the node classes and then the parser under the name scripts look it up by.
        options.registerScript = [](ScriptRegistry& registry, NativeContext&) {
            registerDomClasses(registry);
            registry.addClassInstaller("DomParser", installTestParser);
        };
        // The native text input lives in the platform library; here a recorder takes its place
        // so what the layer asks of it can be read back.
        options.prelude =
            "ostrel_native.textInput = { calls: [] };"
            "['show', 'hide', 'setText', 'setBound'].forEach(function (name) {"
            "  ostrel_native.textInput[name] = function () {"
            "    ostrel_native.textInput.calls.push([name].concat(Array.prototype.slice.call(arguments)));"
            "  }; });";
        harness = std::make_unique<RuntimeHarness>(options);
        s_harness = harness.get();
        // The array is created here so that page handlers and test listeners can push to it
        // without declaring it; it starts empty in each test.
        harness->start("window.hits = [];");
        // Comes after the harness has started, when the script side the parser reports to is in
        // place.
        s_parser->start();
    }

    // The parser goes first, while the harness its host calls into is still alive. The wrapper
    // hooks are set on the class and not on one parser, so they are cleared last to keep them from
    // reaching into the next test.
    void TearDown() override
    {
        s_parser->destroy();
        s_parser->release();
        s_parser = nullptr;
        harness.reset();
        s_harness = nullptr;
        DomParser::setWrapperHooks(nullptr, nullptr);
    }

    // The fixed address is what document.URL reports, as the test of lists and creation checks.
    void loadPage(const char* page = kPage) { s_parser->loadHtmlText("https://game.test/index.html", page); }

    std::unique_ptr<RuntimeHarness> harness;
};

TEST_F(DomScriptLayerTest, ListenersRunOncePerRegistration)
{
    loadPage();
    harness->run("var seen = [];"
                 "function f(e) { seen.push((this === window.box ? 'box' : '?') + e.type); }"
                 "var listener = { handleEvent: function (e) { seen.push('object ' + (this === listener)); } };"
                 "window.box = document.getElementById('box');"
                 "box.addEventListener('ping', f); box.addEventListener('ping', f, true);"
                 "box.addEventListener('ping', listener);"
                 "box.dispatchEvent(new Event('ping'));"
                 "box.removeEventListener('ping', f);"
                 "box.dispatchEvent(new CustomEvent('ping'));");
    // The capture flag is part of a registration's identity, so f is held twice and runs twice in
    // the first dispatch, followed by the object listener with itself as receiver. Removing f
    // without the flag drops one of the two, leaving one "boxping" and the object for the second
    // dispatch: three entries plus two.
    EXPECT_EQ(harness->json("seen"), R"(["boxping","boxping","object true","boxping","object true"])");
    EXPECT_TRUE(harness->boolean("document.getElementById('box') === box && box.hasAttribute('onclick')"
                                 " && !box.hasAttribute('nothing')"));
    harness->run("try { box.addEventListener('x', 5); } catch (e) { window.thrown = e.message; }");
    // The message text itself starts with "TypeError: ", because e.message is compared and not the
    // error converted to a string.
    EXPECT_EQ(harness->string("thrown"), "TypeError: Type error");
}

TEST_F(DomScriptLayerTest, StrictPageScriptReachesTheWindowListenersWithoutReceiver)
{
    // Strict code that calls the global functions bare gives them no receiver.
    loadPage(R"html(<html><head><script>
"use strict";
window.heard = [];
function note(e) { heard.push(e.type + ":" + (this === window)); }
addEventListener("ping", note);
addEventListener("gone", note);
removeEventListener("gone", note);
heard.push(dispatchEvent(new Event("ping")));
dispatchEvent(new Event("gone"));
</script></head><body></body></html>)html");
    // The listener still sees window as its receiver although it was added by a bare call. Its
    // entry comes before the pushed return value because dispatch runs listeners synchronously;
    // "gone" leaves nothing, so the bare removal worked too.
    EXPECT_EQ(harness->json("heard"), R"(["ping:true",true])");
    harness->run("window.dispatchEvent(new Event('ping'));");
    EXPECT_EQ(harness->json("heard"), R"(["ping:true",true,"ping:true"])");
}

TEST_F(DomScriptLayerTest, AttributeHandlerRunsWithEventAndElement)
{
    loadPage();
    harness->run("document.getElementById('box').dispatchEvent(new Event('click'));");
    // The attribute text runs with the element as receiver and a variable named event in scope,
    // which gives "box" and "click".
    EXPECT_EQ(harness->json("hits"), R"(["box:click"])");
    // A handler property wins over the attribute, and a property that is no function runs nothing.
    harness->run("var b = document.getElementById('box'); b.onclick = function () { hits.push('property'); };"
                 "b.dispatchEvent(new Event('click')); b.onclick = 'text'; b.dispatchEvent(new Event('click'));");
    // Three dispatches leave two entries: assigning 'text' does not bring the attribute handler
    // back, so the third click adds nothing.
    EXPECT_EQ(harness->json("hits"), R"(["box:click","property"])");
}

TEST_F(DomScriptLayerTest, UnhandledErrorIsLoggedOnlyWhereListenersExist)
{
    loadPage();
    harness->clearLog();
    harness->run("var quiet = document.createElement('div'); quiet.dispatchEvent(new Event('error'));");
    EXPECT_EQ(harness->countLogLines("unhandled error event"), 0u);
    // The listener is for load and not for error, so having a listener of some kind is enough to
    // get the log line.
    harness->run("var loud = document.createElement('div'); loud.addEventListener('load', function () { });"
                 "loud.dispatchEvent(new Event('error'));");
    EXPECT_EQ(harness->countLogLines("unhandled error event"), 1u);
}

TEST_F(DomScriptLayerTest, ReadyStatesAndContentLoadedOrder)
{
    // Everything is registered before the page loads, since these events fire during loadPage and
    // would be missed afterwards. The head is still null at this point.
    harness->run("var order = [document.readyState, String(document.head)];"
                 "document.addEventListener('readystatechange', function () { order.push(document.readyState); });"
                 "document.addEventListener('DOMContentLoaded', function (e) { order.push('document ' + e.type); });"
                 "window.addEventListener('DOMContentLoaded', function () { order.push('window DOMContentLoaded'); });"
                 "document.onDOMContentLoaded = function () { order.push('document handler'); };"
                 "window.onDOMContentLoaded = function () { order.push('window handler'); };"
                 "window.onload = function () { order.push('onload ' + document.readyState); };");
    loadPage();
    // The document's listeners run before the window's, and onload runs once the state is already
    // "complete". The two onDOMContentLoaded properties leave no entry: that event reaches
    // registered listeners only.
    EXPECT_EQ(harness->json("order"),
              R"(["loading","null","interactive","document DOMContentLoaded","window DOMContentLoaded","complete",)"
              R"("onload complete"])");
    EXPECT_EQ(harness->countLogLines("onHtmlLoaded"), 1u);
    EXPECT_TRUE(harness->boolean("document.head === document.getElementsByTagName('head')[0] && document.head !== null"
                                 " && document.body.style !== undefined"));
}

TEST_F(DomScriptLayerTest, DocumentListsAndCreation)
{
    loadPage();
    // The one false entry shows that createEvent picks the class by name: 'Event' gives no
    // CustomEvent. Tag names match in upper case, and a list inherits from an array while also
    // offering item().
    EXPECT_EQ(harness->json(
                  "[document.getElementsByTagName('div').length, document.getElementsByTagName('div').item(0)"
                  " === document.getElementById('box'), document.getElementsByTagName('div')[0].style !== undefined,"
                  " Array.isArray(Object.getPrototypeOf(document.getElementsByTagName('div'))),"
                  " document.createEvent('CustomEvent') instanceof CustomEvent,"
                  " document.createEvent('Event') instanceof CustomEvent,"
                  " document.createElement('CANVAS') instanceof HTMLCanvasElement,"
                  " document.createElementNS('x', 'P') instanceof HTMLElement,"
                  " document instanceof Node, document.URL]"),
              R"([1,true,true,true,true,false,true,true,true,"https://game.test/index.html"])");
}

TEST_F(DomScriptLayerTest, ScriptElementLoadsOnceItHasASource)
{
    loadPage();
    // The stubs replace the native functions after start-up, so the layer has to look them up at
    // call time. They call back synchronously, which lets the results be read right after each
    // run.
    harness->run("var loads = []; var required = [];"
                 "ostrel_native.loadResource = function (url, callbacks) {"
                 "  loads.push(url); callbacks.onHeader({}, url === 'missing.js' ? 404 : 200);"
                 "  callbacks.onSuccess('/cache/' + url); };"
                 "ostrel_native.require = function (path) { required.push(path); };"
                 "var s = document.createElement('script');"
                 "s.addEventListener('load', function () { hits.push('load'); });"
                 "s.addEventListener('error', function () { hits.push('error'); });"
                 "document.body.appendChild(s);");
    EXPECT_EQ(harness->json("[loads, hits]"), "[[],[]]");
    harness->run("s.src = 'game.js';");
    // The script is required by the cached path handed to onSuccess, while s.src keeps the address
    // as it was assigned.
    EXPECT_EQ(harness->json("[loads, required, hits, s.src]"),
              R"([["game.js"],["/cache/game.js"],["load"],"game.js"])");

    harness->clearLog();
    // Here the source is set before insertion, and the listener added in between still hears the
    // error, so loading begins at appendChild. The stub reports success even after the 404, so the
    // header status must decide the outcome.
    harness->run("var m = document.createElement('script'); m.setAttribute('src', 'missing.js');"
                 "m.addEventListener('error', function () { hits.push('missing error'); });"
                 "document.body.appendChild(m);");
    EXPECT_EQ(harness->json("hits"), R"(["load","missing error"])");
    EXPECT_EQ(harness->countLogLines("Downloading /cache/missing.js FAILED. errorCode: 404"), 1u);

    // Inline text runs at once; its load event comes from a timer.
    harness->run(
        "var sources = []; ostrel_native.requireSource = function (text, name) { sources.push(name + ':' + text); };"
        "var t = document.createElement('script'); t.text = 'x = 1';"
        "t.addEventListener('load', function () { hits.push('inline load'); });"
        "document.body.appendChild(t);");
    // The inline text is passed on under the name "index". The length is still 2, from "load" and
    // "missing error", so the new event will land at hits[2].
    EXPECT_EQ(harness->json("[sources, hits.length]"), R"([["index:x = 1"],2])");
    harness->step(2);
    EXPECT_EQ(harness->json("hits[2]"), R"("inline load")");
}

TEST_F(DomScriptLayerTest, MarkupSizedCanvasReadsItsAttributes)
{
    loadPage(R"html(<html><head></head><body>
<canvas id="sized" width="64" height="32"></canvas><canvas id="plain"></canvas><canvas id="odd" width=" 12px" height="-4"></canvas>
</body></html>)html");
    // Leading spaces and a trailing unit are dropped, so " 12px" reads as 12. A missing or
    // negative size falls back to the default of 300 by 150, hence "12x150" for the last canvas.
    EXPECT_EQ(harness->json("['sized', 'plain', 'odd'].map(function (id) {"
                            "  var c = document.getElementById(id); return c.width + 'x' + c.height; })"),
              R"(["64x32","300x150","12x150"])");
}

TEST_F(DomScriptLayerTest, StyleTransformsAndPlacement)
{
    loadPage();
    harness->run("function place(style) { var p = {x: 0, y: 0, scaleX: 1, scaleY: 1}; style.accumulate(p);"
                 "  return [p.x, p.y, p.scaleX, p.scaleY].join(); }"
                 "var el = document.createElement('div'); el.style.left = '5px'; el.style.top = 7;"
                 "el.style.transform = 'matrix(2,0,0,3,10,20)'; var matrix = place(el.style);"
                 "el.style.transform = 'scale(2,3)'; var scale = place(el.style);"
                 "el.style.transform = 'rotate(45deg)'; var other = place(el.style);");
    // The matrix adds its translation to left and top, 5 + 10 and 7 + 20, and sets the scales. A
    // plain scale clears that translation. The rotation is kept as text but leaves the previous
    // scale of 2 and 3 in force, so the order of these assignments matters.
    EXPECT_EQ(harness->json("[matrix, scale, other, el.style.transform, el.style.left, el.style['transform-origin']]"),
              R"js(["15,27,2,3","5,7,2,3","5,7,2,3","rotate(45deg)","5",""])js");
    // Only "bottom" set: parent height minus own height times the scale minus bottom.
    harness->run("var parent = document.createElement('div'); parent.style.height = 600; parent.style.width = 800;"
                 "var child = document.createElement('div'); child.style.height = 100; child.style.width = 200;"
                 "child.style.bottom = 50; child.style.right = 30; parent.appendChild(child);"
                 "var bottom = place(child.style);");
    // With a scale of 1, x is 800 - 200 - 30 = 570 and y is 600 - 100 - 50 = 450.
    EXPECT_EQ(harness->string("bottom"), "570,450,1,1");
    // Hooks of the owner and the numbers the accessors keep.
    harness->run("var heard = []; var owner = { onWidthChanged: function (v) { heard.push('w' + v); } };"
                 "var Style = Object.getPrototypeOf(document.style).constructor; var st = new Style(owner);"
                 "st.width = '12px'; st.width = 12; st.width = 'abc'; st.verticalAlign = 'middle';"
                 "st.color = '#ff000080';");
    // The width hook fires only when the parsed number changes: '12px' gives 12, the second 12 is
    // silent, and 'abc' becomes 0. The colour keeps its eight digits in written order as an
    // unsigned number, 0xff000080 = 4278190208.
    EXPECT_EQ(harness->json("[heard, st.width, st.getVerticalAlignType(), st._packedColor]"),
              R"([["w12","w0"],"0",2,4278190208])");
}

TEST_F(DomScriptLayerTest, BlobBytes)
{
    loadPage();
    // Text counts in UTF-8 bytes, so one accented letter is 2, and it ends at an embedded NUL, so
    // the second size is 1. A typed array adds only its view (2, 3), a nested blob its bytes
    // (122), the number 7 nothing, and the surrogate pair four bytes.
    EXPECT_EQ(harness->json("[new Blob(['\\u00e9']).size, new Blob(['a\\u0000b']).size, new Blob([]).type,"
                            " new Blob(['x'], {type: 'text/plain'}).type,"
                            " Array.from(new Uint8Array(new Blob([new Uint8Array([1, 2, 3, 4]).subarray(1, 3),"
                            "   new Blob(['z']), 7, '\\ud83d\\ude00']).data))]"),
              R"([2,1,"","text/plain",[2,3,122,240,159,152,128]])");
}

TEST_F(DomScriptLayerTest, InputElementsDriveTheTextInput)
{
    loadPage();
    // An input from markup reports null for value and type, unlike one made by createElement,
    // whose type is "text" below.
    EXPECT_EQ(harness->json("[document.getElementById('parsed').value, document.getElementById('parsed').type]"),
              "[null,null]");
    harness->run(
        "var events = []; function note(e) { events.push(e.type + ' ' + this.name); }"
        "var a = document.createElement('input'); a.name = 'a'; var b = document.createElement('input'); b.name = 'b';"
        "[a, b].forEach(function (el) { ['focus', 'blur', 'input'].forEach(function (t) {"
        "  el.addEventListener(t, note); }); });"
        "a.style.left = 10; a.style.top = 20; a.style.width = 100; a.style.height = 30; a.style.fontSize = '16px';"
        "a.style.color = '#00ff00'; a.maxLength = 8; a.value = 'hi';"
        "a.focus(); b.focus();");
    // Focusing b first takes the focus from a, so the blur of a comes between the two focus
    // events.
    EXPECT_EQ(harness->json("events"), R"(["focus a","blur a","focus b"])");
    EXPECT_EQ(harness->json("[a.value, a.type, a.maxLength, b.maxLength]"), R"(["hi","text",8,-1])");
    // The fourth item of the recorded show call is the JSON description. Lengths and font size
    // arrive as plain numbers, and '#00ff00' as 65280.
    EXPECT_EQ(harness->json("JSON.parse(ostrel_native.textInput.calls[0][3])"),
              R"({"inputType":"text","text":"hi","maxLength":8,"x":10,"y":20,"w":100,"h":30,"font_size":16,)"
              R"("font_color":65280,"textAlign":"left","verticalAlign":"middle"})");
    // The last number counts the shows, 1 for a and 2 for b; a close notice has to name the
    // current one to take effect.
    EXPECT_EQ(harness->json("ostrel_native.textInput.calls.map(function (c) { return c.slice(0, 3).join(); })"),
              R"(["show,1,1","hide","show,1,2"])");
    // Typed text reaches the focused element; a close from an older show is ignored.
    harness->run("ostrel_native.textInput.notify(1, 'typed'); ostrel_native.textInput.notify(2, 1);");
    // The close names show 1 while b holds show 2, so only the input event is added after the
    // first three.
    EXPECT_EQ(harness->json("[b.value, events.slice(3)]"), R"(["typed",["input b"]])");
    harness->run("ostrel_native.textInput.notify(2, 2);");
    EXPECT_EQ(harness->json("events.slice(4)"), R"(["blur b"])");
}

TEST_F(DomScriptLayerTest, AnchorClickSavesInsteadOfDispatching)
{
    loadPage();
    harness->run("var saved = []; ostrel_native.saveToFile = function (key, url) { saved.push(key + '=' + url); };"
                 "var link = document.getElementById('link'); link.download = 'shot.png'; link.href = "
                 "'data:image/png;base64,AA';"
                 "link.addEventListener('MouseEvents', function () { hits.push('listener'); });"
                 "var click = document.createEvent('MouseEvents'); click.initEvent('MouseEvents', true, true);"
                 "link.dispatchEvent(click); link.dispatchEvent(new Event('other'));");
    // With download and href set, the 'MouseEvents' event goes to saveToFile with the download
    // name as key, and the listener never runs. The 'other' event saves nothing, so there is a
    // single entry. A data address has an empty pathname.
    EXPECT_EQ(harness->json("[saved, hits, link.pathname]"), R"([["shot.png=data:image/png;base64,AA"],[],""])");
}

} // namespace
