#include "platform/app/NotificationCenter.h"

#include <algorithm>

namespace ostrel::platform {

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name, const void* object,
                                                          Callback callback)
{
    if (!callback)
        return 0;
    std::lock_guard lock(m_mutex);
    Token token = m_nextToken++;
    m_entries.push_back({token, name, object, std::make_shared<Callback>(std::move(callback)),
                         std::make_shared<std::atomic<bool>>(true)});
    return token;
}

void NotificationCenter::removeObserver(Token token)
{
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.token == token; });
    if (it == m_entries.end())
        return;
    // A post running right now holds its own copy of the entry; the flag tells it to skip.
    it->alive->store(false);
    m_entries.erase(it);
}

void NotificationCenter::post(const std::string& name, const void* object, UserInfo userInfo)
{
    std::vector<Entry> targets;
    {
        std::lock_guard lock(m_mutex);
        for (const Entry& e : m_entries) {
            if (!e.name.empty() && e.name != name)
                continue;
            if (e.object && e.object != object)
                continue;
            targets.push_back(e);
        }
    }
    // Callbacks run without the lock so they may add or remove observers, or post again.
    Notification notification {name, object, std::move(userInfo)};
    for (const Entry& e : targets) {
        if (e.alive->load())
            (*e.callback)(notification);
    }
}

std::size_t NotificationCenter::observerCount() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

} // namespace ostrel::platform
