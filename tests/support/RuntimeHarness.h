#pragma once

// A runtime started on a page script for tests: a native context with the
// script engine and the script timers, the page layer evaluated as the launch
// evaluates it, the handler launch called with the entry URL, and frames
// stepped by hand with a chosen frame time. In run mode 1 the game package is
// mounted instead, the mini-game layer evaluated and launch called without an
// argument, as the player does for a mini-game. Results are read back by
// evaluating expressions; native log lines are kept for inspection.
//
// Main thread only; one harness at a time (there is one native context).

#include "runtime/script/Variant.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {
namespace platform {
class SerialQueue;
class ViewController;
}
class IMediaSystem;
class ITextInput;
class NativeContext;
class ScriptEngine;
class ScriptRegistry;
class Timers;
}

namespace ostrel::test {

class RuntimeHarness {
public:
    // 16.7 ms, which the timers count as 16.
    static constexpr float kFrameSeconds = 0.0167f;

    struct Options {
        std::int32_t runMode = 0;
        // Run mode 1: the game package (a zip) mounted before the mini-game layer runs.
        std::string package;
        // Given to the handler launch (not in run mode 1); empty skips the call.
        std::string url = "https://game.test/index.html";
        // Runtime options set before the start ("nativeGLBatch" = "true", ...).
        std::map<std::string, std::string> options;
        // Script text placed inside the layer's scope just before it starts: module
        // definitions standing in for layers of other parts (define("glBatchEncoder", ...)),
        // or statements that hand a module to the test (window.touchLayer = require("touch")).
        std::vector<std::string> bundleAdditions;
        // A script evaluated after the engine's start and before the page layer.
        std::string prelude;
        // Registers what the libraries under test give the engine (their ostrel_native functions
        // and script classes), before the start; the context is the one the engine runs in.
        std::function<void(ScriptRegistry& registry, NativeContext& context)> registerScript;
        // The queue WebSocket connections report on; none opens without one.
        platform::SerialQueue* scriptQueue = nullptr;
        // The context's media system (none when empty); made at the context's start.
        std::function<std::unique_ptr<IMediaSystem>(NativeContext& context)> makeMediaSystem;
        // The host's view controller the context reports (none when empty).
        std::function<std::shared_ptr<platform::ViewController>()> hostViewController;
        // The context's text input (none when empty), made with the context; the engine puts it
        // at ostrel_native.textInput before the layers run.
        std::function<std::shared_ptr<ITextInput>()> makeTextInput;
    };

    RuntimeHarness();
    explicit RuntimeHarness(Options options);
    ~RuntimeHarness();
    RuntimeHarness(const RuntimeHarness&) = delete;
    RuntimeHarness& operator=(const RuntimeHarness&) = delete;

    // The page layer text "ostrel://native/VodAder.js" from resources/scripts as the build
    // bundles it, with the additions placed before its start.
    static std::string pageLayerSource(const std::vector<std::string>& additions = {});
    // The mini-game layer "ostrel://native/DIRove.ro" the same way, from DIRove.list.
    static std::string miniGameLayerSource(const std::vector<std::string>& additions = {});

    // Starts the context, evaluates the page layer (run mode 1: mounts the package and
    // evaluates the mini-game layer), calls launch, then evaluates `pageScript` as a page
    // script (an exception is reported as the runtime reports it).
    void start(const std::string& pageScript = {});
    // Runs frames through NativeContext::update; answers the last frame's present decision.
    bool step(int frames = 1, float dt = kFrameSeconds);
    // A page script: exceptions take the runtime's report path.
    void run(const std::string& script, const std::string& url = "test://page.js");

    // Test reads: evaluated without the report path; an exception fails the test.
    double number(const std::string& expression);
    std::string string(const std::string& expression);
    bool boolean(const std::string& expression);
    // JSON.stringify of the expression.
    std::string json(const std::string& expression);

    // Calls a handler on ostrel_native the way native code does, with the values of the
    // comma-separated script expressions in `arguments` ("800, 600", "'https://h/'").
    Variant callHandler(const char* name, const std::string& arguments = {},
                        std::uint32_t resultKind = Variant::Ignore);

    // Native log lines since the start (or the last clearLog).
    const std::vector<std::string>& logLines() const;
    std::size_t countLogLines(const std::string& fragment) const;
    void clearLog();

    NativeContext& context();
    ScriptEngine& engine();
    Timers& timers();
    JSGlobalContextRef globalContext();

private:
    class Context;

    JSValueRef evaluateForTest(const std::string& expression);

    Options m_options;
    std::unique_ptr<Context> m_context;
};

} // namespace ostrel::test
