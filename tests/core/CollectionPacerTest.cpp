// When a collection is due for what pages make natively: once what was made since the last
// one reaches half of what survived it, within the floor and the ceiling; never for a page
// that makes nothing.

#include "runtime/core/CollectionPacer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using ostrel::CollectionPacer;

constexpr std::uint64_t kMiB = 1ull << 20;

TEST(CollectionPacerTest, DueOnceTheAllowanceWasMadeSinceTheLastCollection)
{
    CollectionPacer pacer(8 * kMiB, 32 * kMiB);
    // Nothing made, nothing due, however long the page runs.
    EXPECT_FALSE(pacer.due(0));
    EXPECT_FALSE(pacer.due(8 * kMiB - 1));
    EXPECT_TRUE(pacer.due(8 * kMiB));

    // What was made before a collection is spent by it.
    pacer.collected(100 * kMiB, 0);
    EXPECT_FALSE(pacer.due(100 * kMiB));
    EXPECT_FALSE(pacer.due(108 * kMiB - 1));
    EXPECT_TRUE(pacer.due(108 * kMiB));
    // A reading older than the collection's is not due.
    EXPECT_FALSE(pacer.due(50 * kMiB));
}

TEST(CollectionPacerTest, TheAllowanceIsHalfOfWhatSurvivedWithinTheBounds)
{
    struct Case {
        std::uint64_t survived;
        std::uint64_t allowance;
    };
    const Case cases[] = {
        {0, 8 * kMiB},          // the floor
        {10 * kMiB, 8 * kMiB},  // half is under the floor
        {40 * kMiB, 20 * kMiB}, // half of what survived
        {500 * kMiB, 32 * kMiB} // the ceiling
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.survived);
        CollectionPacer pacer(8 * kMiB, 32 * kMiB);
        pacer.collected(kMiB, c.survived);
        EXPECT_EQ(pacer.allowance(), c.allowance);
        EXPECT_FALSE(pacer.due(kMiB + c.allowance - 1));
        EXPECT_TRUE(pacer.due(kMiB + c.allowance));
    }
    // New bounds apply to what survived the last collection at once; a ceiling below the floor
    // is the floor.
    CollectionPacer pacer(8 * kMiB, 32 * kMiB);
    pacer.collected(0, 40 * kMiB);
    pacer.setBounds(kMiB, 4 * kMiB);
    EXPECT_EQ(pacer.allowance(), 4 * kMiB);
    pacer.setBounds(16 * kMiB, kMiB);
    EXPECT_EQ(pacer.allowance(), 16 * kMiB);
}

TEST(CollectionPacerTest, ObjectsMadeAreToldToTheEngineButPaceNoYoungCollection)
{
    const std::uint64_t made = CollectionPacer::madeTotal(), held = CollectionPacer::heldTotal();
    ASSERT_GE(held, made);
    CollectionPacer::noteObjectMade(4096);
    EXPECT_EQ(CollectionPacer::madeTotal(), made);
    EXPECT_EQ(CollectionPacer::heldTotal(), held + 4096);
    CollectionPacer::noteMade(1000);
    EXPECT_EQ(CollectionPacer::madeTotal(), made + 1000);
    EXPECT_EQ(CollectionPacer::heldTotal(), held + 5096);
}

} // namespace
