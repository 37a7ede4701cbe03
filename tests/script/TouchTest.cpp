// Native touch batches (0 begin, 1 end, 2 move, 3 cancel, 4 tap) become DOM
// touch events and clicks on the registered targets.

#include "runtime/core/NativeContext.h"
#include "runtime/script/ScriptEngine.h"
#include "tests/support/RuntimeHarness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ostrel::test {
namespace {

// Starts a runtime with two targets that journal what they receive. Tests send batches through
// touch(), which takes the native route, or call touchLayer.onTouch directly when they need its
// return value, the number of targets reached.
class TouchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RuntimeHarness::Options options;
        // The touch module is not a global by itself. Requiring it here, at the end of the bundle,
        // lets the test scripts reach it by name.
        options.bundleAdditions.push_back("ostrel_native.global.touchLayer = require('touch');");
        h = std::make_unique<RuntimeHarness>(options);
        // The canvas is registered for five touch and click types but handles only "touchstart".
        // For the others it adds no journal entry, yet it still counts as a target. It is also
        // registered before the listener, which fixes the order of delivery.
        h->start("var seen = [];"
                 "function summary(e) {"
                 "  var ids = function (list) { return list.map(function (t) { return t.identifier; }).join(','); };"
                 "  return e.type + ' touches=' + ids(e.touches) + ' changed=' + ids(e.changedTouches) + ' at ' + "
                 "e.pageX + ',' + e.pageY;"
                 "}"
                 "var canvas = { ontouchstart: function (e) { seen.push('handler ' + summary(e) + (e.target === canvas "
                 "? '' : ' wrong target')); } };"
                 "['touchstart', 'touchmove', 'touchend', 'touchcancel', 'click'].forEach(function (type) {"
                 "  touchLayer.addTarget(canvas, type); });"
                 "touchLayer.addTarget(canvas, 'mousedown');"
                 "var listener = { ontouchmove: function (e) { seen.push('listener ' + summary(e)); },"
                 "  ontouchend: function (e) { seen.push('listener ' + summary(e)); },"
                 "  onclick: function (e) { seen.push('click ' + [e.x, e.clientX, e.pageX, e.y, e.clientY, "
                 "e.pageY].join(',')); },"
                 "  ontouchcancel: function (e) { seen.push('listener ' + summary(e)); } };"
                 "['touchmove', 'touchend', 'touchcancel', 'click'].forEach(function (type) { "
                 "touchLayer.addTarget(listener, type); });");
    }

    // The number of ids sets the size of the batch, so xs and ys must be at least as long. Entry i
    // of each list describes the same finger.
    void touch(int type, std::vector<std::int64_t> ids, std::vector<float> xs, std::vector<float> ys)
    {
        h->context().dispatchTouch(type, static_cast<int>(ids.size()), ids.data(), xs.data(), ys.data());
    }

    // Returns the journal and empties it, so each expectation covers only the events since the
    // previous call.
    std::string takeSeen() { return h->string("var s = seen.join(' | '); seen = []; s"); }

    std::unique_ptr<RuntimeHarness> h;
};

// The "touches" list holds the fingers still down, in ascending id order, while "changed" keeps
// the order of the batch: ids 7, 3 give touches 3,7 and changed 7,3. The event's position is that
// of the first changed point. A finger is removed before its "touchend" is sent, so ending 7
// leaves only 3.
TEST_F(TouchTest, TwoFingerSequence)
{
    touch(0, {7, 3}, {10, 20}, {11, 21});
    EXPECT_EQ(takeSeen(), "handler touchstart touches=3,7 changed=7,3 at 10,11");
    touch(2, {3}, {25}, {26});
    EXPECT_EQ(takeSeen(), "listener touchmove touches=3,7 changed=3 at 25,26");
    // The listener's move handler is replaced to capture the event itself. The JSON shows that one
    // coordinate pair fills the screen, client and page fields alike.
    EXPECT_EQ(h->json("(function () { var e; listener.ontouchmove = function (ev) { e = ev; };"
                      " touchLayer.onTouch(2, [3], [30], [31]); return e.touches[0]; })()"),
              R"({"identifier":3,"screenX":30,"clientX":30,"pageX":30,"screenY":31,"clientY":31,"pageY":31,)"
              R"("radiusX":2,"radiusY":2,"rotationAngle":0,"force":1})");
    touch(1, {7}, {10}, {11});
    EXPECT_EQ(takeSeen(), "listener touchend touches=3 changed=7 at 10,11");
    touch(1, {3}, {30}, {31});
    EXPECT_EQ(takeSeen(), "listener touchend touches= changed=3 at 30,31");
}

// An end, a cancel and a move arrive for fingers that never began. None of them may enter the list
// of active touches, so the later begin has to show finger 4 alone.
TEST_F(TouchTest, AnEndWithoutItsBeginLeavesNoPhantomTouches)
{
    touch(1, {9}, {1}, {1});
    touch(3, {8}, {1}, {1});
    touch(2, {5}, {1}, {1});
    takeSeen();
    touch(0, {4}, {2}, {3});
    EXPECT_EQ(takeSeen(), "handler touchstart touches=4 changed=4 at 2,3");
}

TEST_F(TouchTest, TapBecomesAClickWithTheFirstPointOnly)
{
    // Both targets are counted, though the canvas has no click handler. The second point (50, 51)
    // is ignored.
    EXPECT_EQ(h->number("touchLayer.onTouch(4, [1, 2], [40, 50], [41, 51])"), 2);
    EXPECT_EQ(takeSeen(), "click 40,40,40,41,41,41");
}

TEST_F(TouchTest, OneEventReachesEveryTargetWithItselfAsTarget)
{
    // The comparison of target and "this" is made inside each handler, because both receive the
    // same event object and its target changes between calls. The mark left at the end is
    // "listener", the handler that ran last.
    h->run("var got = [];"
           "function keep(name) { return function (e) { got.push([name, e, e.target === this]); e.mark = name; }; }"
           "canvas.ontouchend = keep('canvas'); listener.ontouchend = keep('listener');");
    touch(1, {1}, {0}, {0});
    EXPECT_EQ(h->json("[got.length, got[0][1] === got[1][1], got[0][2], got[1][2], got[1][1].mark]"),
              R"([2,true,true,true,"listener"])");
}

TEST_F(TouchTest, RemovingATargetTakesEveryOccurrence)
{
    // The listener is now registered twice for "touchend", and one removal must take both entries.
    // Removing it from a type with no targets has no effect.
    h->run("touchLayer.addTarget(listener, 'touchend'); touchLayer.removeTarget(listener, 'touchend');"
           "touchLayer.removeTarget(listener, 'nonsense');");
    // The canvas is left for "touchend"; both remain for "touchcancel".
    EXPECT_EQ(h->number("touchLayer.onTouch(1, [1], [0], [0])"), 1);
    EXPECT_EQ(h->number("touchLayer.onTouch(3, [1], [0], [0])"), 2);
}

} // namespace
} // namespace ostrel::test
