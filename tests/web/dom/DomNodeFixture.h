/*
 * Gives each test a fresh engine and parser and takes both down after it. SetUp registers the
 * classes before init, hands the parser a Host that points back at the engine, puts the parser on
 * ostrel_native, and then loads kPage and defines the script globals d and byId. A test runs its
 * script through eval and compares the text it returns. A derived fixture can override
 * registerMore and library, which SetUp calls while it builds the engine and the parser.
 */
#pragma once

// A script engine with the node classes and a document parsed from a small
// page, reached from script as `d` (ostrel_native.DomParser). Scripts of the
// page run through the engine.

#include "runtime/core/DomParserHost.h"
#include "runtime/core/SystemLog.h"
#include "runtime/script/BoundObject.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ScriptRegistry.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/script/ValueConversions.h"
#include "runtime/web/WebLibrary.h"
#include "runtime/web/dom/DomParser.h"
#include "runtime/web/dom/Node.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ostrel::test {

class DomNodeFixture : public ::testing::Test {
protected:
    static constexpr const char* kPage = R"(<!DOCTYPE html><html><head><title>t</title></head><body>
<div id="outer" class="box"><div id="inner"><span id="leaf">hello</span></div></div>
<div id="other"></div>
<canvas id="stage"></canvas>
<meta id="meta" content="width=device-width">
</body></html>)";

    void SetUp() override
    {
        engine = std::make_unique<ScriptEngine>(nullptr);
        registerDomClasses(engine->registry());
        registerDomParserClass(engine->registry());
        registerMore(engine->registry());
        engine->init();
        auto host = std::make_unique<Host>();
        host->engine = engine.get();
        parser = new DomParser(std::move(host), library());
        JSContextRef ctx = engine->globalContext();
        JSValueRef native = getPropertyByName(ctx, JSContextGetGlobalObject(ctx), "ostrel_native");
        setPropertyByName(ctx, native, "DomParser", toScriptValue(ctx, parser));
        parser->start();
        parser->loadHtmlText("http://127.0.0.1/page.html", kPage);
        engine->evaluateScript("var d = ostrel_native.DomParser; function byId(id) { return d.getElementById(id); }",
                               "setup.js", 1);
    }

    // What a test adds to the engine's registry before its start.
    virtual void registerMore(ScriptRegistry&) { }
    // The library that shows the document's canvases; none by default.
    virtual WebLibrary* library() { return nullptr; }

    void TearDown() override
    {
        // destroy takes the document down and release gives back the fixture's reference, both
        // while the engine still runs; a null parser skips this step.
        if (parser) {
            parser->destroy();
            parser->release();
        }
        // This is the engine's own release, called through the pointer; the smart pointer still
        // owns the object until the reset after it.
        engine->release();
        engine.reset();
        // The hooks are static, so without this they would stay set for the tests that follow.
        DomParser::setWrapperHooks(nullptr, nullptr);
    }

    // The script's completion value as text; "(exception)" when it threw.
    std::string eval(const std::string& script)
    {
        JSContextRef ctx = engine->globalContext();
        JSValueRef exception = nullptr;
        JSStringRef source = JSStringCreateWithUTF8CString(script.c_str());
        JSValueRef value = JSEvaluateScript(ctx, source, nullptr, nullptr, 0, &exception);
        JSStringRelease(source);
        // JSEvaluateScript returns null when the script throws, so the exception has to be looked
        // at before the value is converted.
        if (exception)
            return "(exception) " + ScriptValue {ctx, exception}.toStdString();
        return ScriptValue {ctx, value}.toStdString();
    }

    struct Host final : DomParserHost {
        // The loader is destroyed unanswered on return, so no external script is fetched or run
        // here.
        void loadScript(const char*, std::unique_ptr<ScriptLoadCallback>) override { }
        void runScriptFile(const char*) override { }
        void evaluate(const char* text, const char* url, std::int32_t line) override
        {
            engine->evaluateScript(text, url, line);
        }
        void onHtmlLoaded() override { }
        void reserved() override { }
        void logError(const char*, const char*) override { }
        ScriptEngine* engine = nullptr;
    };

    std::unique_ptr<ScriptEngine> engine;
    DomParser* parser = nullptr;
};

} // namespace ostrel::test
