/*
 * Keeps listener pairs alive by protection counts and calls them while they may change the list. A
 * pair gains its protections when it is added and gives them up after it has left the vector. An
 * invoke walks a protected copy and asks the live list before each call. A flag on the invoke's
 * stack, reached through the list, tells it when a callback has destroyed the list.
 */
#include "runtime/script/ScriptCallbackList.h"

#include "runtime/script/ScriptFunctionProxy.h"

#include <algorithm>

namespace ostrel {

namespace {

void protectPair(ScriptFunctionProxy* function, BoundObject* thisObject)
{
    if (thisObject)
        thisObject->protect();
    function->protect();
}

void unprotectPair(ScriptFunctionProxy* function, BoundObject* thisObject)
{
    function->unprotect();
    if (thisObject)
        thisObject->unprotect();
}

} // namespace

ScriptCallbackList::~ScriptCallbackList()
{
    if (m_destroyedFlag)
        *m_destroyedFlag = true;
    destroy();
}

bool ScriptCallbackList::contains(ScriptFunctionProxy* function, BoundObject* thisObject) const
{
    return std::find(m_entries.begin(), m_entries.end(), Entry {function, thisObject}) != m_entries.end();
}

void ScriptCallbackList::add(ScriptFunctionProxy* function, BoundObject* thisObject)
{
    if (!function || contains(function, thisObject))
        return;
    protectPair(function, thisObject);
    m_entries.emplace_back(function, thisObject);
}

void ScriptCallbackList::remove(ScriptFunctionProxy* function, BoundObject* thisObject)
{
    auto found = std::find(m_entries.begin(), m_entries.end(), Entry {function, thisObject});
    if (found == m_entries.end())
        return;
    m_entries.erase(found);
    // Comes after the erase, since an unprotect that reaches this list could invalidate the
    // iterator.
    unprotectPair(function, thisObject);
}

void ScriptCallbackList::clear()
{
    // Emptied first: an unprotect that deletes an object may reach this list.
    std::vector<Entry> entries;
    entries.swap(m_entries);
    for (const Entry& entry : entries)
        unprotectPair(entry.first, entry.second);
}

void ScriptCallbackList::destroy()
{
    clear();
    std::vector<Entry>().swap(m_entries);
}

void ScriptCallbackList::invoke(std::size_t count, const Variant* arguments)
{
    if (m_entries.empty())
        return;
    // The copy holds its own protections, so a pair removed by an earlier
    // callback cannot be freed (and its address reused by a newly added
    // pair) before the copy is done with it.
    std::vector<Entry> snapshot = m_entries;
    for (const Entry& entry : snapshot)
        protectPair(entry.first, entry.second);

    bool destroyed = false;
    // Invokes can nest: the destructor sets just the innermost flag, and each invoke passes it
    // outward as it ends.
    bool* outerFlag = std::exchange(m_destroyedFlag, &destroyed);
    for (const Entry& entry : snapshot) {
        if (!contains(entry.first, entry.second))
            continue;
        entry.first->call(Variant::Ignore, entry.second, count, arguments);
        if (destroyed)
            break;
    }
    // Once destroyed, the members are gone, so just locals are touched from here on; otherwise the
    // outer invoke's flag is put back.
    if (destroyed) {
        if (outerFlag)
            *outerFlag = true;
    } else {
        m_destroyedFlag = outerFlag;
    }

    // Releases the copy's own protections, also after an early stop, because all pairs were
    // protected before the first call.
    for (const Entry& entry : snapshot)
        unprotectPair(entry.first, entry.second);
}

} // namespace ostrel
