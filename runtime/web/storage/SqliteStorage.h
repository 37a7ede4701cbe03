#pragma once

// localStorage kept in the table data(key TEXT PRIMARY KEY, value TEXT) of
// one SQLite file. Statements are prepared once and reused; keys and values
// are always bound, and a failed statement logs its shape, never the data.
// The first write after a flush opens a transaction and flush commits it, so
// a frame's writes cost one commit, and reach the file together or not at all.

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

    const std::string& path() const { return m_path; }

private:
    // Runs a prepared statement once; a failure logs the statement's shape.
    void run(SqliteStatement& statement, const char* sql);
    // Opens the batch's transaction when none is open.
    void beginWrite();

    std::string m_path;
    sqlite3* m_db = nullptr;
    SqliteStatement m_set;
    SqliteStatement m_get;
    SqliteStatement m_remove;
    SqliteStatement m_clear;
};

} // namespace ostrel
