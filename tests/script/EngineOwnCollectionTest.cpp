// The engine collects on its own schedule while the main loop runs: objects a script dropped are
// found and finalized with no collection call and no allocation after them, which only the
// engine's own timers (its collections and its sweeper, run by the main loop) can do. The
// engine's full collection runs on a timer too, once a context of its group is let go, and that
// timer needs the engine's main thread set up (its memory-pressure check asks the engine's main
// run loop, which without it is missing and the process ends on a signal).

#include "tests/script/ScriptEngineTestFixture.h"
#include "tests/support/SteppedLoop.h"

#include "platform/loop/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using namespace std::chrono_literals;

namespace ostrel::test {
namespace {

std::atomic<int> s_finalized {0};

void countFinalized(JSObjectRef)
{
    ++s_finalized;
}

JSValueRef makeCounted(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    static JSClassRef counted = [] {
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.className = "Counted";
        definition.finalize = countFinalized;
        return JSClassCreate(&definition);
    }();
    return JSObjectMake(ctx, counted, nullptr);
}

class EngineOwnCollectionTest : public ScriptEngineTest {
protected:
    SteppedLoop m_loop; // before the engine: its thread is the loop's

    void defineMakeCounted()
    {
        JSStringRef name = JSStringCreateWithUTF8CString("makeCounted");
        JSObjectSetProperty(ctx(), JSContextGetGlobalObject(ctx()), name,
                            JSObjectMakeFunctionWithCallback(ctx(), name, makeCounted), kJSPropertyAttributeNone,
                            nullptr);
        JSStringRelease(name);
    }
};

TEST_F(EngineOwnCollectionTest, DroppedObjectsAreFinalizedWhileTheLoopRunsWithoutACollectionCall)
{
    startEngine();
    defineMakeCounted();
    s_finalized = 0;
    // Each dropped as soon as made, beside some plain objects: enough that the engine looks at
    // its heap again soon.
    constexpr int kMade = 20000;
    EXPECT_EQ(number("(function () { var sum = 0; for (var i = 0; i < " + std::to_string(kMade)
                     + "; ++i) { var counted = makeCounted(); counted.index = i; sum += { index: i, name: 'item' + i }"
                       ".name.length > 0; } return sum; })()"),
              kMade);
    // From here on nothing allocates and nothing asks for a collection: the loop only waits.
    // A few may stay a while: one that was still held when a collection came, or one the scan of
    // the stack takes for referenced. Without the loop running the engine's timers, a third of
    // them stay until the script makes more.
    const bool finalized = platform::RunLoop::main().runUntil([] { return s_finalized.load() >= kMade - 100; }, 120s);
    EXPECT_TRUE(finalized) << s_finalized.load() << " of " << kMade << " finalized";
}

TEST_F(EngineOwnCollectionTest, AContextLetGoLeavesAFullCollectionToTheEnginesOwnTimer)
{
    startEngine();
    defineMakeCounted();
    s_finalized = 0;
    // Made and let go at once, with nothing allocated after them.
    constexpr int kKept = 20000;
    EXPECT_EQ(number("(function () { var kept = []; for (var i = 0; i < " + std::to_string(kKept)
                     + "; ++i) { var counted = makeCounted(); counted.index = i; kept.push(counted); }"
                       " kept = null; return "
                     + std::to_string(kKept) + "; })()"),
              kKept);
    // A context of the engine's group let go, as the runtime lets one go when a page ends: the
    // engine takes it for memory abandoned and schedules its full collection's timer, whose
    // memory-pressure check runs on the engine's main run loop. No collection is asked for, and
    // nothing else collects them before that timer: with little abandoned, it waits some
    // seconds, with the loop asleep.
    JSGlobalContextRelease(JSGlobalContextCreateInGroup(JSContextGetGroup(ctx()), nullptr));
    const bool finalized = platform::RunLoop::main().runUntil([] { return s_finalized.load() >= kKept - 100; }, 120s);
    EXPECT_TRUE(finalized) << s_finalized.load() << " of " << kKept << " finalized";
}

} // namespace
} // namespace ostrel::test
