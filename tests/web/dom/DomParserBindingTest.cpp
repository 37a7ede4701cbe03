// The "DomParser" script class over a real script engine: a page whose inline
// scripts are JavaScript that reads the document through ostrel_native.DomParser.
// The node classes come later; a small wrapper class stands in for them here
// so that the searches hand real objects to script.

#include "runtime/core/DomParserHost.h"
#include "runtime/core/SystemLog.h"
#include "runtime/script/BoundObject.h"
#include "runtime/script/ScriptClass.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/script/ValueConversions.h"
#include "runtime/script/Variant.h"
#include "runtime/web/dom/DomNode.h"
#include "runtime/web/dom/DomParser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace ostrel;

namespace {

std::vector<std::string> s_logLines;
// Counts TestNode objects between construction and destruction. SetUp does not reset it, so a
// check for 0 also covers wrappers left by earlier tests.
int s_liveWrappers = 0;
int s_detached = 0;

// Stands for a node in script. The destructor lowers the live count, which lets a test see when
// the engine has let go of its wrappers.
struct TestNode final : BoundObject {
    explicit TestNode(DomNode* node)
        : node(node)
    {
        ++s_liveWrappers;
    }
    ~TestNode() override { --s_liveWrappers; }
    void createScriptObject(JSContextRef ctx) override
    {
        // The class is created on the first call and kept for the rest of the process, so each new
        // engine reuses it.
        static JSClassRef made = makeScriptClass("TestNode", nullptr, nullptr, boundObjectFinalize);
        wrapNativeObject(ctx, made, this);
    }
    // Not owned; the detach hook sets it to null when the document goes.
    DomNode* node;
};

struct EngineHost final : DomParserHost {
    void loadScript(const char*, std::unique_ptr<ScriptLoadCallback>) override { }
    void runScriptFile(const char*) override { }
    void evaluate(const char* text, const char* url, std::int32_t line) override
    {
        engine->evaluateScript(text, url, line);
    }
    void onHtmlLoaded() override { ++loaded; }
    void reserved() override { }
    void logError(const char*, const char*) override { }
    ScriptEngine* engine = nullptr;
    int loaded = 0;
};

class DomParserBindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_logLines.clear();
        m_previousSink = setSystemLogSink([](std::string_view line) { s_logLines.emplace_back(line); });
        // The hooks have to be in place before a search makes its first wrapper. The second one
        // may cast down because the first makes nothing but TestNode objects.
        DomParser::setWrapperHooks([](DomParser*, DomNode* node) -> BoundObject* { return new TestNode(node); },
                                   [](BoundObject* wrapper) {
                                       static_cast<TestNode*>(wrapper)->node = nullptr;
                                       ++s_detached;
                                       return true;
                                   });
        engine = std::make_unique<ScriptEngine>(nullptr);
        registerDomParserClass(engine->registry());
        engine->init();
        auto made = std::make_unique<EngineHost>();
        // Taken before the move below hands the host to the parser, which owns it from then on.
        host = made.get();
        host->engine = engine.get();
        parser = new DomParser(std::move(made));
        JSContextRef ctx = engine->globalContext();
        // The installed class, before the instance takes its name on ostrel_native.
        engine->evaluateScript("var DomParserClass = ostrel_native.DomParser;", "setup.js", 1);
        JSValueRef native = getPropertyByName(ctx, JSContextGetGlobalObject(ctx), "ostrel_native");
        setPropertyByName(ctx, native, "DomParser", toScriptValue(ctx, parser));
        parser->start();
    }
    void TearDown() override
    {
        // The teardown test sets parser to null after releasing it, which keeps it from being
        // released twice here.
        if (parser) {
            parser->destroy();
            parser->release();
        }
        engine->release();
        engine.reset();
        DomParser::setWrapperHooks(nullptr, nullptr);
        setSystemLogSink(m_previousSink);
    }

    std::string result(const std::string& script)
    {
        JSContextRef ctx = engine->globalContext();
        // A null value stands for a failed script and becomes "(exception)". If the conversion to
        // text throws instead, JSValueToStringCopy answers null and the result is an empty string.
        JSValueRef value = engine->evaluateScriptWithResult(script, "test.js").asRawValue();
        if (!value)
            return "(exception)";
        JSStringRef text = JSValueToStringCopy(ctx, value, nullptr);
        std::string out = text ? jsStringToStdString(text) : "";
        if (text)
            JSStringRelease(text);
        return out;
    }

    std::unique_ptr<ScriptEngine> engine;
    EngineHost* host = nullptr;
    DomParser* parser = nullptr;

private:
    SystemLogSink m_previousSink = nullptr;
};

TEST_F(DomParserBindingTest, PageScriptsQueryAndWriteThroughTheScriptClass)
{
    // The script runs while the parse is halted at it: the canvas it writes can be found at once,
    // and 'later' is still ahead. Class 'a' matches one div since "a b" is compared as a whole,
    // '#one' is not a supported selector, and the html element itself is not found. That gives
    // 2,1,1,true,true,0,0.
    parser->loadHtmlText("http://127.0.0.1/page.html", R"(<html><body>
<div class="a" id="one"></div><div class="a b"></div>
<script>
var d = ostrel_native.DomParser;
d.write('<canvas id="stage"></canvas>');
var seen = [d.getElementsByTagName('div').length, d.getElementsByClassName('a').length,
            d.getElementsByTagName('script').length, d.getElementById('stage') !== undefined,
            d.getElementById('later') === undefined, d.querySelectorAll('#one').length,
            d.getElementsByTagName('html').length].join(',');
</script>
<div id="later"></div>
</body></html>)");
    EXPECT_EQ(host->loaded, 1);
    EXPECT_EQ(result("seen"), "2,1,1,true,true,0,0");
    // One wrapper per node, whatever search found it.
    EXPECT_EQ(result("var d = ostrel_native.DomParser;"
                     "String(d.getElementById('stage') === d.getElementsByTagName('canvas')[0]) + ',' +"
                     "String(d.querySelector('one') === d.querySelectorAll('.a')[0]) + ',' +"
                     "String(d.querySelector('#one'))"),
              "true,true,undefined");
    bool loggedSelector = false;
    for (const std::string& line : s_logLines)
        loggedSelector = loggedSelector
            || line.find("DomParser::querySelectorAll: selectors [#one] not support") != std::string::npos;
    EXPECT_TRUE(loggedSelector);
}

TEST_F(DomParserBindingTest, MisuseAnswersUndefinedAndTheClassCannotBeConstructed)
{
    parser->loadHtmlText("http://127.0.0.1/page.html", "<html><body><p id='x'></p></body></html>");
    // The method is called on a plain object that has no parser behind it, and then with no
    // argument; neither may throw.
    EXPECT_EQ(result("var f = ostrel_native.DomParser.getElementById; String(f.call({}, 'x'))"), "undefined");
    EXPECT_EQ(result("String(ostrel_native.DomParser.getElementById())"), "undefined");
    // DomParserClass was saved in SetUp, because the name on ostrel_native now holds the instance.
    EXPECT_EQ(result("try { new DomParserClass(); 'constructed' } catch (e) { String(e) }"),
              "TypeError: function is not a constructor");
    EXPECT_EQ(result("typeof ostrel_native.DomParser.createElement('canvas')"), "object");
}

TEST_F(DomParserBindingTest, TeardownCutsEveryWrapperFromItsNode)
{
    parser->loadHtmlText("http://127.0.0.1/page.html", "<html><body><p id='x'></p><p></p></body></html>");
    // SetUp leaves this counter alone, so it is cleared here; two p elements found means two
    // wrappers to detach.
    s_detached = 0;
    EXPECT_EQ(result("String(ostrel_native.DomParser.getElementsByTagName('p').length)"), "2");
    parser->destroy();
    EXPECT_EQ(s_detached, 2);
    // Script still holds the wrappers; a query on the torn-down document finds nothing.
    EXPECT_EQ(result("String(ostrel_native.DomParser.getElementsByTagName('p').length)"), "0");
    // The parser and then the engine are released here so that the wrappers are gone before the
    // live count is checked. TearDown calls the engine's release again.
    parser->release();
    parser = nullptr;
    engine->release();
    EXPECT_EQ(s_liveWrappers, 0);
}

} // namespace
