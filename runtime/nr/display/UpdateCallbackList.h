#pragma once

// Objects advanced once per frame by the page's nrUpdateCallbackList (running
// particle systems). An entry may remove itself while it is called. Main thread.

#include <vector>

namespace ostrel::nr {

class UpdateCallback {
public:
    virtual ~UpdateCallback() = default;
    virtual void update(float elapsedMs) = 0;
};

class UpdateCallbackList {
public:
    void add(UpdateCallback* callback) { m_entries.push_back(callback); }
    // Removes the first occurrence.
    void remove(UpdateCallback* callback);
    std::size_t size() const { return m_entries.size(); }

    // Calls each entry from the first, reading the length again before every
    // step: the entry that moves into the place of one that removed itself
    // waits for the next frame. A call from inside a callback returns at once.
    void run(float elapsedMs);

private:
    std::vector<UpdateCallback*> m_entries;
    bool m_running = false;
};

} // namespace ostrel::nr
