#pragma once

// Folds a store's write-ahead log back into its file on a thread of its own, through a
// connection of its own, so that the two syncs a checkpoint makes never hold up a frame.
// Nothing the page was told is stored waits for it: a commit is in the log, and so in the
// kernel, when it returns, which a killed process cannot take back; the checkpoint only keeps
// the log short and puts what it holds on the disk itself, for a power cut.
//
// request() is called on the main thread and never waits; the thread checkpoints PASSIVE,
// never waiting for another connection's reader or writer either (what it cannot fold now is
// folded at a later request).

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace ostrel {

class WalCheckpointer {
public:
    explicit WalCheckpointer(std::string path);
    // Stops the thread once a checkpoint under way has ended.
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Asks for a checkpoint; requests made while one is asked for or under way become one more.
    void request();
    // Waits until every request made so far has been served.
    void drain();
    // Checkpoints run so far that folded the whole log.
    int completed() const;

private:
    void run();

    std::string m_path;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_served;
    // Requests asked for, and served.
    unsigned long m_asked = 0;
    unsigned long m_done = 0;
    int m_completed = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace ostrel
