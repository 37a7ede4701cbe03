#include "runtime/web/storage/LocalStorage.h"

#include "runtime/core/Log.h"

#include "platform/app/Container.h"
#include "platform/foundation/UserDefaults.h"

#include <filesystem>
#include <string_view>

namespace ostrel {

namespace {

constexpr const char* kCreateSql = "CREATE TABLE IF NOT EXISTS data(key TEXT PRIMARY KEY, value TEXT)";
constexpr const char* kSetSql = "INSERT OR REPLACE INTO data VALUES(?, ?)";
constexpr const char* kCopySql = "INSERT OR IGNORE INTO data VALUES(?, ?)";
constexpr const char* kGetSql = "SELECT value FROM data WHERE key = ?";
constexpr const char* kRemoveSql = "DELETE FROM data WHERE key = ?";
constexpr const char* kClearSql = "DELETE FROM data";
constexpr const char* kItemsSql = "SELECT key, value FROM data";
constexpr const char* kBeginSql = "BEGIN IMMEDIATE";
constexpr const char* kCommitSql = "COMMIT";
constexpr const char* kRollbackSql = "ROLLBACK";
constexpr const char* kVersionSql = "PRAGMA data_version";
constexpr const char* kMigratedSql = "PRAGMA user_version";
// user_version 1: the suite of the earlier builds was copied in.
constexpr const char* kMarkMigratedSql = "PRAGMA user_version = 1";

// Another process's write holds the file for the time of one small transaction; a wait this
// long means it is stuck, and the write fails rather than hangs the game.
constexpr int kBusyTimeoutMs = 10000;

} // namespace

std::string LocalStorage::pathForSuite(const std::string& suiteName)
{
    std::string stem = std::filesystem::path(platform::UserDefaults::pathForSuite(suiteName)).stem().string();
    return platform::Container::libraryDirectory() + "/LocalStorage/" + stem + ".sqlite";
}

LocalStorage::LocalStorage(const std::string& suiteName)
    : m_path(pathForSuite(suiteName))
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path(), error);
    if (sqlite3_open_v2(m_path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        nativeLog(LogLevel::Error, "sqlite3_open fail,dbName:%s", m_path.c_str());
        sqlite3_close(m_db);
        m_db = nullptr;
        return;
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    // The log is folded back into the file (and synced) at the frame's end, not in the middle
    // of a burst of writes; the bound here only keeps a script that never yields from growing
    // the log without end.
    exec("PRAGMA wal_autocheckpoint=16384");
    exec(kCreateSql);
    migrateSuite(suiteName);
    m_seenVersion = dataVersion();
}

LocalStorage::~LocalStorage()
{
    if (m_inWrite)
        endItemWrite(false);
    // Statements go before the connection, or the close would fail and leak it.
    m_statements.clear();
    // Closing the last connection folds the log back into the file.
    sqlite3_close(m_db);
}

bool LocalStorage::exec(const char* sql)
{
    if (!m_db)
        return false;
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    nativeLog(LogLevel::Error, "LocalStorage: %s failed: %s", sql, message ? message : sqlite3_errmsg(m_db));
    sqlite3_free(message);
    return false;
}

SqliteStatement* LocalStorage::statement(const char* sql)
{
    if (!m_db)
        return nullptr;
    SqliteStatement& cached = m_statements[sql];
    if (!cached.ok()) {
        cached = SqliteStatement(m_db, sql);
        if (!cached.ok()) {
            nativeLog(LogLevel::Error, "LocalStorage: %s failed: %s", sql, sqlite3_errmsg(m_db));
            return nullptr;
        }
    }
    return &cached;
}

bool LocalStorage::run(const char* sql, const std::string* first, const std::string* second)
{
    SqliteStatement* prepared = statement(sql);
    if (!prepared)
        return false;
    if (first)
        prepared->bindText(1, *first);
    if (second)
        prepared->bindText(2, *second);
    int result = prepared->step();
    prepared->reset();
    if (result == SQLITE_DONE || result == SQLITE_ROW)
        return true;
    nativeLog(LogLevel::Error, "LocalStorage: %s failed: %s", sql, sqlite3_errmsg(m_db));
    return false;
}

void LocalStorage::migrateSuite(const std::string& suiteName)
{
    // Under the write lock, so two processes starting on one home copy the suite once.
    if (!exec("BEGIN IMMEDIATE"))
        return;
    bool migrated = true;
    SqliteStatement query(m_db, kMigratedSql);
    if (query.ok() && query.step() == SQLITE_ROW)
        migrated = query.columnInt64(0) != 0;
    bool copied = true;
    if (!migrated) {
        platform::UserDefaults suite(suiteName);
        // Items already here were written by this build since, and are newer.
        for (const std::string& key : suite.allKeys()) {
            if (std::optional<std::string> value = suite.stringForKey(key))
                copied = run(kCopySql, &key, &*value) && copied;
        }
        copied = copied && exec(kMarkMigratedSql);
    }
    // A copy that failed half-way is dropped whole and tried again at the next open.
    exec(copied ? "COMMIT" : "ROLLBACK");
}

std::int64_t LocalStorage::dataVersion()
{
    if (!m_db)
        return -1;
    SqliteStatement* query = statement(kVersionSql);
    std::int64_t version = -1;
    if (query && query->step() == SQLITE_ROW)
        version = query->columnInt64(0);
    if (query)
        query->reset();
    return version;
}

std::string LocalStorage::getItemKeyList()
{
    nativeLog(LogLevel::Error, "LocalStorage::getItemKeyList");
    return {};
}

void LocalStorage::setItem(const std::string& key, const std::string& value)
{
    if (!run(kSetSql, &key, &value))
        m_writeFailed = true;
}

std::string LocalStorage::getItem(const std::string& key, char* missing)
{
    if (missing)
        *missing = 1;
    SqliteStatement* query = statement(kGetSql);
    std::string value;
    if (query) {
        query->bindText(1, key);
        int result = query->step();
        if (result == SQLITE_ROW) {
            value = query->columnText(0);
            if (missing)
                *missing = 0;
        } else if (result != SQLITE_DONE) {
            nativeLog(LogLevel::Error, "LocalStorage: %s failed: %s", kGetSql, sqlite3_errmsg(m_db));
        }
        query->reset();
    }
    return value;
}

void LocalStorage::removeItem(const std::string& key)
{
    if (!run(kRemoveSql, &key))
        m_writeFailed = true;
}

void LocalStorage::clear()
{
    if (!run(kClearSql))
        m_writeFailed = true;
}

void LocalStorage::flush()
{
    if (!m_db || !m_wroteSinceCheckpoint)
        return;
    m_wroteSinceCheckpoint = false;
    // PASSIVE: never waits for another process's readers or writer; what it cannot fold now
    // is folded at a later frame.
    sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

std::uint64_t LocalStorage::usage()
{
    std::uint64_t total = 0;
    if (!m_db)
        return total;
    SqliteStatement items(m_db, kItemsSql);
    while (items.ok() && items.step() == SQLITE_ROW)
        total += storageUnits(items.columnText(0)) + storageUnits(items.columnText(1));
    return total;
}

bool LocalStorage::beginItemWrite()
{
    if (!m_db)
        return false;
    if (m_inWrite)
        return true;
    // IMMEDIATE takes the write lock now, so the quota check reads what the write changes.
    if (!run(kBeginSql))
        return false;
    m_inWrite = true;
    m_writeFailed = false;
    return true;
}

bool LocalStorage::endItemWrite(bool keep)
{
    if (!m_inWrite)
        return keep && !m_writeFailed;
    m_inWrite = false;
    bool stored = keep && !m_writeFailed && run(kCommitSql);
    m_wroteSinceCheckpoint = m_wroteSinceCheckpoint || stored;
    // A commit that failed may leave the transaction open: nothing of it is kept.
    if (!sqlite3_get_autocommit(m_db))
        run(kRollbackSql);
    m_writeFailed = false;
    return stored || !keep;
}

bool LocalStorage::changedElsewhere()
{
    std::int64_t version = dataVersion();
    bool changed = version != m_seenVersion;
    m_seenVersion = version;
    return changed;
}

} // namespace ostrel
