#pragma once

// localStorage kept in the table data(key TEXT PRIMARY KEY, value TEXT) of
// one SQLite file. Statements are prepared once and reused; keys and values
// are always bound, and a failed statement logs its shape, never the data.
// Each write of the page is its own transaction, committed before the call
// returns, so a write reported done survives a kill and another process on the
// file waits for the lock (a bounded time) instead of failing at once.

#include "runtime/web/storage/SqliteStatement.h"
#include "runtime/web/storage/StorageBackend.h"

#include <sqlite3.h>

#include <string>

namespace ostrel {

class SqliteStorage final : public StorageBackend {
public:
    explicit SqliteStorage(const std::string& path);
    ~SqliteStorage() override;
    SqliteStorage(const SqliteStorage&) = delete;
    SqliteStorage& operator=(const SqliteStorage&) = delete;

    // {"limitSize":10240,"currentSize":<file KiB>,"keys":[...]}; empty without a connection.
    std::string getItemKeyList() override;
    void setItem(const std::string& key, const std::string& value) override;
    std::string getItem(const std::string& key, char* missing) override;
    void removeItem(const std::string& key) override;
    void clear() override;
    void flush() override;
    std::uint64_t usage() override;
    bool beginItemWrite() override;
    bool endItemWrite(bool keep) override;
    StorageFailure lastFailure() const override { return m_failure; }

    const std::string& path() const { return m_path; }

private:
    // Runs a prepared statement once; a failure logs the statement's shape.
    void run(SqliteStatement& statement, const char* sql);
    bool exec(const char* sql);

    std::string m_path;
    sqlite3* m_db = nullptr;
    SqliteStatement m_set;
    SqliteStatement m_get;
    SqliteStatement m_remove;
    SqliteStatement m_clear;
    // A statement of the open write failed: its commit must not report it stored.
    bool m_writeFailed = false;
    StorageFailure m_failure = StorageFailure::None;
};

} // namespace ostrel
