#pragma once

// The description of one filter pass (colour transform, blur, glow or a custom
// shader) as the script fills it. Uniform values are one array of doubles with
// a slot (offset, count) per named uniform, so an update is one copy; every
// slot stays inside the array whatever counts the script wrote.

#include "runtime/nr/display/RecordOwner.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace ostrel::nr {

template<typename T>
class RecordTable;

struct UniformSlot {
    std::int32_t offset = 0;
    std::int32_t count = 0;
    bool operator==(const UniformSlot&) const = default;
};

enum class FilterType : std::int32_t { None = 0, ColorTransform = 1, Blur = 2, Glow = 3, Custom = 4 };

class FilterData {
public:
    // Enters the filter table; leaves it when destroyed.
    explicit FilterData(RecordTable<FilterData>& filterTable);
    ~FilterData();
    FilterData(const FilterData&) = delete;
    FilterData& operator=(const FilterData&) = delete;

    std::int32_t id() const { return m_id; }
    // The script object that made the filter; cleared when that object goes.
    RecordOwner* owner = nullptr;

    void setPadding(float top, float bottom, float left, float right);
    float paddingTop() const { return m_paddingTop; }
    float paddingBottom() const { return m_paddingBottom; }
    float paddingLeft() const { return m_paddingLeft; }
    float paddingRight() const { return m_paddingRight; }
    bool hasPadding() const { return m_hasPadding; }

    void setType(std::int32_t type) { m_type = type; }
    std::int32_t type() const { return m_type; }
    void setSources(std::string vertexSource, std::string fragmentSource);
    const std::string& vertexSource() const { return m_vertexSource; }
    const std::string& fragmentSource() const { return m_fragmentSource; }

    // Names each ended by a space; the k-th name gets slot k. An empty text changes nothing.
    void setUniformNames(const std::string& names);
    // The whole value array; its length is fixed by the first call, a later
    // call of another length is refused with an ERROR line.
    void setValues(const double* values, std::size_t count);
    // Replaces slot `index`'s values when `count` is exactly its count.
    void updateUniform(std::int32_t index, const double* values, std::size_t count);

    const std::vector<double>& values() const { return m_values; }
    bool hasValues() const { return m_hasValues; }
    const std::vector<UniformSlot>& slots() const { return m_slots; }
    // The slot index of a uniform name, or -1.
    std::int32_t slotOf(const std::string& name) const;

private:
    void rebuildSlots();

    RecordTable<FilterData>& m_table;
    std::int32_t m_id = 0;
    float m_paddingTop = 0;
    float m_paddingBottom = 0;
    float m_paddingLeft = 0;
    float m_paddingRight = 0;
    bool m_hasPadding = false;
    std::int32_t m_type = 0;
    std::string m_vertexSource;
    std::string m_fragmentSource;
    std::vector<double> m_values;
    bool m_hasValues = false;
    std::vector<UniformSlot> m_slots;
    std::unordered_map<std::string, std::int32_t> m_names;
};

} // namespace ostrel::nr
