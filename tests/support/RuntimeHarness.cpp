/*
 * Runs the script runtime inside a test, without a real platform around it. The constructor binds
 * the main run loop to the calling thread and redirects the system log into memory; start then
 * builds the context, applies the options, loads a script bundle and launches it. After that a
 * test advances time with step, reads script values through evaluateForTest and its typed
 * wrappers, and calls native-side handlers with callHandler. The accessors need the context, so
 * start must come before them.
 */
#include "tests/support/RuntimeHarness.h"

#include "platform/loop/RunLoop.h"
#include "runtime/core/FileUtils.h"
#include "runtime/core/NativeContext.h"
#include "runtime/core/Options.h"
#include "runtime/core/RuntimeOptions.h"
#include "runtime/core/SystemLog.h"
#include "runtime/script/CoreObject.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ScriptException.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/script/Timers.h"
#include "runtime/script/ValueConversions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ostrel::test {

namespace {

// One list for the whole process, because captureLine has no harness to write to. Two harnesses
// alive at once would share it.
std::vector<std::string>& capturedLines()
{
    static std::vector<std::string> lines;
    return lines;
}

void captureLine(std::string_view line)
{
    capturedLines().emplace_back(line);
}

std::string sourceDirectory()
{
    // The test environment names the source tree.
    const char* dir = std::getenv("OSTREL_SOURCE_DIR");
    EXPECT_TRUE(dir && *dir) << "OSTREL_SOURCE_DIR is not set";
    // The expectation above is not fatal, so with the variable unset the test is marked failed and
    // goes on from the working directory.
    return dir ? dir : ".";
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // An unreadable file also only marks the test failed; the text then comes back empty.
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// The platform's context stand-in: the base context with the script engine and the timers.
class RuntimeHarness::Context final : public NativeContext {
public:
    explicit Context(const Options& options)
        : m_options(options)
    {
        // makeTimers casts whatever scriptEngine() returns to ScriptEngine and uses its registry,
        // so the engine must be in place before the timers are made.
        setScriptEngine(std::make_unique<ScriptEngine>(this));
        if (options.makeTextInput)
            setTextInput(options.makeTextInput());
    }
    platform::SerialQueue* scriptQueue() const override { return m_options.scriptQueue; }
    std::shared_ptr<platform::ViewController> hostViewController() override
    {
        return m_options.hostViewController ? m_options.hostViewController() : nullptr;
    }

protected:
    std::unique_ptr<ITimers> makeTimers() override
    {
        auto timers = std::make_unique<Timers>();
        timers->registerScriptFunctions(static_cast<ScriptEngine*>(scriptEngine())->registry());
        return timers;
    }
    std::unique_ptr<IMediaSystem> makeMediaSystem() override
    {
        return m_options.makeMediaSystem ? m_options.makeMediaSystem(*this) : nullptr;
    }

private:
    // Refers to the harness's own copy, which outlives the context because the harness's
    // destructor resets the context in its body, before members go.
    const Options& m_options;
};

RuntimeHarness::RuntimeHarness()
    : RuntimeHarness(Options {})
{
}

RuntimeHarness::RuntimeHarness(Options options)
    : m_options(std::move(options))
{
    platform::RunLoop::main().bindToCurrentThread();
    // Drops lines left by an earlier harness, so a test counts only its own.
    capturedLines().clear();
    setSystemLogSink(captureLine);
}

RuntimeHarness::~RuntimeHarness()
{
    // There is no context when start was never called. The sink is taken away last, so lines
    // logged while the context stops are still captured.
    if (m_context) {
        m_context->stop(true);
        m_context.reset();
    }
    setSystemLogSink(nullptr);
}

namespace {

// The files a bundle list names, joined as the build joins them; the additions go in before
// the last file, which starts the bundle.
std::string listedSource(const char* listName, const std::vector<std::string>& additions)
{
    const std::string dir = sourceDirectory() + "/resources/scripts/";
    std::istringstream list(readFile(dir + listName));
    std::vector<std::string> files;
    for (std::string line; std::getline(list, line);) {
        // getline leaves the carriage return of a list with Windows line ends, which would
        // otherwise become part of the file name.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] != '#')
            files.push_back(line);
    }
    std::string text;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // With files a, b, c and one addition x the text is a, b, x, c. With a single file the
        // additions come first; with no files at all they are left out.
        if (i + 1 == files.size()) {
            for (const std::string& addition : additions)
                text += addition + "\n";
        }
        text += readFile(dir + files[i]) + "\n";
    }
    return text;
}

} // namespace

std::string RuntimeHarness::pageLayerSource(const std::vector<std::string>& additions)
{
    return listedSource("VodAder.list", additions);
}

std::string RuntimeHarness::miniGameLayerSource(const std::vector<std::string>& additions)
{
    return listedSource("DIRove.list", additions);
}

// Brings the runtime up in a fixed order: options, context, extra script registrations, context
// start, prelude, bundle, launch, and last the test's own script. The prelude can therefore
// prepare globals for the bundle, while pageScript sees a page already launched.
void RuntimeHarness::start(const std::string& pageScript)
{
    // Set first, so an entry for the same key in the test's options wins. The bundle chosen below
    // still follows runMode. Both must be set before RuntimeOptions::read().
    setOptionValue("runtime.mode", std::to_string(m_options.runMode));
    for (const auto& [key, value] : m_options.options)
        setOptionValue(key, value);
    m_context = std::make_unique<Context>(m_options);
    // The engine already exists here, since the context's constructor makes it, but the context
    // has not started and start has evaluated no script yet.
    if (m_options.registerScript)
        m_options.registerScript(engine().registry(), *m_context);
    m_context->setOptions(RuntimeOptions::read());
    m_context->start();
    if (!m_options.prelude.empty())
        run(m_options.prelude, "test://prelude.js");
    if (m_options.runMode == 1) {
        // Mounted before the bundle runs and launches. A failed mount marks the test failed but
        // does not stop the start.
        if (!m_options.package.empty()) {
            EXPECT_TRUE(FileUtils::mountPackage(m_options.package)) << "cannot mount " << m_options.package;
        }
        engine().evaluateScript(miniGameLayerSource(m_options.bundleAdditions), "ostrel://native/DIRove.ro", 0);
        callHandler("launch");
    } else {
        engine().evaluateScript(pageLayerSource(m_options.bundleAdditions), "ostrel://native/VodAder.js", 0);
        // The address is pasted into a script string literal, so it must hold no single quote or
        // backslash. Without an address the bundle is loaded but not launched.
        if (!m_options.url.empty())
            callHandler("launch", "'" + m_options.url + "'");
    }
    if (!pageScript.empty())
        run(pageScript);
}

bool RuntimeHarness::step(int frames, float dt)
{
    bool present = false;
    // Each frame overwrites the answer, so the caller learns about the last one only; zero frames
    // update nothing and give false.
    for (int i = 0; i < frames; ++i)
        present = m_context->update(dt);
    return present;
}

void RuntimeHarness::run(const std::string& script, const std::string& url)
{
    engine().evaluateScript(script, url, 0);
}

JSValueRef RuntimeHarness::evaluateForTest(const std::string& expression)
{
    JSGlobalContextRef ctx = globalContext();
    JSStringRef source = JSStringCreateWithUTF8CString(expression.c_str());
    JSValueRef exception = nullptr;
    JSValueRef result = JSEvaluateScript(ctx, source, nullptr, nullptr, 0, &exception);
    JSStringRelease(source);
    if (exception) {
        ADD_FAILURE() << "evaluating " << expression << ": " << scriptExceptionText(ctx, exception);
        // Undefined stands in for the missing result, so the wrappers below have a real value to
        // convert; boolean, for one, then gives false.
        return JSValueMakeUndefined(ctx);
    }
    return result;
}

double RuntimeHarness::number(const std::string& expression)
{
    return jsValueToDouble(globalContext(), evaluateForTest(expression));
}

std::string RuntimeHarness::string(const std::string& expression)
{
    return ScriptValue {globalContext(), evaluateForTest(expression)}.toStdString();
}

bool RuntimeHarness::boolean(const std::string& expression)
{
    return JSValueToBoolean(globalContext(), evaluateForTest(expression));
}

std::string RuntimeHarness::json(const std::string& expression)
{
    // The expression becomes an argument list, so a comma at its top level would pass a second
    // argument to stringify; an expression with one needs its own parentheses.
    return string("JSON.stringify(" + expression + ")");
}

// The arguments are script source, separated by commas. Wrapping them in brackets lets the engine
// parse them: "1, 'a'" becomes an array of length 2, whose elements are passed on in order, and an
// empty string becomes an empty array, so the handler gets no arguments.
Variant RuntimeHarness::callHandler(const char* name, const std::string& arguments, std::uint32_t resultKind)
{
    CoreObject* core = engine().coreObject();
    if (!core) {
        ADD_FAILURE() << "no ostrel_native to call " << name << " on";
        return {};
    }
    JSGlobalContextRef ctx = globalContext();
    JSValueRef list = evaluateForTest("[" + arguments + "]");
    // Held against collection while the arguments are raw values.
    JSValueProtect(ctx, list);
    ScriptValue array {ctx, list};
    auto count = static_cast<unsigned>(jsValueToDouble(ctx, array.getProperty("length").value));
    std::vector<Variant> values;
    for (unsigned i = 0; i < count; ++i)
        values.push_back(Variant::fromRawValue(array.getPropertyAtIndex(i).value));
    Variant result = core->call(name, resultKind, values.size(), values.data());
    // Released only after the call, because the protected array is what keeps its elements
    // reachable while the handler uses them.
    JSValueUnprotect(ctx, list);
    return result;
}

const std::vector<std::string>& RuntimeHarness::logLines() const
{
    return capturedLines();
}

std::size_t RuntimeHarness::countLogLines(const std::string& fragment) const
{
    std::size_t count = 0;
    // Counts lines, not occurrences: a line holding the fragment twice counts once, and an empty
    // fragment matches each line.
    for (const std::string& line : capturedLines()) {
        if (line.find(fragment) != std::string::npos)
            ++count;
    }
    return count;
}

void RuntimeHarness::clearLog()
{
    capturedLines().clear();
}

NativeContext& RuntimeHarness::context()
{
    return *m_context;
}

ScriptEngine& RuntimeHarness::engine()
{
    // The unchecked cast holds because the context's constructor installs a ScriptEngine.
    return *static_cast<ScriptEngine*>(m_context->scriptEngine());
}

Timers& RuntimeHarness::timers()
{
    return *dynamic_cast<Timers*>(m_context->timers());
}

JSGlobalContextRef RuntimeHarness::globalContext()
{
    return engine().globalContext();
}

} // namespace ostrel::test
