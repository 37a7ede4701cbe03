/*
 * Checks the running count of a store's size against a limit, and the functions that add up bytes
 * on disk. The budget gets a fake measure with plain numbers, so its sums can be followed by hand,
 * while the folder walk runs on real files in a scratch directory.
 */
#include "runtime/core/SpaceBudget.h"

#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <sys/stat.h>

using namespace ostrel;

namespace {

void writeBytes(const std::string& path, std::size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::string bytes(size, 'x');
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// The budget counts from one measure on, refuses growth past its limit but never a shrink, and
// measures again when told the store changed behind its back.
TEST(SpaceBudgetTest, CountsFromOneMeasureAndRefusesOnlyGrowthPastTheLimit)
{
    int measures = 0;
    std::uint64_t onDisk = 600;
    // The measure reads onDisk by reference, so the test can change the store without the budget
    // noticing.
    SpaceBudget budget(
        [&] {
            ++measures;
            return onDisk;
        },
        1000);
    EXPECT_EQ(budget.room(100), 500u) << "the others take 500";
    EXPECT_TRUE(budget.reserve(100, 500));
    EXPECT_EQ(budget.used(), 1000u);
    EXPECT_FALSE(budget.reserve(0, 1)) << "full";
    EXPECT_EQ(budget.used(), 1000u) << "a refused write is not counted";
    budget.setLimit(800);
    // reserve takes the old size, then the new one. This brings 1000 down to 900, still over 800,
    // and passes because 400 is less than 500.
    EXPECT_TRUE(budget.reserve(500, 400)) << "a shrink passes above the limit";
    EXPECT_FALSE(budget.reserve(400, 401));
    budget.account(0, 300);
    EXPECT_EQ(budget.used(), 1200u) << "what was already written is counted whatever the limit";
    EXPECT_EQ(measures, 1);
    onDisk = 50;
    budget.forget();
    EXPECT_FALSE(budget.known());
    // After forget the next reserve measures first: 50 + 750 = 800, exactly the limit, which is
    // still allowed.
    EXPECT_TRUE(budget.reserve(0, 750));
    EXPECT_EQ(measures, 2);
    EXPECT_EQ(budget.used(), 800u);
}

TEST(SpaceBudgetTest, FolderWalkCountsRegularFilesUnderEveryRoot)
{
    test::ScratchDirectory scratch("space-budget");
    const std::string root = scratch.path();
    ::mkdir((root + "/a").c_str(), 0700);
    ::mkdir((root + "/a/deep").c_str(), 0700);
    ::mkdir((root + "/b").c_str(), 0700);
    writeBytes(root + "/a/one", 1000);
    writeBytes(root + "/a/deep/two", 2000);
    writeBytes(root + "/b/three", 3000);
    ::symlink((root + "/b/three").c_str(), (root + "/a/link").c_str());
    // 1000 + 2000 + 3000; following the link would count the 3000 bytes twice and give 9000.
    EXPECT_EQ(folderBytes({root + "/a/", root + "/b/"}), 6000u) << "a link is not followed";
    EXPECT_EQ(folderBytes({root + "/a/", root + "/missing/"}), 3000u);
    EXPECT_GE(folderBytes({root + "/b/"}, true), 3000u) << "allocated blocks";
    EXPECT_EQ(fileBytes(root + "/a/deep/two"), 2000u);
    EXPECT_EQ(fileBytes(root + "/a"), 0u);
}

} // namespace
