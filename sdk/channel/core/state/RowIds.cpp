/*
 * Filters a reply's list down to the rows a later request can refer to, asking the id check about
 * each dictionary and counting the rest, so one log line covers the whole list.
 */
#include "sdk/channel/core/state/RowIds.h"

#include "sdk/channel/core/state/ChannelLog.h"

#include <string>

namespace ostrel::channel {

bool isRowId(const Value& id)
{
    switch (id.type()) {
    case Value::Type::Integer:
    case Value::Type::Real:
        return true;
    case Value::Type::String:
        return !id.string()->empty();
    default:
        return false;
    }
}

Value rowsWithIds(const Value& array, std::string_view idKey, std::string_view path)
{
    Value::Array rows;
    const Value::Array* entries = array.asArray();
    if (!entries)
        return Value(std::move(rows));
    std::size_t dropped = 0;
    for (const Value& entry : *entries) {
        // A missing key reads as nil, which isRowId refuses, so absence needs no test of its own.
        if (entry.isDictionary() && isRowId(entry[idKey]))
            rows.push_back(entry);
        else
            ++dropped;
    }
    if (dropped > 0)
        channelLog("RVLog:" + std::string(path) + " answered " + std::to_string(dropped) + " row(s) without their "
                   + std::string(idKey) + "; dropped");
    return Value(std::move(rows));
}

} // namespace ostrel::channel
