/*
 * Keeps one process-wide list of protected objects and the frame counter that ages it. A listed
 * object stores its own position in m_deferredIndex, -1 meaning unlisted, so add and remove need
 * no search. After a frame, advanceScriptTick hands the current tick to age, which compares it
 * with m_lastUseTick. The state is unsynchronized, so calls must not overlap across threads.
 */
#include "runtime/script/DeferredReleaseList.h"

#include "runtime/script/BoundObject.h"

#include <vector>

namespace ostrel {

namespace {

std::vector<BoundObject*> s_entries;
std::uint32_t s_scriptTick = 0;

} // namespace

void DeferredReleaseList::add(BoundObject* object)
{
    if (!object || object->m_deferredIndex >= 0)
        return;
    object->protect();
    object->m_deferredIndex = static_cast<std::int32_t>(s_entries.size());
    s_entries.push_back(object);
}

void DeferredReleaseList::remove(BoundObject* object)
{
    if (!object || object->m_deferredIndex < 0)
        return;
    auto index = static_cast<std::size_t>(object->m_deferredIndex);
    BoundObject* last = s_entries.back();
    s_entries[index] = last;
    // If the object is itself the last entry, this writes its own index back, so the -1 below has
    // to come later.
    last->m_deferredIndex = static_cast<std::int32_t>(index);
    s_entries.pop_back();
    object->m_deferredIndex = -1;
    object->unprotect();
}

void DeferredReleaseList::age(std::uint32_t tick)
{
    // The list is settled before anything is unprotected, so whatever an
    // unprotect sets off never meets a half-compacted list.
    std::vector<BoundObject*> expired;
    std::size_t kept = 0;
    for (BoundObject* object : s_entries) {
        // Unsigned subtraction survives a wrap of the counter: tick 2 and last use 4294967295 give
        // 3, which is kept. An object last used at tick 10 stays at 14 and goes at 15.
        if (static_cast<std::uint32_t>(tick - object->m_lastUseTick) <= kKeptFrames) {
            object->m_deferredIndex = static_cast<std::int32_t>(kept);
            s_entries[kept++] = object;
        } else {
            object->m_deferredIndex = -1;
            expired.push_back(object);
        }
    }
    s_entries.resize(kept);
    for (BoundObject* object : expired)
        object->unprotect();
}

void DeferredReleaseList::releaseAll()
{
    std::vector<BoundObject*> entries;
    // Emptying the list first means an add set off by an unprotect goes into the fresh list, not
    // the one being walked.
    entries.swap(s_entries);
    for (BoundObject* object : entries)
        object->m_deferredIndex = -1;
    for (BoundObject* object : entries)
        object->unprotect();
}

std::size_t DeferredReleaseList::size()
{
    return s_entries.size();
}

BoundObject* DeferredReleaseList::at(std::size_t index)
{
    return index < s_entries.size() ? s_entries[index] : nullptr;
}

std::uint32_t scriptTick()
{
    return s_scriptTick;
}

void resetScriptTick(std::uint32_t tick)
{
    s_scriptTick = tick;
}

void advanceScriptTick()
{
    DeferredReleaseList::age(s_scriptTick);
    ++s_scriptTick;
}

void releaseDeferredList()
{
    DeferredReleaseList::releaseAll();
}

} // namespace ostrel
