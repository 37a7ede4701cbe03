/*
 * Runs SQLite's passive checkpoints on a worker thread. Callers only raise a counter under the
 * mutex; the worker notes the count, checkpoints with the mutex free, then publishes the noted
 * count as served, which is what drain() waits on. The destructor raises the stop flag and joins
 * the worker.
 */
#include "runtime/web/storage/WalCheckpointer.h"

#include "runtime/core/Log.h"

#include <sqlite3.h>

#include <utility>

namespace ostrel {

WalCheckpointer::WalCheckpointer(std::string path)
    : m_path(std::move(path))
    , m_thread([this] { run(); })
{
}

WalCheckpointer::~WalCheckpointer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void WalCheckpointer::request()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_asked;
    }
    m_wake.notify_one();
}

void WalCheckpointer::drain()
{
    std::unique_lock lock(m_mutex);
    unsigned long asked = m_asked;
    m_served.wait(lock, [&] { return m_done >= asked || m_stopping; });
}

int WalCheckpointer::completed() const
{
    std::lock_guard lock(m_mutex);
    return m_completed;
}

void WalCheckpointer::run()
{
    sqlite3* db = nullptr;
    // No CREATE: the store made the file; a file gone since is not made again here.
    if (sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        nativeLog(LogLevel::Error, "LocalStorage: the checkpoint connection could not open: %s",
                  db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        db = nullptr;
    }
    if (db) {
        // The checkpoint syncs the log before it copies it and the file after; nothing more.
        sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    }
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || m_done < m_asked; });
        // Stopping wins over requests still waiting: they get no checkpoint, and drain() returns
        // all the same.
        if (m_stopping)
            break;
        // Only requests counted by now are marked served: if m_asked goes from 3 to 4 meanwhile,
        // m_done becomes 3 and the loop runs again.
        unsigned long asked = m_asked;
        lock.unlock();
        int logFrames = -1, folded = -1;
        int result = db ? sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &folded)
                        : SQLITE_CANTOPEN;
        lock.lock();
        // A passive run can succeed in part: 7 of 10 frames folded is SQLITE_OK but not counted.
        if (result == SQLITE_OK && logFrames >= 0 && folded == logFrames)
            ++m_completed;
        // Set after a failure too, else drain() would wait until shutdown.
        m_done = asked;
        m_served.notify_all();
    }
    m_done = m_asked;
    m_served.notify_all();
    lock.unlock();
    sqlite3_close(db);
}

} // namespace ostrel
