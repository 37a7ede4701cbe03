#pragma once

// The listeners native code keeps for one event: script functions, each with
// the native object to call it on (or none). Every listed pair holds one
// protection of each of its members.

#include "runtime/script/Variant.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace ostrel {

class BoundObject;
class ScriptFunctionProxy;

class ScriptCallbackList {
public:
    ScriptCallbackList() = default;
    ~ScriptCallbackList();
    ScriptCallbackList(const ScriptCallbackList&) = delete;
    ScriptCallbackList& operator=(const ScriptCallbackList&) = delete;

    // Nothing for a null function or a pair already listed.
    void add(ScriptFunctionProxy* function, BoundObject* thisObject);
    // Nothing for a pair not listed.
    void remove(ScriptFunctionProxy* function, BoundObject* thisObject);
    void clear();
    // Clears and frees the storage.
    void destroy();
    // Calls the functions listed when the invoke starts, in order, skipping
    // those removed meanwhile; pairs added during it wait for the next one.
    // The list may be destroyed by a callback: the invoke then stops.
    void invoke(std::size_t count, const Variant* arguments);

    std::size_t size() const { return m_entries.size(); }
    bool contains(ScriptFunctionProxy* function, BoundObject* thisObject) const;

private:
    using Entry = std::pair<ScriptFunctionProxy*, BoundObject*>;

    std::vector<Entry> m_entries;
    // Set while invoke runs; tells it that a callback destroyed the list.
    bool* m_destroyedFlag = nullptr;
};

} // namespace ostrel
