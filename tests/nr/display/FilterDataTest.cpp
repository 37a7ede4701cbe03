/*
 * Checks how filter uniforms are laid out and changed. Names declare the slots, in order;
 * setValues then reads a count followed by that many values for each slot; updateUniform
 * overwrites one slot in place. Names have to come first, since they decide how many slots the
 * values are read into.
 */
#include "runtime/nr/display/FilterData.h"
#include "runtime/nr/display/RecordTable.h"
#include "tests/graphics/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ostrel::nr;

TEST(FilterDataTest, UniformNamesEndAtSpaces)
{
    ostrel::nr::RecordTable<ostrel::nr::FilterData> table;
    FilterData filter(table);
    filter.setUniformNames("offset colour ");
    EXPECT_EQ(filter.slots().size(), 2u);
    EXPECT_EQ(filter.slotOf("offset"), 0);
    EXPECT_EQ(filter.slotOf("colour"), 1);
    filter.setUniformNames("");
    EXPECT_EQ(filter.slots().size(), 2u) << "an empty text changes nothing";
    // Only a space closes a name, so colour without one is dropped and its lookup gives -1.
    filter.setUniformNames("offset colour");
    EXPECT_EQ(filter.slots().size(), 1u);
    EXPECT_EQ(filter.slotOf("colour"), -1);
}

TEST(FilterDataTest, ValuesSlotsAndUpdates)
{
    ostrel::nr::RecordTable<ostrel::nr::FilterData> table;
    FilterData filter(table);
    EXPECT_EQ(table.find(filter.id()), &filter);
    filter.setUniformNames("a b ");
    const double values[] = {1, 0.5, 2, 1, 2};
    filter.setValues(values, 5);
    // The leading 1 is the count for 0.5 at offset 1; the 2 at index 2 covers offsets 3 and 4.
    EXPECT_EQ(filter.slots(), (std::vector<UniformSlot> {{1, 1}, {3, 2}}));

    {
        LogCapture log;
        const double other[] = {1, 2, 3};
        filter.setValues(other, 3);
        EXPECT_TRUE(log.contains("filter uniform data length error !"));
        EXPECT_EQ(filter.values(), (std::vector<double> {1, 0.5, 2, 1, 2}));
    }

    const double pair[] = {8, 9};
    filter.updateUniform(1, pair, 2);
    EXPECT_EQ(filter.values(), (std::vector<double> {1, 0.5, 2, 8, 9}));
    const double triple[] = {5, 5, 5};
    // Three values do not fit slot 1's count of 2, and slots 2 and -1 do not exist, so the values
    // stay as they were.
    filter.updateUniform(1, triple, 3);
    filter.updateUniform(2, pair, 2);
    filter.updateUniform(-1, pair, 2);
    EXPECT_EQ(filter.values(), (std::vector<double> {1, 0.5, 2, 8, 9}));
}

TEST(FilterDataTest, ScriptCountsNeverReachPastTheValues)
{
    // NaN and negative counts become 0, and a huge one is cut to what remains: in -5, 1e12, 4 the
    // second slot gets offset 2 and count 1.
    const struct {
        const char* name;
        std::vector<double> values;
        std::vector<UniformSlot> expected;
    } cases[] = {
        {"NaN count", {NAN, 3, 1, 2, 9}, {{1, 0}, {2, 3}}},
        {"negative then huge", {-5, 1e12, 4}, {{1, 0}, {2, 1}}},
        {"huge first", {1e12, 1, 2}, {{1, 2}, {3, 0}}},
        {"empty", {}, {{0, 0}, {0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ostrel::nr::RecordTable<ostrel::nr::FilterData> table;
        FilterData filter(table);
        filter.setUniformNames("a b ");
        filter.setValues(c.values.data(), c.values.size());
        EXPECT_EQ(filter.slots(), c.expected);
        for (std::size_t i = 0; i < filter.slots().size(); ++i) {
            const UniformSlot& slot = filter.slots()[i];
            EXPECT_LE(static_cast<std::size_t>(slot.offset + slot.count), c.values.size());
            std::vector<double> fill(static_cast<std::size_t>(slot.count), 7);
            filter.updateUniform(static_cast<std::int32_t>(i), fill.data(), fill.size());
        }
    }
}
