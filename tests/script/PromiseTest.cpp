// The page's Promise: asynchronous callbacks from a timer pass, the exact
// error texts, and the once-per-frame report of rejections nobody handled.

#include "tests/support/RuntimeHarness.h"

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

class PromiseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Wraps the native uncaughtPromise before any test script runs. The original is passed in
        // as an argument, so it is held before the property is replaced, and it is still called
        // with ostrel_native as this. A report therefore leaves two entries, first "native:" with
        // the message, then "event:" with the reason as text.
        h.start("var out = []; var reports = [];"
                "ostrel_native.uncaughtPromise = (function (native) {"
                "  return function (promise, stack) { reports.push('native:' + stack.message); "
                "native.call(ostrel_native, promise, stack); };"
                "})(ostrel_native.uncaughtPromise);"
                "window.addEventListener('unhandledrejection', function (e) { reports.push('event:' + "
                "String(e.reason)); });");
    }

    RuntimeHarness h;
};

TEST_F(PromiseTest, CallbacksRunInALaterTimerPass)
{
    h.run("Promise.resolve(1).then(function (v) { out.push('then:' + v); }); out.push('sync');");
    EXPECT_EQ(h.json("out"), R"(["sync"])");
    // Promise jobs run from a 1 ms timer: the first frame's update fires it.
    h.step();
    EXPECT_EQ(h.json("out"), R"(["sync","then:1"])");
}

TEST_F(PromiseTest, ChainsAdoptionFinallyAllAndRace)
{
    // The first chain takes the value 2 from the inner promise, gets 3 from the returned thenable,
    // throws 'e3' and catches it. The last line pushes two booleans at once, showing that
    // resolve() makes real instances of the page's Promise.
    h.run("new Promise(function (resolve) { resolve(Promise.resolve(2)); })"
          "  .then(function (v) { out.push('adopted:' + v); return { then: function (ok) { ok(v + 1); } }; })"
          "  .then(function (v) { out.push('thenable:' + v); throw new Error('e' + v); })"
          "  .catch(function (e) { out.push('caught:' + e.message); })"
          "  .finally(function () { out.push('finally'); });"
          "Promise.all([1, Promise.resolve(2), { then: function (ok) { ok(3); } }])"
          "  .then(function (v) { out.push('all:' + JSON.stringify(v)); });"
          "Promise.all([]).then(function (v) { out.push('empty:' + JSON.stringify(v)); });"
          "Promise.race([new Promise(function () {}), Promise.resolve('fast')])"
          "  .then(function (v) { out.push('race:' + v); });"
          "out.push(Promise.resolve(1) instanceof Promise, Promise.resolve(1).constructor === Promise);");
    h.step(4);
    // The chains are independent, so their entries are sorted instead of fixing how they
    // interleave. slice() copies first and leaves out in its real order.
    EXPECT_EQ(h.json("out.slice().sort()"),
              R"(["adopted:2","all:[1,2,3]","caught:e3","empty:[]","finally","race:fast","thenable:3",true,true])");
    // The error thrown in the chain was caught further down, so it must not count as unhandled.
    EXPECT_EQ(h.json("reports"), "[]");
}

TEST_F(PromiseTest, ErrorTexts)
{
    // The timeout is needed: while the executor runs, self is not yet assigned, and resolving at
    // once would pass undefined instead of the promise itself. The variable same needs no timeout,
    // since its callback runs only after then() has returned. Note that a bad argument gives a
    // plain Error from all() but a TypeError from race().
    h.run("function message(f) { try { f(); return 'no throw'; } catch (e) { return e.constructor.name + ': ' + "
          "e.message; } }"
          "out.push(message(function () { new Promise(5); }));"
          "out.push(message(function () { Promise(function () {}); }));"
          "var self = new Promise(function (resolve) { setTimeout(function () { resolve(self); }, 0); });"
          "self.catch(function (e) { out.push(e.constructor.name + ': ' + e.message); });"
          "var p = Promise.resolve(1); var same = p.then(function () { return same; });"
          "same.catch(function (e) { out.push(e.message); });"
          "Promise.all('x').catch(function (e) { out.push(e.constructor.name + ': ' + e.message); });"
          "Promise.race('x').catch(function (e) { out.push(e.constructor.name + ': ' + e.message); });");
    h.step(3);
    EXPECT_EQ(
        h.json("out.slice().sort()"),
        R"js(["A promises callback cannot return that same promise.","Error: Array Methods must be provided an Array",)js"
        R"js("TypeError: Failed to construct 'Promise': Please use the 'new' operator, this object constructor cannot be called as a function.",)js"
        R"js("TypeError: You cannot resolve a promise with itself","TypeError: You must pass a resolver function as the first argument to the promise constructor",)js"
        R"js("TypeError: You must pass an array to race."])js");
}

struct RejectionCase {
    const char* name;
    const char* script;
    const char* reports;
};

TEST_F(PromiseTest, UnhandledRejectionsAreReportedOnceAtTheNextFrame)
{
    // In "then without handler only" the parent counts as handled because then() was called on it,
    // and the child takes over the reason, so one pair of entries is expected and not two. The two
    // entries of a pair differ for error objects: for r5 the native side has the message "r5", the
    // event has "Error: r5".
    const RejectionCase cases[] = {
        {"reject alone", "Promise.reject('r1');", R"(["native:r1","event:r1"])"},
        {"catch in the same turn", "Promise.reject('r2').catch(function () {});", "[]"},
        {"then without handler, then catch", "Promise.reject('r3').then(function () {}).catch(function () {});", "[]"},
        {"then without handler only",
         "window.parent3 = Promise.reject('r4'); window.child3 = parent3.then(function () {});",
         R"(["native:r4","event:r4"])"},
        {"throw in a callback", "Promise.resolve().then(function () { throw new Error('r5'); });",
         R"(["native:r5","event:Error: r5"])"},
        {"handled by all", "Promise.all([Promise.reject('r6')]).catch(function () {});", "[]"},
        {"executor throws", "new Promise(function () { throw new TypeError('r7'); });",
         R"(["native:r7","event:TypeError: r7"])"},
    };
    for (const RejectionCase& c : cases) {
        // All the cases share one page, so the list is emptied before each of them.
        h.run("reports = [];");
        h.run(c.script);
        // Runs on past the frame that reports, so a rejection reported again in a later frame
        // would add entries and fail the exact comparison.
        h.step(4);
        EXPECT_EQ(h.json("reports"), c.reports) << c.name;
    }
    // The rejection left by "then without handler only" is the child's, not the parent's.
    EXPECT_EQ(h.countLogLines("Uncaught (in promise): Error: r4"), 1u);
}

TEST_F(PromiseTest, HandlerAttachedBeforeTheNextFrameIsNeverReported)
{
    // Rejected during a tick, handled by a timer of the same frame: the report point is the
    // start of the next frame, which finds it handled.
    h.run("requestAnimationFrame(function () {"
          "  var p = Promise.reject('soon');"
          "  setTimeout(function () { p.catch(function () { out.push('handled'); }); }, 0);"
          "});");
    h.step(3);
    EXPECT_EQ(h.json("reports"), "[]");
    // Proves that the promise was rejected and its handler ran; without this, an empty report list
    // could also mean that nothing happened at all.
    EXPECT_EQ(h.json("out"), R"(["handled"])");

    // Handled only a frame later: reported once, and not again.
    h.run("window.late = Promise.reject('late');");
    // A single frame, enough for the report to be made before the handler is attached below. The
    // list was still empty at the check above, so it needs no reset, and the three frames that
    // follow must add nothing to this one pair.
    h.step();
    h.run("late.catch(function () {});");
    h.step(3);
    EXPECT_EQ(h.json("reports"), R"(["native:late","event:late"])");
}

} // namespace
} // namespace ostrel::test
