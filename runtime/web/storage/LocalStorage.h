#pragma once

// localStorage of one storage identification, kept in its own SQLite file,
// <Library>/LocalStorage/<suite>.sqlite (the suite name escaped as the
// user-defaults suites escape it), table data(key TEXT PRIMARY KEY, value TEXT).
//
// Every write is its own transaction and is in the file when the call returns:
// the file is in write-ahead-log mode with synchronous=NORMAL, so a commit is
// handed to the kernel before it returns and survives the process being killed
// at any later moment (a power cut may lose the last commits since the log was
// last synced, never the file's consistency). Several processes on one home
// share the file: each write touches only its own key under SQLite's lock, and
// every read sees what the others committed.
//
// Earlier builds kept these items in the user-defaults suite of the same name;
// the first open of a new file copies them over, once, under the write lock.
// The suite file itself is left as it was.

#include "runtime/web/storage/SqliteStatement.h"
#include "runtime/web/storage/StorageBackend.h"

#include <sqlite3.h>

#include <string>
#include <unordered_map>

namespace ostrel {

class LocalStorage final : public StorageBackend {
public:
    explicit LocalStorage(const std::string& suiteName);
    ~LocalStorage() override;
    LocalStorage(const LocalStorage&) = delete;
    LocalStorage& operator=(const LocalStorage&) = delete;

    // This back end has no key list: logs and answers an empty text.
    std::string getItemKeyList() override;
    void setItem(const std::string& key, const std::string& value) override;
    std::string getItem(const std::string& key, char* missing) override;
    void removeItem(const std::string& key) override;
    void clear() override;
    // Nothing waits for the frame's end: every write was stored when it returned. The frame's
    // end folds the write-ahead log back into the file.
    void flush() override;
    std::uint64_t usage() override;

    bool beginItemWrite() override;
    bool endItemWrite(bool keep) override;
    bool changedElsewhere() override;

    // The file that keeps the suite's items.
    static std::string pathForSuite(const std::string& suiteName);
    const std::string& path() const { return m_path; }

private:
    // Runs one statement with up to two bound texts; false (and one log line naming the
    // statement, never the data) when it fails.
    bool run(const char* sql, const std::string* first = nullptr, const std::string* second = nullptr);
    bool exec(const char* sql);
    // The statement of `sql`, prepared at its first use and kept; null when it cannot be.
    SqliteStatement* statement(const char* sql);
    void migrateSuite(const std::string& suiteName);
    std::int64_t dataVersion();

    std::string m_path;
    sqlite3* m_db = nullptr;
    std::unordered_map<const char*, SqliteStatement> m_statements;
    // Inside beginItemWrite .. endItemWrite.
    bool m_inWrite = false;
    // A statement of the open write failed: the write is dropped, not committed in part.
    bool m_writeFailed = false;
    std::int64_t m_seenVersion = -1;
    bool m_wroteSinceCheckpoint = false;
};

} // namespace ostrel
