/*
 * Tests how a native context starts, runs frames, pauses, reloads and stops, with recording
 * doubles standing in for its subsystems. A context subclass overrides the factory methods, so the
 * context builds these doubles itself, and they write lines into one journal owned by the test
 * fixture. A test drives the context, takes the journal and compares it with the expected lines,
 * so both a missing call and a changed order fail. Take the journal before the step under test, or
 * lines from the setup mix into the comparison. Later tests cover the image registry, the parser
 * host and script download callbacks, some through captured log lines.
 */
#include "runtime/core/NativeContext.h"
#include "runtime/core/AsyncTaskSystem.h"
#include "runtime/core/DisplayMetrics.h"
#include "runtime/core/ExternalInterface.h"
#include "runtime/core/ImageSystem.h"
#include "runtime/core/NativeContextParserHost.h"
#include "runtime/core/Options.h"
#include "runtime/core/RequestInfo.h"
#include "runtime/core/RuntimeOptions.h"
#include "runtime/core/ScriptDownloadCallback.h"
#include "runtime/core/SystemLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace ostrel;

namespace {

using Journal = std::vector<std::string>;

// Every recording object writes "<verb> <name>" into one journal, so a test sees the order of
// calls across all systems.
struct Recorder {
    // The parameter hides the member only inside this constructor. note() reads the member, which
    // is already filled when the body runs, so the "make" line carries the right name even though
    // the parameter was moved from.
    Recorder(Journal& journal, std::string name)
        : journal(journal)
        , name(std::move(name))
    {
        note("make");
    }
    void note(const std::string& verb) { journal.push_back(verb + " " + name); }

    Journal& journal;
    std::string name;
};

// Adds a "delete" line to the "make" line. Doubles built directly on Recorder, such as CoreObject,
// Canvas, CanvasContext and GLContext, leave no line when they die, so their end can't be checked
// from the journal.
struct RecordingSystem : Recorder {
    using Recorder::Recorder;
    // Runs after the members of the derived double are gone. Whatever a double still owns is
    // therefore deleted, and journaled if it records, before the double's own "delete" line.
    ~RecordingSystem() { note("delete"); }
};

struct Timers final : ITimers, RecordingSystem {
    using RecordingSystem::RecordingSystem;
    // The doubles' start() methods all return true, so the tests here exercise only starts that
    // succeed.
    bool start() override
    {
        note("start");
        return true;
    }
    void update(float) override { note("update"); }
    void clear() override { note("clear"); }
};

struct Media final : IMediaSystem, RecordingSystem {
    using RecordingSystem::RecordingSystem;
    bool start() override
    {
        note("start");
        return true;
    }
    void update(float) override { note("update"); }
    void pause() override { note("pause"); }
    void resume() override { note("resume"); }
};

struct Touch final : ITouchSystem, RecordingSystem {
    using RecordingSystem::RecordingSystem;
    bool start() override
    {
        note("start");
        return true;
    }
    void update(float) override { note("update"); }
};

// Stands in for the network without sending anything. It keeps the request and its callback, and
// the test plays the server's answer by calling that callback itself.
struct Network final : INetwork, RecordingSystem {
    using RecordingSystem::RecordingSystem;
    bool start() override
    {
        note("start");
        return true;
    }
    // Writes nothing, unlike the other doubles' update(), so a network update would not show up in
    // the frame journals.
    void update(float) override { }
    void pause() override { note("pause"); }
    void resume() override { note("resume"); }
    void stop() override { note("stop"); }
    std::int32_t requestAsync(std::unique_ptr<RequestInfo> info, std::unique_ptr<IRequestCallback> callback) override
    {
        // Written before the move below, because info is null afterwards.
        note("request " + info->url + " method " + std::to_string(info->method));
        lastInfo = std::move(info);
        lastCallback = std::move(callback);
        return 1;
    }
    ResourceLocator* resourceLocator() override { return nullptr; }

    // Holds only the latest request; another requestAsync() call destroys the previous request and
    // callback, and any reference a test took to them.
    std::unique_ptr<RequestInfo> lastInfo;
    std::unique_ptr<IRequestCallback> lastCallback;
};

// Has a create() step where the other systems have start(), so the expected start order shows
// "create textInput" between the touch and network starts.
struct TextInput final : ITextInput, RecordingSystem {
    using RecordingSystem::RecordingSystem;
    void create() override { note("create"); }
};

struct DomParser final : IDomParser, RecordingSystem {
    DomParser(Journal& journal, std::unique_ptr<DomParserHost> host)
        : RecordingSystem(journal, "domParser")
        , host(std::move(host))
    {
    }
    // Drops the host while the parser object itself may live on through another shared pointer.
    // After this call host is null, so a test may use it only between start and stop.
    void destroy() override
    {
        note("destroy");
        host.reset();
    }
    bool loadHtml(const std::string& url, const std::string&, const std::string&) override
    {
        note("loadHtml " + url);
        return true;
    }
    void loadHtmlText(const std::string& url, std::string) override { note("loadHtmlText " + url); }
    void start() override { note("start"); }
    // Public so that a test can play the parser's part and call the host directly, for example
    // onHtmlLoaded() or loadScript().
    std::unique_ptr<DomParserHost> host;
};

struct CoreObject final : ICoreObject, Recorder {
    using Recorder::Recorder;
    void callMethod(const char* method) override { note(std::string("call ") + method); }
    bool callBoolMethod(const char* method, double argument) override
    {
        note(std::string("call ") + method);
        lastArgument = argument;
        return tickAnswer;
    }
    // The answer to the page's tick, set by a test to say whether an animation-frame callback ran.
    // It feeds the decision whether update() asks for a present.
    bool tickAnswer = true;
    // Starts below zero, so a later check for a value of at least 0 proves that a tick really
    // passed its argument.
    double lastArgument = -1;
};

// Stands in for the script side. The core object reaches the context only through init(), so a
// context without an engine has none, and the tests use that to check the paths where script is
// absent.
struct ScriptEngine final : IScriptEngine, RecordingSystem {
    ScriptEngine(Journal& journal, NativeContext& context, std::shared_ptr<CoreObject> core)
        : RecordingSystem(journal, "scriptEngine")
        , context(context)
        , core(std::move(core))
    {
    }
    void init() override
    {
        note("init");
        // Shares the core object rather than giving it away, so it outlives the engine: after a
        // stop has deleted the engine, the context still returns the same pointer.
        context.setCoreObject(core);
    }
    void release() override { note("release"); }
    // Records the last id but the first x and y, so one line shows that the arrays arrived whole
    // and in order. The count must be at least 1, since ids[count - 1] is read. The casts cut the
    // fraction: 12.5 is written as 12.
    void onTouch(int type, int count, const std::int64_t* ids, const float* xs, const float* ys) override
    {
        note("touch " + std::to_string(type) + " " + std::to_string(count) + " " + std::to_string(ids[count - 1]) + " "
             + std::to_string(static_cast<int>(xs[0])) + " " + std::to_string(static_cast<int>(ys[0])));
    }
    void enableConsole(bool enabled) override { note(enabled ? "console on" : "console off"); }
    void requireScript(const std::string& url) override { note("require " + url); }
    void evaluateScript(const std::string& text, const std::string& url, std::int32_t line) override
    {
        note("evaluate " + text + " " + url + " " + std::to_string(line));
    }
    void tickPendingReject(bool) override { note("tickPendingReject"); }

    NativeContext& context;
    std::shared_ptr<CoreObject> core;
};

struct ImageCache final : IImageCache, RecordingSystem {
    using RecordingSystem::RecordingSystem;
    void setLowMemory(bool) override { }
};

struct Splash final : ISplash, RecordingSystem {
    using RecordingSystem::RecordingSystem;
    void draw(IGLContext*, float) override { note("draw"); }
    // Answers false throughout, yet the tests still expect the "draw" and "fadeOut" lines, so the
    // context must not make those calls depend on this answer.
    bool showing() const override { return false; }
    void startFadeOut() override { note("fadeOut"); }
    void onPause() override { note("pause"); }
    void onResume() override { note("resume"); }
};

// A canvas context with a fixed texture number and size, so the expected "source 77 flipped
// 300x150" line can be spelled out. Only the kind and the picture version differ between cases.
struct CanvasContext final : ICanvasContext, Recorder {
    CanvasContext(Journal& journal, std::int32_t kind)
        : Recorder(journal, "canvasContext")
        , m_kind(kind)
    {
    }
    std::int32_t kind() const override { return m_kind; }
    void commit() override { note("commit"); }
    std::uint32_t textureId() const override { return 77; }
    std::int32_t textureWidth() const override { return 300; }
    std::int32_t textureHeight() const override { return 150; }
    std::uint64_t pictureVersion() const override { return version; }
    std::int32_t m_kind;
    // Raised by a test to stand for new drawing; the texture number and size stay the same, so the
    // version alone tells the two pictures apart.
    std::uint64_t version = 1;
};

struct Canvas final : ICanvasElement, Recorder {
    using Recorder::Recorder;
    bool isAddedToDocument() const override { return added; }
    void onAddToDocument() override
    {
        note("addToDocument");
        added = true;
    }
    void setMainMark(bool main) override { note(main ? "mark main" : "unmark main"); }
    ICanvasContext* renderingContext() override { return context.get(); }
    // Set by the first onAddToDocument(), which is why the "addToDocument" line appears for one
    // frame and not in later ones. A test that sets it beforehand skips that step.
    bool added = false;
    // Null until a test fills it, which gives the case of a canvas that has no rendering context
    // yet.
    std::unique_ptr<CanvasContext> context;
};

struct GLContext final : IGLContext, Recorder {
    using Recorder::Recorder;
    bool frameSubmitted() const override { return submitted; }
    ICanvasContext* renderContext() const override { return m_renderContext; }
    void setRenderContext(ICanvasContext* context) override { m_renderContext = context; }
    void setDrawingBufferSource(std::uint32_t texture, bool flip, std::int32_t width, std::int32_t height) override
    {
        note("source " + std::to_string(texture) + (flip ? " flipped " : " ") + std::to_string(width) + "x"
             + std::to_string(height));
    }
    void presentDrawingBuffer() override { note("present"); }
    // Says whether the frame handed a picture to the screen. Nothing here resets it between
    // frames, so a test must clear it before it expects a frame without a picture.
    bool submitted = false;
    // Points to a context owned elsewhere, by a canvas or by the test. Tests set it back to null,
    // or stop the context, before that owner goes.
    ICanvasContext* m_renderContext = nullptr;
};

struct Shared2d final : IShared2dContext, RecordingSystem {
    Shared2d(Journal& journal, int serial)
        : RecordingSystem(journal, "shared2d")
        , serial(serial)
    {
    }
    // Tells one instance from the next. Comparing addresses would not do, because a new object may
    // get the address of a deleted one.
    int serial;
};

// The context under test with its factories and platform hooks replaced. Virtual calls made while
// the base is being constructed or destroyed do not reach these overrides, so the doubles come
// into play only through calls on a complete object, such as start() and stop().
class RecordingContext : public NativeContext {
public:
    explicit RecordingContext(Journal& journal)
        : journal(journal)
    {
    }

    // What the platform context makes before the base start.
    void addEngineAndInput()
    {
        // Must run before start(), which initialises the engine and creates the text input. Both
        // constructors write "make" lines, so tests comparing the start order take the journal
        // after this.
        setScriptEngine(std::make_unique<ScriptEngine>(journal, *this, core));
        setTextInput(std::make_shared<TextInput>(journal, "textInput"));
    }
    // The context owns the GL double; the returned pointer is for changing its answers and is
    // valid only as long as the context keeps it.
    GLContext* addGLContext()
    {
        auto gl = std::make_unique<GLContext>(journal, "gl");
        GLContext* raw = gl.get();
        setGLContext(std::move(gl));
        return raw;
    }

    Journal& journal;
    // Its initialiser uses journal, so journal has to stay declared above it. It writes "make
    // core" as soon as the context is constructed, which is why some tests take the journal right
    // after that.
    std::shared_ptr<CoreObject> core = std::make_shared<CoreObject>(journal, "core");
    // Plain pointers to doubles that the context owns, for parser and net alike. They are null
    // until the context calls the factories during start, and are not cleared when stop deletes
    // the objects.
    DomParser* parser = nullptr;
    Network* net = nullptr;
    int shared2dMade = 0;

protected:
    std::unique_ptr<ITimers> makeTimers() override { return std::make_unique<Timers>(journal, "timers"); }
    std::unique_ptr<IMediaSystem> makeMediaSystem() override { return std::make_unique<Media>(journal, "media"); }
    std::unique_ptr<ITouchSystem> makeTouchSystem() override { return std::make_unique<Touch>(journal, "touch"); }
    std::shared_ptr<IDomParser> makeDomParser(std::unique_ptr<DomParserHost> host) override
    {
        auto made = std::make_shared<DomParser>(journal, std::move(host));
        parser = made.get();
        return made;
    }
    std::unique_ptr<INetwork> makeNetwork() override
    {
        auto made = std::make_unique<Network>(journal, "network");
        net = made.get();
        return made;
    }
    std::unique_ptr<IImageCache> makeImageCache() override
    {
        return std::make_unique<ImageCache>(journal, "imageCache");
    }
    std::unique_ptr<ISplash> makeSplash() override { return std::make_unique<Splash>(journal, "splash"); }
    std::shared_ptr<IShared2dContext> makeShared2dContext() override
    {
        // The count is raised first, so the first instance has serial 1 and the one made after a
        // stop has serial 2.
        return std::make_shared<Shared2d>(journal, ++shared2dMade);
    }
    void resetDrawCallCounters() override { journal.push_back("resetDrawCallCounters"); }
    void destroyNativeRenderer() override
    {
        // Notes whether the async task system still exists at this moment. The stop test expects
        // the bare name, which proves that the tasks were already gone.
        journal.push_back(std::string("destroyNativeRenderer") + (asyncTaskSystem() ? " tasks alive" : ""));
    }
    void clearFontCaches() override { journal.push_back("clearFontCaches"); }
    void dismissAlerts() override { journal.push_back("dismissAlerts"); }
    void closeAllDatabases() override { journal.push_back("closeAllDatabases"); }
    void releaseWebStorage() override
    {
        // The same trick for the image system, with the opposite expectation: the images must
        // still be there when web storage is released.
        journal.push_back(std::string("releaseWebStorage") + (imageSystem() ? " images alive" : ""));
    }
    void initFileSystem() override { journal.push_back("initFileSystem"); }
    void updateFpsBoard() override { journal.push_back("updateFpsBoard"); }
    void flushWebStorage() override { journal.push_back("flushWebStorage"); }
};

class NativeContextTest : public ::testing::Test {
protected:
    // Options and the report sink are not held by the context, so they are set before each test
    // and cleared again afterwards. Otherwise one test's "Entry" or "runtime.mode" would leak into
    // the next.
    void SetUp() override
    {
        clearOptions();
        ExternalInterface::setSinkForTesting(
            [this](const std::string& handler, const std::string& value) { journal.push_back(handler + " " + value); });
    }
    void TearDown() override
    {
        // The sink captures this fixture, so it has to be removed before the fixture is destroyed.
        ExternalInterface::setSinkForTesting({});
        clearOptions();
    }

    // The part of the journal written since the last call.
    Journal take() { return std::exchange(journal, {}); }

    // Belongs to the fixture, so it outlives the contexts declared in the test bodies, and the
    // reference in each recorder stays valid while they are torn down.
    Journal journal;
};

TEST_F(NativeContextTest, StartsAndStopsEverySystemInItsFixedOrder)
{
    setOptionValue("runtime.mode", "1");
    RecordingContext context(journal);
    context.addEngineAndInput();
    // Makes the stop include the "destroyNativeRenderer" line; the next test leaves this out and
    // expects no such line.
    context.setUseNativeRenderer(true);
    // The options are read here, so "runtime.mode" must be set before this line to have an effect.
    context.setOptions(RuntimeOptions::read());
    take();

    context.start();
    EXPECT_EQ(take(),
              (Journal {
                  "@onState {\"state\":\"starting\"}",
                  "initFileSystem",
                  "make timers",
                  "make media",
                  "make touch",
                  "make domParser",
                  "make network",
                  "start timers",
                  "start media",
                  "start touch",
                  "create textInput",
                  "start network",
                  "make imageCache",
                  "resetDrawCallCounters",
                  "init scriptEngine",
                  "make splash",
              }));
    EXPECT_TRUE(context.running());
    EXPECT_NE(context.asyncTaskSystem(), nullptr);
    EXPECT_NE(context.imageSystem(), nullptr);
    EXPECT_EQ(context.coreObject(), context.core.get());
    EXPECT_TRUE(context.performance().started());
    EXPECT_EQ(DisplayMetrics::nativeContext(), &context);

    // The shared 2D context is made on first request, not by start(). Asking for it here gives the
    // stop something to delete, and the take() below drops its "make" line.
    context.getShared2dContext();
    take();
    context.stop(false);
    EXPECT_EQ(take(),
              (Journal {
                  "delete splash",
                  "release scriptEngine",
                  "delete scriptEngine",
                  "clear timers",
                  "delete timers",
                  "stop network",
                  "delete network",
                  "destroy domParser",
                  "delete domParser",
                  "delete touch",
                  "delete media",
                  "delete textInput",
                  "destroyNativeRenderer",
                  "delete imageCache",
                  "clearFontCaches",
                  "delete shared2d",
                  "dismissAlerts",
                  "closeAllDatabases",
                  "releaseWebStorage images alive",
              }));
    EXPECT_EQ(context.state(), NativeContext::StateStopped);
    EXPECT_FALSE(context.running());
    EXPECT_EQ(context.asyncTaskSystem(), nullptr);
    EXPECT_EQ(context.imageSystem(), nullptr);
    // Options survive a stop without the destroy flag; the context survives every stop.
    EXPECT_EQ(getOptionInt("runtime.mode", 0), 1);
    EXPECT_EQ(context.coreObject(), context.core.get());
}

// The counterpart of the test above: no engine, no GL context and no native renderer, and a stop
// with the destroy flag, after which "Entry" has no value at all rather than an empty one.
TEST_F(NativeContextTest, StopWithDestroyEmptiesOptionsAndSkipsAbsentRenderer)
{
    setOptionValue("Entry", "http://game.test/index.html");
    RecordingContext context(journal);
    context.start();
    take();
    context.stop(true);
    Journal stopped = take();
    EXPECT_EQ(std::count(stopped.begin(), stopped.end(), "destroyNativeRenderer"), 0);
    EXPECT_FALSE(getOptionString("Entry").has_value());
}

// Runs one table through a whole life of the context. Modes 1 and 2 report "starting" during
// start(), mode 0 waits for the page's HTML, and an unknown mode such as "5" behaves like 0. In
// modes 1 and 2 the same report therefore comes twice, once at start and once at HTML loaded.
TEST_F(NativeContextTest, StateAndReportsFollowTheRunMode)
{
    struct Case {
        const char* mode;
        std::int32_t runMode;
        std::int32_t stateAfterStart;
        Journal reportsAtStart;
        Journal reportsAtHtmlLoaded;
    };
    const std::string starting = "@onState {\"state\":\"starting\"}";
    const std::string running = "@onState {\"state\":\"running\"}";
    const Case cases[] = {
        {"0", 0, 0, {}, {"call onHtmlLoaded core", starting}},
        {"1", 1, 2, {starting}, {"call onHtmlLoaded core", starting}},
        {"2", 2, 2, {starting}, {"call onHtmlLoaded core", starting}},
        {"5", 0, 0, {}, {"call onHtmlLoaded core", starting}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        setOptionValue("runtime.mode", c.mode);
        RecordingContext context(journal);
        context.addEngineAndInput();
        GLContext* gl = context.addGLContext();
        context.setOptions(RuntimeOptions::read());
        context.start();
        EXPECT_EQ(context.runMode(), c.runMode);
        EXPECT_EQ(context.state(), c.stateAfterStart);
        Journal reports;
        // Keeps only the reports to the host, which begin with "@on", since the order of the other
        // start lines is checked in its own test.
        for (const std::string& line : take())
            if (line.starts_with("@on"))
                reports.push_back(line);
        EXPECT_EQ(reports, c.reportsAtStart);

        // Frames that hand nothing to the screen change nothing; in mode 0 not even a drawn
        // frame does before the page's HTML has loaded.
        context.update(0);
        // Only mode 0 gets a submitted frame here. In the other modes the context is already
        // starting, and such a frame would be the one that moves it on.
        if (c.runMode == 0) {
            gl->submitted = true;
            context.update(0);
        }
        EXPECT_EQ(context.state(), c.stateAfterStart);
        for (const std::string& line : take())
            EXPECT_FALSE(line.starts_with("@on")) << line;

        // The call into the page comes before the report to the host, and the exact comparison
        // fixes that order.
        context.parser->host->onHtmlLoaded();
        EXPECT_EQ(take(), c.reportsAtHtmlLoaded);
        EXPECT_EQ(context.state(), NativeContext::StateStarting);

        // Starting -> running at the first frame that handed a picture to the screen, once.
        gl->submitted = false;
        context.update(0);
        EXPECT_EQ(context.state(), NativeContext::StateStarting);
        gl->submitted = true;
        context.update(0);
        EXPECT_EQ(context.state(), NativeContext::StateRunning);
        context.update(0);
        Journal frames = take();
        // Two submitted frames have run by now; a count of one shows that the second neither
        // reports nor fades the splash out again.
        EXPECT_EQ(std::count(frames.begin(), frames.end(), running), 1);
        EXPECT_EQ(std::count(frames.begin(), frames.end(), "fadeOut splash"), 1);
        context.stop(false);
        take();
    }
}

TEST_F(NativeContextTest, ErrorStateHandsTheJsonToTheHostAndOtherStatesReportNothing)
{
    RecordingContext context(journal);
    take();
    context.setState(NativeContext::StateError,
                     {.url = "http://x/", .path = {}, .status = 404, .code = RequestError::Code::Status});
    // Neither of these two states adds a line, so the comparison below finds only the error
    // report.
    context.setState(NativeContext::StateStopped);
    context.setState(NativeContext::StateMade);
    EXPECT_EQ(take(), (Journal {"@onError {\"error\":\"load\",\"url\":\"http://x/\",\"code\":\"404\"}"}));
    EXPECT_EQ(context.state(), NativeContext::StateMade);
    // The host programs name the failure from what the context kept.
    EXPECT_EQ(context.loadError().url, "http://x/");
    EXPECT_EQ(context.loadError().code, RequestError::Code::Status);
}

// Checks a full frame first, then the return value of update(), then a frame cut short by a
// reload. The splash is drawn after the present, and storage is flushed last.
TEST_F(NativeContextTest, FrameRunsItsStepsInOrderAndDecidesWhetherToPresent)
{
    RecordingContext context(journal);
    context.addEngineAndInput();
    GLContext* gl = context.addGLContext();
    context.start();
    take();

    context.update(0.016f);
    EXPECT_EQ(take(),
              (Journal {
                  "update touch",
                  "updateFpsBoard",
                  "tickPendingReject scriptEngine",
                  "call onTick core",
                  "update media",
                  "update timers",
                  "call onFrameEnd core",
                  "present gl",
                  "draw splash",
                  "flushWebStorage",
              }));
    EXPECT_EQ(context.frameCount(), 1u);

    // Running with a render context: present when a picture reached the screen or no
    // animation-frame callback ran.
    struct Case {
        bool submitted;
        bool ticked;
        bool present;
    };
    // The GL double keeps only a plain pointer to this object, so it must stay alive through the
    // frames and the stop at the end of the test.
    auto canvasContext = std::make_unique<CanvasContext>(journal, ICanvasContext::Kind2D);
    gl->setRenderContext(canvasContext.get());
    context.setState(NativeContext::StateRunning);
    // The result is submitted or not ticked, so of the four combinations only {false, true}
    // returns false: the page ran a callback but no picture reached the screen.
    for (Case c :
         {Case {true, true, true}, Case {false, true, false}, Case {false, false, true}, Case {true, false, true}}) {
        gl->submitted = c.submitted;
        context.core->tickAnswer = c.ticked;
        EXPECT_EQ(context.update(0), c.present) << c.submitted << c.ticked;
    }
    // Before the running state every frame is presented.
    context.setState(NativeContext::StateStarting);
    // This is the very combination that returned false while running. Here it must return true,
    // which shows that the state decides, and as nothing was submitted the state stays at
    // starting.
    gl->submitted = false;
    context.core->tickAnswer = true;
    EXPECT_TRUE(context.update(0));
    EXPECT_EQ(context.state(), NativeContext::StateStarting);
    take();

    // A requested reload ends the frame before the task drain and the page's tick; the
    // frame's storage writes are flushed all the same.
    context.requestReload("");
    EXPECT_TRUE(context.update(0));
    EXPECT_EQ(take(),
              (Journal {"update touch", "updateFpsBoard", "tickPendingReject scriptEngine", "flushWebStorage"}));
    context.stop(false);
}

TEST_F(NativeContextTest, PausedFrameStopsAfterTheTaskDrain)
{
    RecordingContext context(journal);
    context.addEngineAndInput();
    context.start();
    bool drained = false;
    // Queued after start(), which makes the task system, and run by a later update(). The task
    // writes to a local by reference, so that local must live until the queue has been drained.
    AsyncTaskSystem::runOnMainThread([&] { drained = true; });
    take();

    context.pause();
    EXPECT_EQ(take(),
              (Journal {"pause network", "pause media", "call onPause core", "pause splash", "flushWebStorage"}));
    EXPECT_FALSE(context.running());
    EXPECT_TRUE(context.update(0));
    // The paused frame leaves the same journal as a frame ended by a reload, so this flag is the
    // only thing here that shows the tasks still ran.
    EXPECT_TRUE(drained);
    EXPECT_EQ(take(),
              (Journal {"update touch", "updateFpsBoard", "tickPendingReject scriptEngine", "flushWebStorage"}));

    context.resume();
    EXPECT_EQ(take(), (Journal {"resume network", "resume media", "call onResume core", "resume splash"}));
    EXPECT_TRUE(context.running());
    context.stop(false);
}

TEST_F(NativeContextTest, ResumeStartsANewFrameRateMeasurement)
{
    RecordingContext context(journal);
    context.start();
    std::int64_t seconds = 100;
    // Replaces the real clock with one that reads the local variable, so the test moves time by
    // assigning to it.
    context.nativeFpsCounter().setClockForTesting([&] { return FpsCounter::Time {seconds, 0}; });
    context.nativeFpsCounter().tick();
    seconds = 101;
    context.nativeFpsCounter().tick();
    // The tick at 100 sets the base and the one at 101 measures one second. The frame clock does
    // the same with 10.0 and 10.5. Halves and quarters are exact in binary, so comparing for
    // equality is sound.
    ASSERT_EQ(context.nativeFpsCounter().delta(), (FpsCounter::Time {1, 0}));
    context.frameClock().tick(10.0);
    ASSERT_EQ(context.frameClock().tick(10.5), 0.5);
    context.pause();
    context.resume();
    // The first tick after the resume only takes the time: the pause is not measured.
    seconds = 500;
    context.nativeFpsCounter().tick();
    // Still the old second; had the pause been measured, the difference would be 500 - 101 = 399.
    // In the same way the frame clock repeats 0.5 at 400.0 instead of giving 389.5, and measures
    // 0.25 only at the tick after.
    EXPECT_EQ(context.nativeFpsCounter().delta(), (FpsCounter::Time {1, 0}));
    EXPECT_EQ(context.frameClock().tick(400.0), 0.5);
    EXPECT_EQ(context.frameClock().tick(400.25), 0.25);
    context.stop(false);
}

TEST_F(NativeContextTest, OnTickTouchAndConsoleReachTheScriptOnlyWhenPresent)
{
    RecordingContext context(journal);
    take();
    // With no core object to ask, the tick answers true, and the touch and console calls below are
    // dropped without a line.
    EXPECT_TRUE(context.onTick());
    const std::int64_t ids[] = {0, 3};
    const float xs[] = {12.5f, 1};
    const float ys[] = {40, 2};
    context.dispatchTouch(0, 2, ids, xs, ys);
    context.enableConsole(true);
    EXPECT_TRUE(take().empty());

    context.addEngineAndInput();
    context.start();
    take();
    context.core->tickAnswer = false;
    EXPECT_FALSE(context.onTick());
    EXPECT_GE(context.core->lastArgument, 0);
    context.dispatchTouch(2, 2, ids, xs, ys);
    context.enableConsole(false);
    // Worked through from the arrays above: type 2, count 2, last id 3, then the first point 12.5
    // and 40, written as 12 and 40.
    EXPECT_EQ(take(), (Journal {"call onTick core", "touch 2 2 3 12 40 scriptEngine", "console off scriptEngine"}));
    context.stop(false);
}

TEST_F(NativeContextTest, MainCanvasIsCommittedAndHandedToTheScreen)
{
    RecordingContext context(journal);
    GLContext* gl = context.addGLContext();
    context.start();

    // Without a main canvas the drawing buffer is still presented.
    take();
    context.renderMainCanvas();
    EXPECT_EQ(take(), (Journal {"present gl"}));

    auto canvas = std::make_shared<Canvas>(journal, "canvas");
    EXPECT_TRUE(context.setMainCanvas(canvas));
    // The first main canvas stays. A second one is refused with false and does not replace it, as
    // the pointer check below confirms.
    EXPECT_FALSE(context.setMainCanvas(std::make_shared<Canvas>(journal, "second")));
    EXPECT_EQ(context.mainCanvas(), canvas.get());
    take();

    // A canvas without a context stops the step before the present.
    context.renderMainCanvas();
    EXPECT_EQ(take(), (Journal {"addToDocument canvas"}));

    // The 2D texture goes with the main canvas's size, which decides whether the screen scales it.
    canvas->context = std::make_unique<CanvasContext>(journal, ICanvasContext::Kind2D);
    // DisplayMetrics is static, so these sizes would carry over into other tests without the
    // reset() a few lines down.
    DisplayMetrics::setDesignWidth(300);
    DisplayMetrics::setDesignHeight(150);
    take();
    context.renderMainCanvas();
    DisplayMetrics::reset();
    EXPECT_EQ(take(), (Journal {"commit canvasContext", "source 77 flipped 300x150 gl", "present gl"}));
    // Rendering the main canvas also makes its context the GL context's render context.
    EXPECT_EQ(gl->renderContext(), canvas->context.get());

    // WebGL hands its texture to the screen itself, from its commit.
    canvas->context = std::make_unique<CanvasContext>(journal, ICanvasContext::KindWebGL);
    take();
    context.renderMainCanvas();
    EXPECT_EQ(take(), (Journal {"commit canvasContext", "present gl"}));
    // The canvas owns the context behind this pointer, so the link is cut before the context and
    // the canvas go away.
    gl->setRenderContext(nullptr);
    context.stop(false);
}

// In the running state a 2D canvas goes to the screen only when the screen does not show its
// picture yet; before it, every frame hands it over.
TEST_F(NativeContextTest, A2dCanvasIsHandedToTheScreenOnlyWhenItsPictureIsNew)
{
    RecordingContext context(journal);
    context.addGLContext();
    context.start();
    DisplayMetrics::setViewSize(375, 667, 2);
    auto canvas = std::make_shared<Canvas>(journal, "canvas");
    context.setMainCanvas(canvas);
    // Marks the canvas as already in the document, so the first frame has no extra "addToDocument"
    // line and can be compared with the same list as the later ones.
    canvas->added = true;
    canvas->context = std::make_unique<CanvasContext>(journal, ICanvasContext::Kind2D);
    const Journal handedOver {"commit canvasContext", "source 77 flipped 300x150 gl", "present gl"};
    const Journal kept {"commit canvasContext", "present gl"};
    auto frame = [&] {
        // Drops what a change may have written, such as "make canvasContext", so only the lines of
        // the frame itself are compared.
        take();
        context.renderMainCanvas();
        return take();
    };
    EXPECT_EQ(frame(), handedOver);
    EXPECT_EQ(frame(), handedOver) << "before running";
    context.setState(NativeContext::StateRunning);
    EXPECT_EQ(frame(), kept);
    EXPECT_EQ(frame(), kept);

    const std::pair<const char*, std::function<void()>> changes[] = {
        {"new drawing", [&] { ++canvas->context->version; }},
        {"a CSS move", [] { DisplayMetrics::setStyleLeft(40); }},
        {"the screen lost the picture", [&] { context.forgetScreenPicture(); }},
        {"another context",
         [&] { canvas->context = std::make_unique<CanvasContext>(journal, ICanvasContext::Kind2D); }},
    };
    // Each change is followed by two frames: the first must hand the picture over, and the second
    // must not, which shows that the new state was remembered. The replacement context has the
    // same texture number and size as the old one, so these alone can't reveal the change.
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        change();
        EXPECT_EQ(frame(), handedOver);
        EXPECT_EQ(frame(), kept);
    }
    DisplayMetrics::reset();
    context.glContext()->setRenderContext(nullptr);
    context.stop(false);
}

// While the native renderer is active, setMainCanvas() answers true although it keeps nothing, so
// true does not mean that mainCanvas() is set.
TEST_F(NativeContextTest, ActiveNativeRendererTakesNoMainCanvas)
{
    RecordingContext context(journal);
    context.setNativeRendererActive(true);
    auto canvas = std::make_shared<Canvas>(journal, "canvas");
    EXPECT_TRUE(context.setMainCanvas(canvas));
    EXPECT_EQ(context.mainCanvas(), nullptr);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "mark main canvas"), 0);
}

TEST_F(NativeContextTest, Shared2dContextIsMadeOnceUntilStop)
{
    RecordingContext context(journal);
    context.start();
    auto* first = static_cast<Shared2d*>(context.getShared2dContext());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(context.getShared2dContext(), first);
    EXPECT_EQ(context.shared2dMade, 1);
    context.stop(false);
    // The pointer in first is dead after the stop, so only the serial is compared. Asking again
    // makes a new instance even though the context has not been started again.
    auto* second = static_cast<Shared2d*>(context.getShared2dContext());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->serial, 2);
}

TEST_F(NativeContextTest, ReloadRequestReplacesEntryOnlyWithAUrl)
{
    RecordingContext context(journal);
    setOptionValue("Entry", "http://game.test/a.html");
    // An empty URL asks for a reload of the present entry, so the flag is set and "Entry" stays as
    // it was.
    context.requestReload("");
    EXPECT_TRUE(context.reloadRequested());
    EXPECT_EQ(getOptionString("Entry", ""), "http://game.test/a.html");
    context.requestReload("http://game.test/b.html");
    EXPECT_EQ(getOptionString("Entry", ""), "http://game.test/b.html");
}

TEST_F(NativeContextTest, ADeletedContextTakesNoMoreRotationRequests)
{
    {
        RecordingContext context(journal);
        context.start();
        EXPECT_EQ(DisplayMetrics::nativeContext(), &context);
        context.stop(false);
    }
    EXPECT_EQ(DisplayMetrics::nativeContext(), nullptr);
}

// --- Image registry ---------------------------------------------------------

std::vector<std::string> s_logLines;
// The first line of a thread announces the thread; only the messages count here.
void captureLog(std::string_view line)
{
    // The view is copied into a string, so the kept line does not depend on the logger's buffer
    // after the call.
    if (line.find("OstrelNative:thread") == std::string_view::npos)
        s_logLines.emplace_back(line);
}

TEST_F(NativeContextTest, ImageRegistryKeepsTheFirstImageOfAnIdAndLogsAMissingRemoval)
{
    // Addresses with no object behind them. They work only because the registry stores, compares
    // and prints these pointers without following them.
    auto* a = reinterpret_cast<Image*>(0x1000);
    auto* b = reinterpret_cast<Image*>(0x2000);

    RecordingContext context(journal);
    context.start();
    ImageSystem& images = *context.imageSystem();
    images.registerImage(1, a);
    images.registerImage(1, b);
    images.registerImage(2, b);
    images.registerImage(3, nullptr);
    EXPECT_EQ(images.findImage(1), a);
    EXPECT_EQ(images.findImage(2), b);
    EXPECT_EQ(images.findImage(3), nullptr);
    // Only ids 1 and 2 count: the second image for id 1 was ignored, and the null image for id 3
    // was not stored.
    EXPECT_EQ(images.size(), 2u);

    s_logLines.clear();
    // The sink returned here is put back before the first ASSERT below, because a failed ASSERT
    // leaves the test at once and would otherwise leave the capture in place.
    SystemLogSink previous = setSystemLogSink(&captureLog);
    images.unregisterImage(1, a);
    EXPECT_TRUE(s_logLines.empty());
    // The first removal found its image and logged nothing; this one finds no entry and must log
    // exactly one error.
    images.unregisterImage(1, a);
    setSystemLogSink(previous);
    EXPECT_EQ(images.findImage(1), nullptr);
    ASSERT_EQ(s_logLines.size(), 1u) << ::testing::PrintToString(s_logLines);
    EXPECT_NE(s_logLines[0].find("Deleting image FAILED! Image object img is not in the cache. img:0x1000"),
              std::string::npos);
    EXPECT_NE(s_logLines[0].find("ERROR"), std::string::npos);
    context.stop(false);
}

// --- Document parser host and script downloads ----------------------------

struct Loader final : ScriptLoadCallback, RecordingSystem {
    using RecordingSystem::RecordingSystem;
    void onLoaded(const RequestInfo& request) override { note("loaded " + request.url); }
    void onError(const RequestError& error) override { note("error " + describe(error)); }
    void onTimeout(const RequestError& error) override { note("timeout " + describe(error)); }
    // Joins the fields with single spaces, so an empty field shows as two spaces in a row: an
    // empty path gives "b.js  0", and an empty URL and path give "timeout   0". The code is
    // printed as its enum number, so reordering the enum changes the expected strings.
    static std::string describe(const RequestError& error)
    {
        return error.url + " " + error.path + " " + std::to_string(error.status) + " code "
            + std::to_string(static_cast<int>(error.code));
    }
};

TEST_F(NativeContextTest, ParserHostDownloadsRunsAndEvaluatesThroughTheContext)
{
    RecordingContext context(journal);
    context.addEngineAndInput();
    context.start();
    // Owned by the parser double and dropped by its destroy(), so the reference must not be used
    // after the stop.
    DomParserHost& host = *context.parser->host;
    take();

    host.loadScript("http://game.test/main.js", std::make_unique<Loader>(journal, "loader"));
    host.runScriptFile("http://game.test/main.js");
    host.evaluate("var a=1;", "http://game.test/index.html", 12);
    EXPECT_EQ(take(),
              (Journal {
                  "make loader",
                  "request http://game.test/main.js method 0 network",
                  "require http://game.test/main.js scriptEngine",
                  "evaluate var a=1; http://game.test/index.html 12 scriptEngine",
              }));

    // Status 200 hands the request to the loader; the callback owns the loader.
    IRequestCallback& callback = *context.net->lastCallback;
    // The status from the header decides what onSuccess() does, so the header has to come first.
    callback.onHeader("{}", 200);
    callback.onSuccess(*context.net->lastInfo, "/cache/main.js");
    EXPECT_EQ(take(), (Journal {"loaded http://game.test/main.js loader"}));
    context.net->lastCallback.reset();
    EXPECT_EQ(take(), (Journal {"delete loader"}));
    context.stop(false);
}

TEST_F(NativeContextTest, ScriptDownloadFailuresReachTheHostAndTheDocument)
{
    RequestInfo request;
    // The quote in the URL shows where escaping happens: the JSON for the host carries it escaped,
    // while the error given to the loader has it unchanged.
    request.url = "http://game.test/a\"b.js";
    {
        // The inner block ends the callback's life, so the "delete loader" line falls into the
        // journal compared below.
        ScriptDownloadCallback callback(std::make_unique<Loader>(journal, "loader"));
        callback.onHeader("{}", 404);
        callback.onSuccess(request, "/cache/ab.js");
    }
    // The host hears the load-error form; the document gets the request's own error.
    EXPECT_EQ(take(),
              (Journal {"make loader",
                        "@onError {\"error\":\"load\",\"url\":\"http://game.test/a\\\"b.js\",\"code\":\"404\"}",
                        "error http://game.test/a\"b.js /cache/ab.js 404 code 2 loader", "delete loader"}));

    // No header at all (status 0) is a failure too.
    ScriptDownloadCallback silent(std::make_unique<Loader>(journal, "loader"));
    silent.onSuccess(request, "");
    silent.onTimeout({.url = {}, .path = {}, .status = 0, .code = RequestError::Code::TimedOut});
    Journal lines = take();
    // Five lines are the loader's "make" and, for each of the two failures, a host report followed
    // by the loader's error. There is no "delete" because the callback is still alive. It is an
    // ASSERT because the checks below index into the list.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "error http://game.test/a\"b.js  0 code 2 loader");
    EXPECT_EQ(lines[3], "@onError {\"error\":\"load\",\"url\":\"\",\"code\":\"0\"}");
    EXPECT_EQ(lines[4], "timeout   0 code 1 loader");
}

TEST_F(NativeContextTest, ParserHostLogErrorNeverTreatsItsFormatAsPrintfFormat)
{
    RecordingContext context(journal);
    context.start();
    s_logLines.clear();
    SystemLogSink previous = setSystemLogSink(&captureLog);
    // One argument for three markers: only %s is replaced, and %d and %n must come out as plain
    // text. Passed to printf, %d would read an argument that is not there and %n would write to
    // memory.
    context.parser->host->logError("bad %d script %s %n", "x.js");
    setSystemLogSink(previous);
    ASSERT_EQ(s_logLines.size(), 1u);
    EXPECT_NE(s_logLines[0].find("bad %d script x.js %n"), std::string::npos);
    context.stop(false);
}

} // namespace
