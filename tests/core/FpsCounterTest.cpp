#include "runtime/core/FpsCounter.h"
#include "runtime/core/Performance.h"

#include <gtest/gtest.h>

using ostrel::FpsCounter;
using ostrel::Performance;

namespace {

FpsCounter::Time at(std::int64_t micros)
{
    return {micros / 1000000, static_cast<std::int32_t>(micros % 1000000)};
}

} // namespace

TEST(FpsCounter, FirstTickAfterResetOnlyTakesTheTime)
{
    FpsCounter counter;
    EXPECT_FALSE(counter.tick(at(5000000)));
    EXPECT_EQ(counter.frames(), 0);
    EXPECT_FALSE(counter.tick(at(5020000)));
    EXPECT_EQ(counter.delta(), (FpsCounter::Time {0, 20000}));

    counter.reset();
    // The duration of the last frame survives the reset; the next tick starts over.
    EXPECT_EQ(counter.delta(), (FpsCounter::Time {0, 20000}));
    EXPECT_FALSE(counter.tick(at(9000000)));
    EXPECT_EQ(counter.frames(), 0);
    EXPECT_EQ(counter.fps(), 0);
}

TEST(FpsCounter, DeltaCarriesMicrosecondsAcrossSeconds)
{
    FpsCounter counter;
    counter.tick({5, 999990});
    counter.tick({6, 10});
    EXPECT_EQ(counter.delta(), (FpsCounter::Time {0, 20}));
    counter.tick({7, 500000});
    EXPECT_EQ(counter.delta(), (FpsCounter::Time {1, 499990}));
    EXPECT_DOUBLE_EQ(counter.deltaSeconds(), 1.49999);
}

TEST(FpsCounter, SteadyRateIsComputedOncePerSecondAndReportedOnlyWhenItChanges)
{
    FpsCounter counter;
    std::int64_t t = 0;
    counter.tick(at(t));
    // 60 frames of 16,667 us pass one second on the 60th tick.
    std::vector<int> changedAt;
    for (int i = 1; i <= 180; ++i) {
        t += 16667;
        if (counter.tick(at(t)))
            changedAt.push_back(i);
    }
    EXPECT_EQ(changedAt, std::vector<int>({60}));
    EXPECT_EQ(counter.fps(), 60);

    // Half the rate: the next computation reports the change, on the first
    // tick at which a whole second has accumulated.
    changedAt.clear();
    for (int i = 1; i <= 30; ++i) {
        t += 33334;
        if (counter.tick(at(t)))
            changedAt.push_back(i);
    }
    EXPECT_EQ(changedAt, std::vector<int>({30}));
    EXPECT_EQ(counter.fps(), 30);
}

TEST(FpsCounter, RateIsFramesOverTheAccumulatedTime)
{
    FpsCounter counter;
    std::int64_t t = 0;
    counter.tick(at(t));
    // 59 frames over 0.99 s and one long frame: 60 frames in 1.2 s = 50 per second.
    for (int i = 0; i < 59; ++i)
        counter.tick(at(t += 10000));
    counter.tick(at(t += 610000));
    EXPECT_FLOAT_EQ(counter.rate(), 50.0f);
    EXPECT_EQ(counter.fps(), 50);
}

TEST(FpsCounter, DefaultClockIsSteady)
{
    FpsCounter counter;
    EXPECT_FALSE(counter.tick());
    counter.tick();
    EXPECT_GE(counter.delta().seconds, 0);
    EXPECT_GE(counter.delta().microseconds, 0);
}

TEST(Performance, MillisecondsSinceStartWithFraction)
{
    Performance performance;
    std::int64_t nanos = 7000000000;
    performance.setClockForTesting([&] { return nanos; });
    EXPECT_EQ(performance.now(), 0);
    EXPECT_FALSE(performance.started());

    performance.start();
    EXPECT_EQ(performance.now(), 0);
    nanos += 2500001;
    EXPECT_DOUBLE_EQ(performance.now(), 2.500001);
    performance.start();
    EXPECT_EQ(performance.now(), 0);
}
