/*
 * Checks how the table numbers pointers, forgets them, grows and reuses ids. Each test starts with
 * an empty table from the fixture, and several fill its first 4096 slots so that the next add must
 * either grow the table or take a freed id. The boundary they pin down is 100 free slots: with
 * that many a full table grows, with 101 it reuses.
 */
#include "runtime/web/IdTable.h"

#include <gtest/gtest.h>

#include <vector>

using ostrel::IdTable;

namespace {

// Distinct even addresses; the table never dereferences them.
void* object(std::uint64_t n)
{
    // The +1 keeps object(0) from being null: it is address 16, and object(1) is 32.
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>((n + 1) * 16));
}

class IdTableTest : public ::testing::Test {
protected:
    void fill(std::uint64_t count)
    {
        // Expects ids 1 to count, so it must run on an empty table. A failed ASSERT leaves only
        // this helper, not the test that called it.
        for (std::uint64_t i = 0; i < count; ++i)
            ASSERT_EQ(table.add(object(i)), static_cast<std::int32_t>(i + 1));
    }

    IdTable table;
};

} // namespace

TEST_F(IdTableTest, FirstAddAllocatesAndIdsAreOneBased)
{
    // Asked before the first add, when nothing has been stored.
    EXPECT_EQ(table.lookup(1), nullptr);
    EXPECT_EQ(table.add(object(0)), 1);
    EXPECT_EQ(table.capacity(), 4096u);
    EXPECT_EQ(table.add(object(1)), 2);
    EXPECT_EQ(table.lookup(1), object(0));
    EXPECT_EQ(table.lookup(2), object(1));
    EXPECT_EQ(table.lookup(0), nullptr);
    EXPECT_EQ(table.lookup(3), nullptr);
    EXPECT_EQ(table.lookup(-1), nullptr);
}

TEST_F(IdTableTest, RemoveIgnoresUnknownAndRepeatedIds)
{
    fill(3);
    // Covers zero, a negative id, two ids never handed out, and a real one removed twice. Only the
    // first removal of 2 counts, hence 2 live; used stays at 3 because removal does not lower it.
    for (std::int32_t id : {0, -5, 4, 4096, 2, 2})
        table.remove(id);
    EXPECT_EQ(table.live(), 2u);
    EXPECT_EQ(table.used(), 3u);
    EXPECT_EQ(table.lookup(2), nullptr);
    EXPECT_EQ(table.lookup(1), object(0));
    EXPECT_EQ(table.lookup(3), object(2));
}

TEST_F(IdTableTest, FreedIdsAreNotReusedWhileRoomRemains)
{
    fill(10);
    table.remove(3);
    EXPECT_EQ(table.add(object(99)), 11);
    EXPECT_EQ(table.lookup(3), nullptr);
}

TEST_F(IdTableTest, FullTableWithFewFreeSlotsGrows)
{
    fill(4096);
    // 50 free slots are too few for reuse, so capacity doubles and the next id is 4097. Ids given
    // before the growth must still resolve.
    for (std::int32_t id = 1; id <= 50; ++id)
        table.remove(id);
    EXPECT_EQ(table.add(object(5000)), 4097);
    EXPECT_EQ(table.capacity(), 8192u);
    EXPECT_EQ(table.lookup(4096), object(4095));
    EXPECT_EQ(table.lookup(4097), object(5000));
    EXPECT_EQ(table.lookup(1), nullptr);
}

TEST_F(IdTableTest, FullTableReusesOldestFreedSlotPastThreshold)
{
    fill(4096);
    // One more than the threshold: the next add takes id 1 and leaves 100 free.
    for (std::int32_t id = 1; id <= 101; ++id)
        table.remove(id);
    EXPECT_EQ(table.add(object(7000)), 1);
    EXPECT_EQ(table.lookup(1), object(7000));
    EXPECT_EQ(table.capacity(), 4096u);
    // Only 100 free now: not enough, so the table grows.
    EXPECT_EQ(table.add(object(7001)), 4097);
    EXPECT_EQ(table.capacity(), 8192u);
    EXPECT_EQ(table.lookup(2), nullptr);
}

TEST_F(IdTableTest, ReuseFollowsFreeingOrderAcrossTheChain)
{
    fill(4096);
    // Freed out of index order; reuse must follow the order of freeing.
    std::vector<std::int32_t> freed;
    // Frees 200 ids, from 4000 down to 3801.
    for (std::int32_t id = 4000; id > 3800; --id)
        freed.push_back(id);
    for (std::int32_t id : freed)
        table.remove(id);
    for (std::size_t i = 0; i < 100; ++i)
        EXPECT_EQ(table.add(object(8000 + i)), freed[i]);
    // 4096 - 200 + 100 = 3996.
    EXPECT_EQ(table.live(), 3996u);
    EXPECT_EQ(table.capacity(), 4096u);
    // A reused id removed again joins the end of the chain.
    table.remove(freed[0]);
    EXPECT_EQ(table.lookup(freed[0]), nullptr);
    // 100 ids were free and the removal makes 101, so reuse goes on. The next in line is
    // freed[100], id 3900, not the id just removed.
    EXPECT_EQ(table.add(object(9000)), freed[100]);
    for (std::size_t i = 1; i < 100; ++i)
        EXPECT_NE(table.lookup(freed[i]), nullptr) << freed[i];
    for (std::size_t i = 101; i < freed.size(); ++i)
        EXPECT_EQ(table.lookup(freed[i]), nullptr) << freed[i];
}

TEST_F(IdTableTest, OddPointerIsRefused)
{
#ifdef NDEBUG
    // Without assertions the refusal shows as id 0, which is never a valid id; with them the
    // process must die with a message containing "even".
    EXPECT_EQ(table.add(reinterpret_cast<void*>(std::uintptr_t {0x1001})), 0);
#else
    EXPECT_DEATH(table.add(reinterpret_cast<void*>(std::uintptr_t {0x1001})), "even");
#endif
}
