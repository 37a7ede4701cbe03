/*
 * Holds one filter's sources, padding and uniform values, and keeps the filter in its table for as
 * long as it lives. Names and values meet in the slots: setUniformNames makes an empty slot for
 * each name, and setValues then fills in offsets and counts from the array. Names have to be set
 * before the values, because setting names does not rebuild the slots. After that updateUniform
 * writes into the array in place.
 */
#include "runtime/nr/display/FilterData.h"

#include "runtime/core/Log.h"
#include "runtime/nr/display/Geometry.h"
#include "runtime/nr/display/RecordTable.h"

#include <algorithm>

namespace ostrel::nr {

FilterData::FilterData(RecordTable<FilterData>& filterTable)
    : m_table(filterTable)
    , m_id(filterTable.enter(this))
{
}

FilterData::~FilterData()
{
    m_table.leave(m_id);
}

void FilterData::setPadding(float top, float bottom, float left, float right)
{
    m_paddingTop = top;
    m_paddingBottom = bottom;
    m_paddingLeft = left;
    m_paddingRight = right;
    m_hasPadding = top != 0 || bottom != 0 || left != 0 || right != 0;
}

void FilterData::setSources(std::string vertexSource, std::string fragmentSource)
{
    m_vertexSource = std::move(vertexSource);
    m_fragmentSource = std::move(fragmentSource);
}

void FilterData::setUniformNames(const std::string& names)
{
    if (names.empty())
        return;
    m_slots.clear();
    m_names.clear();
    std::size_t start = 0;
    for (std::size_t space = names.find(' '); space != std::string::npos; space = names.find(' ', start)) {
        // A repeated name maps to its last slot, though each occurrence still takes a slot of its
        // own.
        m_names[names.substr(start, space - start)] = static_cast<std::int32_t>(m_slots.size());
        m_slots.push_back({});
        start = space + 1;
    }
}

void FilterData::setValues(const double* values, std::size_t count)
{
    if (m_hasValues && m_values.size() != count) {
        nativeLog(LogLevel::Error, "%s", "filter uniform data length error !");
        return;
    }
    m_values.assign(values, values + count);
    m_hasValues = true;
    rebuildSlots();
}

// The array is a run of blocks, each a count followed by that many values. With two names, 2, 5,
// 6, 1, 9 gives slots {1, 2} and {4, 1}. Slots left over when the array ends get count 0.
void FilterData::rebuildSlots()
{
    const std::size_t n = m_values.size();
    std::size_t position = 0;
    for (UniformSlot& slot : m_slots) {
        if (position >= n) {
            slot = {static_cast<std::int32_t>(n), 0};
            continue;
        }
        std::size_t offset = position + 1;
        // A count written by script never reaches past the values.
        std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(checkedFloatToInt(m_values[position])),
                                                  n - offset);
        slot = {static_cast<std::int32_t>(offset), static_cast<std::int32_t>(count)};
        position = offset + count;
    }
}

void FilterData::updateUniform(std::int32_t index, const double* values, std::size_t count)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_slots.size())
        return;
    const UniformSlot& slot = m_slots[static_cast<std::size_t>(index)];
    if (count != static_cast<std::size_t>(slot.count))
        return;
    // Needs no bounds test, as rebuildSlots keeps each slot inside the array. The count stored
    // before the values is not touched.
    std::copy(values, values + count, m_values.begin() + slot.offset);
}

std::int32_t FilterData::slotOf(const std::string& name) const
{
    auto it = m_names.find(name);
    return it == m_names.end() ? -1 : it->second;
}

} // namespace ostrel::nr
