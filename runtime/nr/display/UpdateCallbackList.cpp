/*
 * Unregisters frame callbacks and runs them in order behind a re-entry flag.
 */
#include "runtime/nr/display/UpdateCallbackList.h"

#include <algorithm>

namespace ostrel::nr {

void UpdateCallbackList::remove(UpdateCallback* callback)
{
    auto it = std::find(m_entries.begin(), m_entries.end(), callback);
    if (it != m_entries.end())
        m_entries.erase(it);
}

void UpdateCallbackList::run(float elapsedMs)
{
    if (m_running)
        return;
    m_running = true;
    // An index stays usable when update makes the vector move or shrink, where an iterator would
    // be invalidated.
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        m_entries[i]->update(elapsedMs);
    m_running = false;
}

} // namespace ostrel::nr
