// The mini-game layer in run mode 1: the fixture game's launch and modules, the
// answer functions, the listener table, the host channel, the wx functions
// that work on ostrel_native, the locking at launch and subpackages.

#include "tests/ios/MiniGameFixture.h"

#include <string>

namespace ostrel::test {
namespace {

using MiniGameLaunchTest = MiniGameFixture;

TEST_F(MiniGameLaunchTest, GameRunsOnceItsRequiresResolvedAndHearsTheFirstShow)
{
    start();
    EXPECT_EQ(m_harness->countLogLines("minigame: launched"), 1u);
    // The test has not called onResume yet, so this show belongs to the launch. It has to come
    // after the game's code has run, since only then can the game be listening.
    EXPECT_EQ(m_harness->countLogLines("minigame: show"), 1u);
    // a/b requires ../c.js, /d and ../../e; game.js requires x/./y//z.
    EXPECT_EQ(json("fixture.b"), R"({"name":"a/b","c":"c","d":"d","e":"e"})");
    // The name x/./y//z loses its dot step and its empty step, and the module is known by the
    // short form.
    EXPECT_EQ(text("fixture.z"), "x/y/z");
    // cycle-b asked for cycle-a while cycle-a was loading: it saw what cycle-a had so far.
    EXPECT_EQ(text("fixture.cycle.seenByB"), R"({"before":"a-before"})");
    EXPECT_EQ(text("fixture.cycle.after"), "a-after");
    // A show from the player's resume reaches the game again.
    m_harness->callHandler("onResume");
    EXPECT_EQ(m_harness->countLogLines("minigame: show"), 2u);
}

TEST_F(MiniGameLaunchTest, ModulePathsNormaliseInsideThePackage)
{
    start();
    struct Case {
        const char* from;
        const char* name;
        const char* id;
    };
    // The id each require loads, recorded by a load that reads nothing; the names are new, so
    // none of them is cached yet.
    const Case cases[] = {
        {"a/b", "../c2.js", "c2"},
        {"a/b", "/d2", "d2"},
        {"a/b", "../../e2", "e2"},
        {"launcher", "x/./y//z2", "x/y/z2"},
        {"a/b", "...", "a/..."},
        {"x/y/z", "./q/../r", "x/y/r"},
        {"s_stage2", "stage2/game.js", "stage2/game"},
        {"/lead", "top", "top"},
    };
    // Swapping load on the prototype reaches the modules that require creates itself, so none of
    // the names needs a file in the package. The original stays in the script variable `load`
    // until the cases are done.
    run("var Module = testLayer.loader.ScriptModule;"
        "var loads = []; var load = Module.prototype.load;"
        "Module.prototype.load = function () { loads.push(this.id); this.state = 2; };");
    for (const Case& c : cases) {
        // A name counts from the folder of the requiring module. From a/b that folder is a, so
        // ../c2.js gives c2, with .js dropped; ../../e2 would climb past the root and stops there
        // as e2; /d2 starts at the root; and "..." is an ordinary name, giving a/.... From x/y/z,
        // ./q/../r enters q and leaves it again: x/y/r.
        run(std::string("loads = []; new Module('") + c.from + "').require('" + c.name + "')");
        EXPECT_EQ(json("loads"), std::string("[\"") + c.id + "\"]") << c.from << " + " << c.name;
    }
    // Later requires need the real load again.
    run("Module.prototype.load = load");
    // A cached module answers its exports without loading again.
    EXPECT_EQ(json("new Module('q/w').require('../a/b.js') === fixture.b"), "true");
}

TEST_F(MiniGameLaunchTest, LaunchLocksWxAndHidesTheNativeObject)
{
    start();
    // Only the global name is gone. The layer's modules keep their own reference, and the fixture
    // saved one in testLayer before the launch.
    EXPECT_EQ(text("typeof ostrel_native"), "undefined");
    // The function is taken off wx only; the loader module still offers it, and the channel tests
    // below call it there.
    EXPECT_EQ(text("typeof wx.customPromise"), "undefined");
    EXPECT_EQ(text("typeof wx.onCustomEvent + typeof wx.offCustomEvent"), "undefinedundefined");
    // Counts the functions the game can see after the launch, so adding or removing one on wx
    // means changing this number.
    EXPECT_EQ(text("Object.keys(wx).filter(function (k) { return typeof wx[k] === 'function'; }).length"), "152");
    run("var kept = wx.request; wx.request = function () {};");
    EXPECT_TRUE(truth("wx.request === kept"));
    EXPECT_EQ(m_harness->countLogLines("try to set readonly"), 1u);
    // Neither assignment takes the place of wx.env, while its members can be written. Had the 1
    // been stored, the path set on a number would be lost and the read below would give undefined.
    run("wx.env = 1; wx.env.USER_DATA_PATH = 'x'");
    EXPECT_EQ(text("wx.env.USER_DATA_PATH"), "x");
    run("wx.env = {}");
    EXPECT_EQ(text("typeof wx.env.USER_DATA_PATH"), "string");
    EXPECT_TRUE(truth("GameGlobal === this && typeof sharedCanvas === 'object'"));
    // Timers and frames go on without the global object.
    run("var fired = 0; setTimeout(function () { fired++; }, 0); requestAnimationFrame(function () { fired++; });");
    step(2);
    // Each callback ran exactly once: one from the timer, one from the frame.
    EXPECT_EQ(text("fired"), "2");
}

TEST_F(MiniGameLaunchTest, WxHasItsFunctionsInOrderBeforeTheLaunch)
{
    start();
    // Object.keys lists such names in the order they were added, so the positions checked below
    // show the order in which the layer builds wx.
    run("var names = Object.keys(wx).filter(function (k) { return typeof wx[k] === 'function'; })");
    EXPECT_EQ(text("names.slice(0, 4).join()"), "getSystemInfoSync,getSystemInfo,getUpdateManager,onShow");
    // The launch removed the last three.
    EXPECT_EQ(text("names.slice(-3).join()"), "offGyroscopeChange,startGyroscope,stopGyroscope");
    // Positions count from 0. A function added or moved ahead of either one shifts its number.
    EXPECT_EQ(text("names.indexOf('getFileSystemManager') + ' ' + names.indexOf('loadSubpackage')"), "87 27");
    // The cloud object is there with its 17 members, but database() hands the game nothing to work
    // with.
    EXPECT_EQ(text("Object.keys(wx.cloud).length + ' ' + typeof wx.cloud.database()"), "17 undefined");
}

TEST_F(MiniGameLaunchTest, CodeFromTextIsSwitchedOff)
{
    start();
    // The text 'return this' is a common way to find the global object, and it gets an answer of
    // its own: a function that returns an empty object. So such code goes on running but does not
    // get the global. The two-argument call below gets undefined instead.
    EXPECT_EQ(json("Function('return this')()"), "{}");
    EXPECT_FALSE(truth("Function('return this')() === this"));
    EXPECT_EQ(text("typeof Function('a', 'return a')"), "undefined");
    // A construct call cannot answer undefined; it answers an object that runs nothing.
    EXPECT_EQ(text("typeof new Function('a', 'return a')"), "object");
    // The replacement has to share the prototype of the real Function and be its constructor.
    // Otherwise instanceof would fail for ordinary functions, or their constructor property would
    // lead back to the real one.
    EXPECT_TRUE(truth("(function () {}) instanceof Function && (function () {}).constructor === Function"));
    EXPECT_EQ(text("eval === null"), "true");
    // These constructors have no global names; they are reached through the prototype of a
    // function literal, so each of the three has to be switched off there.
    const char* constructors[] = {"async function () {}", "function* () {}", "async function* () {}"};
    for (const char* literal : constructors) {
        run(std::string("var ran = false; var made = Object.getPrototypeOf(") + literal
            + ").constructor('GameGlobal.ran = true');");
        // A top-level var is also a member of GameGlobal, so text that ran would turn the last
        // word into true. The undefined shows that no function came back that could be called
        // later.
        EXPECT_EQ(text("typeof made + ' ' + typeof ran + ' ' + GameGlobal.ran"), "undefined boolean false") << literal;
    }
    // A text handler cannot be evaluated when its timer fires.
    run("GameGlobal.textTimer = 0; setTimeout('GameGlobal.textTimer = 1', 0)");
    step(2);
    EXPECT_EQ(text("GameGlobal.textTimer"), "0");
}

using MiniGameChannelTest = MiniGameFixture;

TEST_F(MiniGameChannelTest, AnswerFunctionsFillErrMsg)
{
    start();
    struct Case {
        const char* call;
        const char* expected;
    };
    // The argument after the options is the result, or the function's name if it is a string. A
    // missing or empty errMsg becomes the name with :ok or :fail, or the bare word without a name.
    // A result that is no object, such as 7, counts as empty, and an errMsg with text is kept. A
    // failed parameter check puts its message where the name would stand.
    const Case cases[] = {
        {"channel.callSuccess(o, 'hideKeyboard')", R"(["s:hideKeyboard:ok","c:hideKeyboard:ok"])"},
        {"channel.callSuccess(o, {}, 'downloadFile')", R"(["s:downloadFile:ok","c:downloadFile:ok"])"},
        {"channel.callSuccess(o, {})", R"(["s:ok","c:ok"])"},
        {"channel.callSuccess(o, 7, 'x')", R"(["s:x:ok","c:x:ok"])"},
        {"channel.callSuccess(o, {errMsg: 'kept'}, 'x')", R"(["s:kept","c:kept"])"},
        {"channel.callFail(o, {errMsg: ''})", R"(["f:fail","c:fail"])"},
        {"channel.callFail(o, 'getStorage')", R"(["f:getStorage:fail","c:getStorage:fail"])"},
        {"channel.checkStringParam('request', o, 'url')",
         R"(["f:parameter.url should be String instead of undefined:fail","c:parameter.url should be String instead of undefined:fail"])"},
    };
    // opts() also empties the log, so each case starts afresh.
    run("var channel = testLayer.channel; var log;"
        "function opts() { log = []; return { success: function (r) { log.push('s:' + r.errMsg); },"
        "  fail: function (r) { log.push('f:' + r.errMsg); }, complete: function (r) { log.push('c:' + r.errMsg); } }; "
        "}");
    for (const Case& c : cases) {
        run(std::string("var o = opts(); ") + c.call);
        // Read without a step: these answers run inside the call, unlike the Async ones in the
        // next test.
        EXPECT_EQ(json("log"), c.expected) << c.call;
    }
    // A valid parameter gives true, so the caller can go on.
    EXPECT_EQ(text("channel.checkStringParam('request', {url: 'u'}, 'url')"), "true");
}

TEST_F(MiniGameChannelTest, AsyncAnswersComeInALaterFrameAndOnlyWithCallbacks)
{
    start();
    run("var channel = testLayer.channel; var log = [];"
        "channel.callSuccessAsync({ fail: function () { log.push('fail only'); } }, {}, 'a');"
        "channel.callFailAsync({ success: function () { log.push('success only'); } }, {}, 'b');"
        "channel.callSuccessAsync({ success: function (r) { log.push('s ' + r.errMsg); },"
        "  complete: function (r) { log.push('c ' + r.errMsg); } }, {}, 'c');"
        "channel.callFailAsync({ complete: function (r) { log.push('c ' + r.errMsg); } }, 'd');"
        "channel.callSuccessAsync(null, {}); channel.callSuccessAsync('text', {});");
    // Even the calls that have a matching callback leave the log empty until a frame has run.
    EXPECT_EQ(json("log"), "[]");
    step(2);
    // The calls 'a' and 'b' have only the callback for the other outcome, so they leave nothing,
    // and options that are null or a string are passed over without an exception. The rest keep
    // their order: success before complete, 'c' before 'd'.
    EXPECT_EQ(json("log"), R"(["s c:ok","c c:ok","c d:fail"])");
}

TEST_F(MiniGameChannelTest, EmitterCopiesItsListenersAndOffRules)
{
    start();
    // Each run of g adds one more listener h, which makes it visible whether an emit walks the
    // live list or a copy.
    run("var E = testLayer.channel.RuntimeEventEmitter; var e = new E(); var log = [];"
        "function f() { log.push('f'); } function g() { log.push('g'); e.on('t', function h() { log.push('h'); }); }"
        "e.on('t', f); e.on('t', f); e.on('t', g);");
    // A listener added during the emit runs from the next emit on; a twice-added one twice.
    run("e.emit('t')");
    EXPECT_EQ(json("log"), R"(["f","f","g"])");
    run("log = []; e.off('t', f); e.emit('t')");
    // off took away one of the two f entries, not both. The h comes from the g of the first emit;
    // the h that this emit adds is not heard yet.
    EXPECT_EQ(json("log"), R"(["f","g","h"])");
    run("e.off('t'); log = []");
    // Without a function, off drops all listeners of the type, including the h entries, and emit
    // reports with false that nobody was there.
    EXPECT_EQ(text("e.emit('t')"), "false");
    // The first off names a type that has no listeners left and must do nothing; the second
    // removes the only listener of 'one'.
    run("e.off('t', function () {}); e.on('one', f); e.off('one', f)");
    EXPECT_EQ(text("e.emit('one')"), "false");
    // Arguments: up to two; the listener is its own this.
    run("var seen; e.on('self', function me() { seen = this === me; }); e.emit('self')");
    EXPECT_EQ(text("seen"), "true");
    run("e.on('count', function () { seen = arguments.length; }); e.emit('count', 1, 2, 3)");
    // Three values were passed to emit, and the third is dropped.
    EXPECT_EQ(text("seen"), "2");
    struct Case {
        const char* call;
        const char* message;
    };
    // The type is checked as well as the listener, so a function in the type's place is refused.
    // The last case shows that wx.onShow lets the emitter's own check reach the game.
    const Case errors[] = {
        {"e.on('t', 1)", "on only accepts instances of Function"},
        {"e.on(f, f)", "event type undefined"},
        {"e.off('t', 1)", "off only takes instances of Function"},
        {"wx.onShow(undefined)", "on only accepts instances of Function"},
    };
    // The exception is caught in the script and its message returned, because an exception that
    // leaves the script would fail the test. 'none' would mean that nothing was thrown.
    for (const Case& c : errors)
        EXPECT_EQ(text(std::string("(function () { try { ") + c.call
                       + "; return 'none'; } catch (x) { return x.message; } })()"),
                  c.message)
            << c.call;
    // A throwing listener ends its emit.
    run("log = []; e.on('stop', function () { throw new Error('x'); }); e.on('stop', f);"
        "try { e.emit('stop'); } catch (x) {}");
    // The exception reaches the caller of emit, and f, registered after the thrower, does not run.
    EXPECT_EQ(json("log"), "[]");
    // An 'error' event that nobody listens for is logged and answered with false; it does not
    // throw.
    EXPECT_EQ(text("e.emit('error')"), "false");
    EXPECT_EQ(m_harness->countLogLines("unhandled error event"), 1u);
}

TEST_F(MiniGameChannelTest, GlobalEventWithIdIsAnsweredWithEveryListenersResult)
{
    start();
    run("testLayer.channel.onRuntimeEvent('ask', function (d) { return d.n; });"
        "testLayer.channel.onRuntimeEvent('ask', function () { throw new Error('no'); });");
    m_host->send("RTGlobalEvent", R"({"cmd":"ask","id":7,"data":{"n":1}})");
    m_host->send("RTGlobalEvent", R"({"cmd":"nobody","id":"x"})");
    // Sending alone reaches no listener; the events are handled when the next frame runs.
    EXPECT_TRUE(m_host->values("RTGlobalCallback").empty());
    step();
    std::vector<std::string> answers = m_host->values("RTGlobalCallback");
    ASSERT_EQ(answers.size(), 2u);
    // A listener that throws gets null in its place and does not keep the others' results from the
    // host, although a plain emit would end there. `ret` follows the order of registration.
    EXPECT_EQ(answers[0], R"({"cmd":"ask","id":7,"ret":[1,null]})");
    // The host is answered even when nobody listens, so it is not left waiting. The id goes back
    // as it came, here as a string and above as a number.
    EXPECT_EQ(answers[1], R"({"cmd":"nobody","id":"x","ret":[]})");
    // Without an id the event is only emitted; custom events come this way too.
    run("var heard = []; wx.onError(function (e) { heard.push(e); });");
    m_host->send("RTGlobalEvent", R"({"cmd":"error","data":{"message":"m"}})");
    step();
    EXPECT_EQ(json("heard"), R"([{"message":"m"}])");
    // Still the two answers from before: the event without an id added none.
    EXPECT_EQ(m_host->values("RTGlobalCallback").size(), 2u);
}

TEST_F(MiniGameChannelTest, RuntimeCallEndsAtTheHostsFirstAnswer)
{
    start();
    run("var log = []; new testLayer.channel.RuntimeCall('login@', { timeout: 5, success: function () {},"
        "  fail: function (r) { log.push('fail ' + r.errMsg); }, complete: function (r) { log.push('complete ' + "
        "r.errMsg); } });");
    std::vector<std::string> created = m_host->values("RTObjCreate");
    ASSERT_EQ(created.size(), 1u);
    // Announced at once, with the functions left out of the data. The id is 1, so nothing during
    // the launch took one.
    EXPECT_EQ(created[0], R"({"type":"login@","obj":1,"data":{"timeout":5}})");
    m_host->sendObjectMessage(1, "fail", R"({"errMsg":"x"})");
    // Both answers are on their way before the frame runs, so the second meets a call that has
    // already ended and must be dropped.
    m_host->sendObjectMessage(1, "success", R"({"errMsg":"late"})");
    step();
    EXPECT_EQ(json("log"), R"(["fail x","complete x"])");
    // The call tells the host itself that its object is done, once, without the game doing
    // anything.
    EXPECT_EQ(m_host->values("RTObjDestroy"), std::vector<std::string> {R"({"obj":1})"});
    // A host that answers by itself, a frame later; ids go on from the last one.
    m_host->answerCalls("custom.pay", "success", R"({"order":9})");
    // The name 'pay' is announced as custom.pay, which is the type the host was told to answer
    // above.
    run("var paid; testLayer.loader.customPromise('pay', { success: function (r) { paid = r; } });");
    EXPECT_EQ(text("typeof paid"), "undefined");
    step();
    EXPECT_EQ(json("paid"), R"({"order":9})");
    EXPECT_EQ(m_host->values("RTObjDestroy").back(), R"({"obj":2})");
}

TEST_F(MiniGameChannelTest, HostMessagesThatAreNotJsonAreReportedAndDropped)
{
    start();
    // Drops the launch's lines, so the count below comes from these two messages.
    m_harness->clearLog();
    m_host->send("RTGlobalEvent", "not json");
    // No object 99 was made; its message is well-formed JSON and only lacks a receiver.
    m_host->sendObjectMessage(99, "success", "{}");
    step();
    // A lower bound, because the test leaves open whether the message to the unknown object is
    // reported as well.
    EXPECT_GE(m_harness->countLogLines("JS Error"), 1u);
}

using MiniGameApiTest = MiniGameFixture;

TEST_F(MiniGameApiTest, SystemInfoAndMenuRectangleFollowTheWindow)
{
    start();
    EXPECT_EQ(text("[wx.getSystemInfoSync().vendor, wx.getSystemInfoSync().SDKVersion,"
                   " wx.getSystemInfoSync().benchmarkLevel].join()"),
              "ostrel,2.6.2,100");
    EXPECT_EQ(
        text(
            "var i = wx.getSystemInfoSync(); [i.pixelRatio, i.devicePixelRatio, i.windowWidth, i.screenHeight].join()"),
        "2,2,375,667");
    EXPECT_EQ(
        text("Object.keys(wx.getSystemInfoSync()).join()"),
        "statusBarHeight,language,version,fontSizeSetting,SDKVersion,benchmarkLevel,battery,wifiSignal,vendor,"
        "brand,model,pixelRatio,devicePixelRatio,screenWidth,screenHeight,windowWidth,windowHeight,system,platform");
    run("var answered; wx.getSystemInfo({ success: function (r) { answered = r.errMsg; } })");
    // Read without a step: the callback runs within the call.
    EXPECT_EQ(text("answered"), "getSystemInfo:ok");
    // right and bottom are distances, and they are not measured alike. With the 375 x 667 window,
    // left is 375 - 15 - 75 = 285 and bottom is 667 - 15 - 30 = 622.
    EXPECT_EQ(json("wx.getMenuButtonBoundingClientRect()"),
              R"({"width":75,"height":30,"top":15,"right":15,"bottom":622,"left":285})");
}

TEST_F(MiniGameApiTest, TouchesFollowTheFingersDown)
{
    start();
    run("var events = []; function note(e) { events.push(e.type + ' ' + e.touches.map(function (t) { return "
        "t.identifier; })"
        "  + ' / ' + e.changedTouches.map(function (t) { return t.identifier + '@' + t.pageX + ',' + t.clientY; })); }"
        "wx.onTouchStart(note); wx.onTouchMove(note); wx.onTouchEnd(note); wx.onTouchCancel(note);");
    // The arguments are the action, then the ids, the x and the y values, matched by position. Of
    // the actions used here 0 starts, 2 moves and 1 ends a touch, while 4 leaves no event in the
    // list.
    m_harness->callHandler("onTouch", "0, [0, 1], [10, 20], [30, 40]");
    m_harness->callHandler("onTouch", "2, [1], [25], [45]");
    m_harness->callHandler("onTouch", "1, [0], [10], [30]");
    m_harness->callHandler("onTouch", "4, [1], [25], [45]");
    m_harness->callHandler("onTouch", "1, [1], [25], [45]");
    // Two fingers in one call make one event. `touches` holds the fingers still down and
    // `changedTouches` those the call is about: the move lists 0 and 1 against 1 alone, and a
    // finger that ends is already missing from the first list but still in the second.
    EXPECT_EQ(json("events"),
              R"(["touchStart 0,1 / 0@10,30,1@20,40","touchMove 0,1 / 1@25,45",)"
              R"("touchEnd 1 / 0@10,30","touchEnd  / 1@25,45"])");
}

TEST_F(MiniGameApiTest, ExitSendsExitRuntimeInTheNextTimerPass)
{
    start();
    run("var exited = []; wx.exitMiniProgram({ success: function (r) { exited.push(r.errMsg); },"
        "  complete: function () { exited.push('complete'); } })");
    step();
    EXPECT_EQ(json("exited"), R"(["exitMiniProgram:ok","complete"])");
    // The callbacks have a pass of their own first, so the game has heard its answer before the
    // host is told to end the runtime.
    EXPECT_TRUE(m_host->values("exitRuntime").empty());
    step();
    EXPECT_EQ(m_host->values("exitRuntime"), std::vector<std::string> {""});
}

TEST_F(MiniGameApiTest, LaunchOptionsAndDebugSwitch)
{
    setOptionValue("wx.launchOptions", "{\"scene\":1001}");
    start();
    EXPECT_EQ(json("wx.getLaunchOptionsSync()"), R"({"scene":1001})");
    // Changed after the launch, and the next call already sees it: the option is read at each call
    // and not kept.
    setOptionValue("wx.launchOptions", "not json");
    // Also drops the launch's own show line, so the count after onResume is 1 and not 2.
    m_harness->clearLog();
    EXPECT_EQ(json("wx.getLaunchOptionsSync()"), "{}");
    EXPECT_EQ(m_harness->countLogLines("wx.launchOptions is not JSON"), 1u);
    // A show still reaches the game.
    m_harness->callHandler("onResume");
    EXPECT_EQ(m_harness->countLogLines("minigame: show"), 1u);
    run("var debug = []; wx.setEnableDebug({ enableDebug: false, success: function (r) { debug.push(r.errMsg); },"
        "  complete: function (r) { debug.push(r.errMsg); } })");
    step();
    EXPECT_EQ(json("debug"), R"(["setEnableDebug:ok","setEnableDebug:ok"])");
}

TEST_F(MiniGameApiTest, StorageTextsOnSqlite)
{
    // Has to come before start(), which reads the options when it sets up the storage. The test
    // after this one leaves it out and gets storage without a list of keys.
    setOptionValue("localStorageDb", "storage.db");
    start();
    run("wx.setStorageSync('empty', undefined); wx.setStorageSync('n', {a: 1});");
    // A stored undefined and a key that was not stored both read as an empty string, not as
    // undefined.
    EXPECT_EQ(json("wx.getStorageSync('empty')"), "\"\"");
    EXPECT_EQ(json("wx.getStorageSync('missing')"), "\"\"");
    // An object comes back as an object, not as its text.
    EXPECT_EQ(json("wx.getStorageSync('n')"), R"({"a":1})");
    run("var got = []; function rec(tag) { return { success: function (r) { got.push(tag + ' ok ' + "
        "JSON.stringify(r)); },"
        "  fail: function (r) { got.push(tag + ' fail ' + r.errMsg); } }; }"
        "wx.getStorage(Object.assign(rec('missing'), { key: 'missing' }));"
        "wx.getStorage(Object.assign(rec('n'), { key: 'n' }));"
        "wx.getStorage(rec('nokey')); wx.setStorage(rec('setnokey'));"
        "wx.removeStorage(Object.assign(rec('remove'), { key: 'empty' }));");
    // A call without a key fails at once, inside the call. The calls that have a key answer in a
    // later frame.
    EXPECT_EQ(json("got"), R"(["nokey fail getStorage:fail","setnokey fail setStorage:fail"])");
    step();
    EXPECT_EQ(json("got"),
              R"(["nokey fail getStorage:fail","setnokey fail setStorage:fail",)"
              R"("missing fail getStorage:fail data not found",)"
              R"("n ok {\"errMsg\":\"getStorage:ok\",\"data\":{\"a\":1}}",)"
              R"("remove ok {\"errMsg\":\"removeStorage:ok\"}"])");
    run("var info; wx.getStorageInfo({ success: function (r) { info = r; } })");
    step();
    // 'empty' was removed above, which leaves 'n' alone. errMsg is the bare "ok" here, without the
    // function's name.
    EXPECT_EQ(text("[info.keys.join(), info.limitSize, info.errMsg, typeof info.currentSize].join(' ')"),
              "n 10240 ok number");
    EXPECT_EQ(text("wx.getStorageInfoSync().keys.join()"), "n");
    run("wx.clearStorageSync()");
    EXPECT_EQ(text("wx.getStorageInfoSync().keys.length"), "0");
}

TEST_F(MiniGameApiTest, UserDefaultsStorageHasNoKeyList)
{
    start();
    run("wx.setStorageSync('k', 1); var info = []; wx.getStorageInfo({ fail: function (r) { info.push(r.errMsg); } "
        "});");
    // The prefix is 19 characters long and must stand at the start; a longer text means that a
    // reason follows, and its wording is left open.
    EXPECT_EQ(text("info.length + ' ' + info[0].indexOf('getStorageInfo:fail') + ' ' + (info[0].length > 19)"),
              "1 0 true");
    EXPECT_EQ(text("typeof wx.getStorageInfoSync()"), "undefined");
    // Reading and writing single values works even though the keys cannot be listed.
    EXPECT_EQ(text("wx.getStorageSync('k')"), "1");
}

TEST_F(MiniGameApiTest, SensorsKeepTheirFirstRateAndMotionStartsEachTime)
{
    start();
    run("var readings = []; wx.onAccelerometerChange(function (r) { readings.push('f'); });"
        "wx.onAccelerometerChange(function (r) { readings.push('g ' + r.x); });"
        "wx.startAccelerometer({ interval: 'game' });"
        "wx.startDeviceMotionListening({ interval: 'ui' }); wx.startDeviceMotionListening({});"
        "wx.onCompassChange(function () {}); wx.startCompass({});"
        "wx.stopAccelerometer(); wx.stopAccelerometer();");
    // Each entry is the sensor, then the rate. The accelerometer and the compass are both listened
    // to and started, yet each shows one start. Device motion, sensor 3, starts at every call: 2
    // for 'ui', 3 with no interval. The second stop finds nothing running and sends nothing.
    EXPECT_EQ(sensorCalls, (std::vector<std::string> {"start 1 3", "start 3 2", "start 3 3", "start 2 3", "stop 1"}));
    m_host->send("RTGlobalEvent", R"({"cmd":"AccelerometerChange","data":{"x":0.5,"y":0,"z":1}})");
    step();
    // Only the second listener hears the reading: a change listener replaces the one before it and
    // is not added to it.
    EXPECT_EQ(json("readings"), R"(["g 0.5"])");
    EXPECT_EQ(text("(function () { try { wx.onGyroscopeChange(3); } catch (x) { return x.message; } })()"),
              "onGyroscopeChange should accepts a function instead of number");
    run("var started; wx.startGyroscope({ success: function (r) { started = r.errMsg; } })");
    step();
    EXPECT_EQ(text("started"), "startGyroscope:ok");
}

// Every layer of wx is in place: no function is left answering "not available".
TEST_F(MiniGameApiTest, NoFunctionIsLeftNotAvailable)
{
    start();
    run("var answers = Object.keys(wx).filter(function (name) {"
        " return typeof wx[name] === 'function' && /:fail not available/.test(wx[name].toString()); });");
    // The functions are judged by their source text and not called, so the check has no effects.
    // It finds only functions whose own body holds that message.
    EXPECT_EQ(json("answers"), "[]");
}

TEST_F(MiniGameApiTest, LogManagerWritesDatedLines)
{
    start();
    run("wx.getLogManager().info('text', 3, {a: 1}); wx.getLogManager().warn(); GameGlobal.same ="
        " wx.getLogManager() === wx.getLogManager();");
    // Arguments are joined with spaces, and objects are written as JSON.
    EXPECT_EQ(m_harness->countLogLines("[info] text 3 {\"a\":1}"), 1u);
    // A call without arguments writes no line at all, not an empty one.
    EXPECT_EQ(m_harness->countLogLines("[warn]"), 0u);
    EXPECT_TRUE(truth("GameGlobal.same"));
}

using MiniGameSubpackageTest = MiniGameFixture;

TEST_F(MiniGameSubpackageTest, HttpsSubpackageRunsItsEntry)
{
    HttpTestServer packs(HttpTestServer::Tls::TestCa);
    std::string zip = fileBytes(miniGameFixture("stage2.zip"));
    // The archive is captured by value, so the handler has its own copy whenever a request comes
    // in.
    packs.server().Get("/packs/stage2.zip", [zip](const httplib::Request&, httplib::Response& response) {
        response.set_content(zip, "application/zip");
    });
    // The pack's address is this prefix, the subpackage's name and .zip, which gives
    // /packs/stage2.zip as served above.
    setOptionValue("wx.packHost", packs.url("/packs/"));
    start();
    run("var result = []; var task = wx.loadSubpackage({ name: 'stage2',"
        "  success: function (r) { result.push('ok ' + r.errMsg); }, fail: function (r) { result.push('fail ' + "
        "r.errMsg); } });"
        "var progress = []; task.onProgressUpdate(function (p) { progress.push(p.progress); });");
    ASSERT_TRUE(waitFor("result.length > 0")) << json("result");
    // The first ok is the test's own mark for success, the second is the errMsg.
    EXPECT_EQ(json("result"), R"(["ok ok"])");
    EXPECT_EQ(text("GameGlobal.stage2Runs"), "1");
    EXPECT_EQ(m_harness->countLogLines("minigame: stage2 stage2/helper"), 1u);
    // every() is true for an empty list, so no progress event is demanded; the check only rules
    // out values such as NaN or infinity.
    EXPECT_TRUE(truth("progress.every(function (p) { return isFinite(p); })"));
}

TEST_F(MiniGameSubpackageTest, RefusedAndMissingSubpackagesFail)
{
    HttpTestServer other;
    std::string zip = fileBytes(miniGameFixture("stage2.zip"));
    // Every path below /packs/ would be answered with a good archive, so a failure here comes from
    // the layer and not from the server.
    other.server().Get(R"(/packs/.*)", [zip](const httplib::Request&, httplib::Response& response) {
        response.set_content(zip, "application/zip");
    });
    setOptionValue("wx.packHost", other.url("/packs/"));
    start();
    struct Case {
        const char* name;
        const char* errMsg;
    };
    const Case cases[] = {
        // Plain http from a server that is not the game's own.
        {"stage2", "download subpackage failed"},
        {"unlisted", "subpackage(unlisted) not found"},
        {"climber", "subpackage(climber) not found"},
        {"absolute", "subpackage(absolute) not found"},
    };
    for (const Case& c : cases) {
        run(std::string("var result = []; wx.loadSubpackage({ name: '") + c.name
            + "', success: function () { result.push('ok'); }, fail: function (r) { result.push(r.errMsg); } });");
        ASSERT_TRUE(waitFor("result.length > 0")) << c.name;
        EXPECT_EQ(text("result.join()"), c.errMsg) << c.name;
    }
    EXPECT_EQ(text("typeof GameGlobal.stage2Runs"), "undefined");
    // All four were turned down before any request was sent, the listed 'stage2' included.
    EXPECT_EQ(other.requestCount(), 0u);
    // A missing name is thrown at the caller and does not go to the fail callback.
    EXPECT_EQ(text("(function () { try { wx.loadSubpackage({}); } catch (x) { return x.message; } })()"),
              "param.name is un defined");
}

TEST_F(MiniGameSubpackageTest, ArchiveWithoutItsEntryFails)
{
    HttpTestServer own;
    // The archive holds stage2/game.js, not hollow/game.js.
    std::string zip = fileBytes(miniGameFixture("stage2.zip"));
    own.server().Get("/packs/hollow.zip", [zip](const httplib::Request&, httplib::Response& response) {
        response.set_content(zip, "application/zip");
    });
    setOptionValue("wx.packHost", own.url("/packs/"));
    // The server is the game's own origin here, which is why plain http is allowed, unlike in the
    // test before.
    start(own.url("/index.html"));
    run("var result = []; wx.loadSubpackage({ name: 'hollow', success: function () { result.push('ok'); },"
        "  fail: function (r) { result.push(r.errMsg); } });");
    ASSERT_TRUE(waitFor("result.length > 0"));
    // The same message as for a name that is not listed, although the download itself worked. The
    // request count below tells the two apart.
    EXPECT_EQ(text("result.join()"), "subpackage(hollow) not found");
    // The archive's stage2/game.js is not run in place of the missing entry.
    EXPECT_EQ(text("typeof GameGlobal.stage2Runs"), "undefined");
    EXPECT_EQ(own.requestCount(), 1u);
}

} // namespace
} // namespace ostrel::test
