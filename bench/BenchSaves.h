#pragma once

// What the game-save benchmarks share: the values they write, the default store they start and
// the bare SQLite store they compare it with.

#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "platform/app/Container.h"
#include "runtime/core/Options.h"
#include "runtime/core/RuntimeOptions.h"
#include "runtime/web/storage/WebStorage.h"

// `length` characters that differ from round to round, so every write changes the store.
inline std::string markedValue(std::size_t length, long long round, int i)
{
    std::string value(length, 'a' + char((round + i) % 26));
    std::string mark = std::to_string(round) + ":" + std::to_string(i);
    value.replace(0, mark.size(), mark);
    return value;
}

// The default back end a game saves through: WebStorage with the storage identification's own
// store, in a player home below `home`.
inline void startGameStorage(const std::filesystem::path& home, const char* identification)
{
    ostrel::platform::Container::setRootForTesting((home / "player").string());
    ostrel::setOptionValue("wx.identification", identification);
    ostrel::WebStorage::init("", 1, ostrel::RuntimeOptions::read());
}

// Bare SQLite statements, each its own transaction on a write-ahead-log file with
// synchronous=NORMAL: the least that keeps every returned write through a kill.
struct BareSaves {
    sqlite3* db = nullptr;
    sqlite3_stmt* write = nullptr;

    explicit BareSaves(const std::filesystem::path& file)
    {
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                     "CREATE TABLE IF NOT EXISTS data(key TEXT PRIMARY KEY, value TEXT);",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO data VALUES(?, ?)", -1, &write, nullptr);
    }
    ~BareSaves()
    {
        sqlite3_finalize(write);
        sqlite3_close(db);
    }
    BareSaves(const BareSaves&) = delete;
    BareSaves& operator=(const BareSaves&) = delete;

    bool put(const std::string& key, const std::string& value)
    {
        sqlite3_bind_text(write, 1, key.data(), int(key.size()), SQLITE_STATIC);
        sqlite3_bind_text(write, 2, value.data(), int(value.size()), SQLITE_STATIC);
        int result = sqlite3_step(write);
        sqlite3_reset(write);
        return result == SQLITE_DONE;
    }
};
