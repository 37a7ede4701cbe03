/*
 * Drives gravity particle systems through emission, completion, stopping, measuring and decoded
 * commands, without a real clock or real randomness. The fixture gives the tables an update list
 * and a completion handler; start() puts a system on that list, and the tests advance it by
 * running the list with a step in milliseconds. When a finite system has finished and its
 * particles are gone, it leaves the list and the handler is called, which may restart or destroy
 * it. Settings are pairs of slot number and value.
 */
#include "runtime/nr/display/ParticleSystem.h"
#include "runtime/nr/display/DisplayList.h"
#include "runtime/nr/display/DisplayObjectContainer.h"
#include "runtime/nr/display/SceneTables.h"
#include "runtime/nr/display/UpdateCallbackList.h"
#include "tests/graphics/LogCapture.h"
#include "tests/nr/decode/CommandWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <vector>

using namespace ostrel::nr;

namespace {

// A scene whose systems advance on its own update list, draw variances of 0 unless a
// test says otherwise, and whose "oncomplete" calls run a test's handler.
class ParticleSystemTest : public ::testing::Test {
protected:
    // Must run before a system is made, because systems reach the update list and the handler
    // through the tables.
    void SetUp() override
    {
        tables.updateCallbacks = &updates;
        tables.callNodeMethod = [this](DisplayObject& node, const char* method) {
            EXPECT_STREQ(method, "oncomplete");
            ++completions;
            if (onComplete)
                onComplete(node);
        };
    }

    // Takes slot and value in turn, as in {2, 1000, 3, 10}, and passes the number of floats, not
    // of pairs. Slots used below include 2 for the duration, 3 for the maximum, 10 for the
    // lifespan and 35 for a burst.
    std::unique_ptr<GravityParticleSystem> make(std::initializer_list<float> pairs)
    {
        auto system = std::make_unique<GravityParticleSystem>(tables);
        system->setRandomSource([] { return 0.0; });
        // Sizes are divided by this width to get a scale, so a size of 10 draws at scale 1.
        system->textureRecord.textureWidth = 10;
        std::vector<float> values(pairs);
        system->setConfig(values.size(), values.data());
        return system;
    }
    // Runs the update list in steps of `step` ms until `until` ms or the first completion;
    // answers the time reached.
    float run(float step, float until)
    {
        float time = 0;
        int before = completions;
        // Comparing with the count at entry lets a test call run() again after earlier
        // completions.
        while (time < until && completions == before) {
            updates.run(step);
            time += step;
        }
        return time;
    }

    SceneTables tables;
    UpdateCallbackList updates;
    int completions = 0;
    std::function<void(DisplayObject&)> onComplete;
};

TEST_F(ParticleSystemTest, ADurationOfZeroCompletesOnTheFirstUpdate)
{
    // Duration 0, at most 10 particles, lifespan 500.
    auto system = make({2, 0, 3, 10, 10, 500});
    system->start();
    EXPECT_TRUE(system->running);
    EXPECT_EQ(updates.size(), 1u);
    updates.run(16);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(system->particleCount, 0);
    EXPECT_FALSE(system->running);
    EXPECT_EQ(updates.size(), 0u);
}

TEST_F(ParticleSystemTest, ASecondOfEmissionCompletesAfterTheLastParticleDies)
{
    auto system = make({2, 1000, 3, 10, 10, 500});
    // Lifespan over maximum: 500 / 10 = 50 ms between particles, which keeps a running system
    // close to full.
    EXPECT_FLOAT_EQ(system->emissionInterval, 50);
    system->start();
    int most = 0;
    int atNineHundred = 0;
    float time = 0;
    // The time limit ends the loop if the system doesn't complete; the checks below then fail
    // instead of hanging.
    while (completions == 0 && time < 5000) {
        updates.run(10);
        time += 10;
        most = std::max(most, system->particleCount);
        if (time == 900)
            atNineHundred = system->particleCount;
    }
    EXPECT_EQ(completions, 1);
    EXPECT_LE(most, 10);
    EXPECT_GE(atNineHundred, 9) << "emission goes on as particles die";
    // The last emission is near the end of the second; it lives half a second more.
    EXPECT_GT(time, 1400);
    EXPECT_LT(time, 1600);
    EXPECT_EQ(system->particleCount, 0);
    EXPECT_GT(system->pooled(), 0u) << "dead particles wait in the pool";
}

TEST_F(ParticleSystemTest, EndlessSystemsRunUntilStoppedAndStopKeepsOrClears)
{
    // A duration of -1 means no end, so run() must reach its limit without a completion.
    auto system = make({2, -1, 3, 10, 10, 500});
    system->start();
    EXPECT_EQ(run(10, 3000), 3000);
    EXPECT_EQ(completions, 0);
    const int live = system->particleCount;
    EXPECT_GT(live, 0);
    system->stop(false);
    EXPECT_FALSE(system->running);
    updates.run(1000);
    EXPECT_EQ(system->particleCount, live) << "stopped particles stay where they are";
    EXPECT_EQ(completions, 0);
    // Given a value so that the clearing by stop(true) shows. The system is already stopped here,
    // and the call must clear it all the same.
    system->maskRect = {1, 2, 3, 4};
    system->stop(true);
    EXPECT_EQ(system->particleCount, 0);
    EXPECT_TRUE(system->particles().empty());
    EXPECT_EQ(system->maskRect, (Rect {}));
}

TEST_F(ParticleSystemTest, ConfigurationEdges)
{
    // A burst of 20 over a maximum of 10 emits 10.
    auto burst = make({3, 10, 10, 500, 35, 20});
    // start() was not called: the burst is emitted while the settings are applied.
    EXPECT_EQ(burst->particleCount, 10);

    // A start size of -5 is 0.1 pixel before the texture width divides it.
    auto small = make({3, 1, 10, 500, 14, -5, 35, 1});
    ASSERT_EQ(small->particles().size(), 1u);
    // 0.1 / 10 = 0.01.
    EXPECT_FLOAT_EQ(small->particles()[0]->scale, 0.01f);

    // Rotations under a whole degree (modulo a turn) draw unrotated.
    for (float rotation : {0.5f, 360.5f, -0.5f}) {
        Particle p;
        p.rotation = rotation;
        Matrix2D m = small->particleMatrix(p);
        EXPECT_EQ(m.b, 0) << rotation;
        EXPECT_EQ(m.c, 0) << rotation;
    }
    Particle turned;
    turned.rotation = 90;
    EXPECT_NEAR(small->particleMatrix(turned).b, 1, 1e-6);

    // Slots outside 0..35, NaN among them, are ignored; the maximum is bounded.
    LogCapture log;
    auto odd = make({-1, 7, 36, 7, std::nanf(""), 7, 3, 1e6f, 10, 100});
    EXPECT_EQ(odd->maxParticles, ParticleSystem::kMaxParticles);
    EXPECT_TRUE(log.contains("1000000 particles asked for, 10000 kept"));
    // Slot 0 was not among the pairs, so a 7 here would mean that a bad slot number had been
    // turned into 0.
    EXPECT_FLOAT_EQ(odd->config[0], 0);

    // No interval, no start: a maximum of 0 makes it infinite, a lifespan of NaN makes it NaN.
    for (auto pairs : {std::vector<float> {3, 0, 10, 500}, std::vector<float> {3, 10, 10, std::nanf("")}}) {
        // Made without make(), since neither size nor randomness matters to a system that must not
        // start.
        auto none = std::make_unique<GravityParticleSystem>(tables);
        none->setConfig(pairs.size(), pairs.data());
        none->start();
        EXPECT_FALSE(none->running);
    }
    EXPECT_EQ(updates.size(), 0u);

    // An interval of a nanosecond fills the system and returns.
    auto fast = make({2, -1, 3, 50, 10, 5e-8f});
    fast->start();
    // The interval is 5e-8 / 50 = 1e-9, so this step is worth 10^12 emissions. The loop has to end
    // at the maximum of 50 and leave no emission time to catch up on.
    updates.run(1000);
    EXPECT_EQ(fast->particleCount, 50);
    EXPECT_LE(fast->emitTime, 0);
}

TEST_F(ParticleSystemTest, CompletionHandlersMayRestartOrReleaseTheSystem)
{
    // Serves to recognise the system by address in the handler; it is not dereferenced.
    GravityParticleSystem* released = nullptr;
    std::unique_ptr<GravityParticleSystem> owned = make({2, 0, 3, 10, 10, 500});
    released = owned.get();
    auto restarted = make({2, 0, 3, 10, 10, 500});
    int restarts = 0;
    onComplete = [&](DisplayObject& node) {
        if (&node == released) {
            // Destroys the system from inside its own completion call, so the update must not
            // touch the system once the handler returns.
            owned.reset();
        } else if (restarts++ == 0) {
            auto& system = static_cast<GravityParticleSystem&>(node);
            // Changes the duration alone. The maximum and lifespan from make() stay, and the
            // nonzero duration lets the system run on after the restart.
            float again[] = {2, 200};
            system.setConfig(2, again);
            system.start();
        }
    };
    // Started first so that it is first on the update list; its removal then moves the other
    // system into its place during the same run.
    owned->start();
    restarted->start();
    updates.run(16);
    EXPECT_EQ(owned, nullptr);
    EXPECT_EQ(completions, 1);
    // The entry that moved into the released one's place waits for the next frame.
    updates.run(16);
    EXPECT_EQ(completions, 2);
    EXPECT_TRUE(restarted->running);
    run(16, 2000);
    EXPECT_EQ(completions, 3);
    EXPECT_FALSE(restarted->running);
    EXPECT_EQ(updates.size(), 0u);
}

TEST_F(ParticleSystemTest, BoundsFromTheRectangleTheParticlesOrTheLastOnce)
{
    DisplayList list(tables);
    BitmapDataRef data = list.createBitmapData();
    // Slots 31 to 34 are x, y, width and height of a fixed rectangle, which is answered as it
    // stands and copied to maskRect.
    auto system = make({3, 10, 10, 500, 31, 5, 32, 6, 33, 7, 34, 8});
    Rect bounds;
    system->measureContentBounds(bounds);
    EXPECT_EQ(bounds, (Rect {5, 6, 7, 8}));
    EXPECT_EQ(system->maskRect, (Rect {5, 6, 7, 8}));

    // One burst particle at (100, 50) with a start and end size of 10, so its scale is 10 / 10 =
    // 1. The frame spans 95 to 105 by 47 to 53 before padding.
    auto free = make({3, 10, 10, 500, 0, 100, 1, 50, 14, 10, 16, 10, 35, 1});
    free->textureRecord.bitmapWidth = 10;
    free->textureRecord.bitmapHeight = 6;
    free->setBitmapData(data.entry()->id());
    free->measureContentBounds(bounds);
    // A 10 x 6 frame at scale 1 about its pivot (5, 3), padded by one.
    EXPECT_EQ(bounds, (Rect {94, 46, 12, 8}));
    // The next measurement still reports the area the cleared particles covered, and the one after
    // it reports nothing.
    free->stop(true);
    free->measureContentBounds(bounds);
    EXPECT_EQ(bounds, (Rect {94, 46, 12, 8})) << "the last bounds, once";
    free->measureContentBounds(bounds);
    EXPECT_EQ(bounds, (Rect {}));
}

TEST_F(ParticleSystemTest, ParticleCommands)
{
    DisplayList list(tables);
    BitmapDataRef data = list.createBitmapData();
    GravityParticleSystem system(tables);
    DisplayObjectContainer other(tables);
    LogCapture log;
    test::CommandWriter w;
    w.i(170).i(system.id()).i(data.entry()->id());
    // Command 904 carries the number of floats, 6 for three pairs, applies them and starts the
    // system.
    w.i(904).i(system.id()).i(6).f(2).f(-1).f(3).f(5).f(10).f(100);
    // The target is a plain container, so the command must be logged as an error and not applied.
    w.i(901).i(other.id()).i(2).f(3).f(5);
    auto bytes = w.bytes();
    list.applyCommandBuffer(bytes.data(), bytes.size());
    EXPECT_NE(system.bitmapData().entry(), nullptr);
    EXPECT_TRUE(system.running);
    EXPECT_EQ(system.maxParticles, 5);
    EXPECT_TRUE(log.contains("error: cmdbuffer mdIndex = 901 error"));
    // The interval is 100 / 5 = 20, so a step of 100 is enough to emit.
    updates.run(100);
    EXPECT_GT(system.particleCount, 0);

    test::CommandWriter stop;
    // The 1 after the id asks for the particles to be cleared as well. The second command again
    // names a plain container.
    stop.i(903).i(system.id()).i(1).i(903).i(other.id()).i(1);
    bytes = stop.bytes();
    list.applyCommandBuffer(bytes.data(), bytes.size());
    EXPECT_FALSE(system.running);
    EXPECT_EQ(system.particleCount, 0);
}

TEST_F(ParticleSystemTest, DestroyingARunningSystemLeavesTheUpdates)
{
    auto system = make({2, -1, 3, 10, 10, 500});
    system->start();
    EXPECT_EQ(updates.size(), 1u);
    system.reset();
    EXPECT_EQ(updates.size(), 0u);
    // The destructor has to take the system off the list, or this run would call into freed
    // memory.
    updates.run(16);
}

} // namespace
