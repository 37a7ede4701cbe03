#include "runtime/web/storage/SqliteStorage.h"

#include "runtime/core/Log.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <sys/stat.h>

namespace ostrel {

namespace {

constexpr const char* kCreateSql = "CREATE TABLE IF NOT EXISTS data(key TEXT PRIMARY KEY, value TEXT);";
constexpr const char* kSetSql = "INSERT OR REPLACE INTO data values(?, ?)";
constexpr const char* kGetSql = "select value from data where key = ?";
constexpr const char* kRemoveSql = "DELETE FROM data WHERE key = ?";
constexpr const char* kClearSql = "DELETE FROM data";
constexpr const char* kKeysSql = "select key from data";
constexpr const char* kItemsSql = "select key, value from data";

constexpr int kLimitSizeKiB = 10240;
// Reported when the file's size cannot be read.
constexpr long long kUnknownSizeKiB = 2;
// Another process's write holds the file for the time of one small transaction; a wait this
// long means it is stuck, and the write fails rather than hangs the game.
constexpr int kBusyTimeoutMs = 10000;

} // namespace

SqliteStorage::SqliteStorage(const std::string& path)
    : m_path(path)
{
    int result = sqlite3_open(path.c_str(), &m_db);
    if (result != SQLITE_OK) {
        // The handle is kept: every later statement then fails and says so.
        nativeLog(LogLevel::Error, "sqlite3_open fail,dbName:%s", path.c_str());
        return;
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    disableQuotedStringLiterals(m_db);
    SqliteStatement create(m_db, kCreateSql);
    run(create, kCreateSql);
    m_set = SqliteStatement(m_db, kSetSql);
    m_get = SqliteStatement(m_db, kGetSql);
    m_remove = SqliteStatement(m_db, kRemoveSql);
    m_clear = SqliteStatement(m_db, kClearSql);
}

SqliteStorage::~SqliteStorage()
{
    flush();
    // Statements go before the connection, or the close would fail and leak it.
    m_set = {};
    m_get = {};
    m_remove = {};
    m_clear = {};
    sqlite3_close(m_db);
}

void SqliteStorage::run(SqliteStatement& statement, const char* sql)
{
    if (!m_db)
        return;
    // A statement that could not be prepared at construction (the table was missing, say)
    // is prepared again, so one bad moment does not disable the store for the whole run.
    if (!statement.ok())
        statement = SqliteStatement(m_db, sql);
    bool done = statement.run();
    int code = done ? SQLITE_OK : (statement.ok() ? statement.resultCode() : sqlite3_errcode(m_db));
    statement.reset();
    if (!done) {
        m_writeFailed = true;
        StorageFailure failure = sqliteFailure(m_db, code);
        m_failure = failure == StorageFailure::None ? StorageFailure::Unwritable : failure;
        nativeLog(LogLevel::Error, "SqliteStorage::execSql fail,errCode:%d, errMsg:%s, sql:%s", code,
                  sqlite3_errmsg(m_db), sql);
    }
}

bool SqliteStorage::exec(const char* sql)
{
    char* message = nullptr;
    int result = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    if (result == SQLITE_OK)
        return true;
    StorageFailure failure = sqliteFailure(m_db, result);
    m_failure = failure == StorageFailure::None ? StorageFailure::Unwritable : failure;
    nativeLog(LogLevel::Error, "SqliteStorage::execSql fail,errCode:%d, errMsg:%s, sql:%s", sqlite3_errcode(m_db),
              message ? message : "", sql);
    sqlite3_free(message);
    return false;
}

bool SqliteStorage::beginItemWrite()
{
    m_failure = StorageFailure::Unwritable;
    if (!m_db)
        return false;
    m_failure = StorageFailure::None;
    // One left open by a failed commit holds nothing the page was told is stored.
    if (!sqlite3_get_autocommit(m_db))
        exec("ROLLBACK");
    m_writeFailed = false;
    // IMMEDIATE takes the write lock now, so the quota check reads what the write changes.
    return exec("BEGIN IMMEDIATE");
}

bool SqliteStorage::endItemWrite(bool keep)
{
    if (!m_db)
        return false;
    bool stored = keep && !m_writeFailed && !sqlite3_get_autocommit(m_db) && exec("COMMIT");
    if (!sqlite3_get_autocommit(m_db))
        exec("ROLLBACK");
    m_writeFailed = false;
    return stored || !keep;
}

void SqliteStorage::flush()
{
    // Every write is committed by its endItemWrite; a transaction still open here belongs to
    // a write whose end never came, and nothing of it was reported stored.
    if (m_db && !sqlite3_get_autocommit(m_db))
        exec("ROLLBACK");
}

void SqliteStorage::setItem(const std::string& key, const std::string& value)
{
    if (!m_set.ok())
        m_set = SqliteStatement(m_db, kSetSql);
    m_set.bindText(1, key);
    m_set.bindText(2, value);
    run(m_set, kSetSql);
}

std::string SqliteStorage::getItem(const std::string& key, char* missing)
{
    if (missing)
        *missing = 1;
    if (!m_db)
        return {};
    if (!m_get.ok())
        m_get = SqliteStatement(m_db, kGetSql);
    if (!m_get.ok())
        return {};
    std::string value;
    m_get.bindText(1, key);
    if (m_get.step() == SQLITE_ROW) {
        value = m_get.columnText(0);
        if (missing)
            *missing = 0;
    }
    m_get.reset();
    return value;
}

void SqliteStorage::removeItem(const std::string& key)
{
    if (!m_remove.ok())
        m_remove = SqliteStatement(m_db, kRemoveSql);
    m_remove.bindText(1, key);
    run(m_remove, kRemoveSql);
}

void SqliteStorage::clear()
{
    run(m_clear, kClearSql);
}

std::uint64_t SqliteStorage::usage()
{
    std::uint64_t total = 0;
    if (!m_db)
        return total;
    SqliteStatement items(m_db, kItemsSql);
    while (items.ok() && items.step() == SQLITE_ROW)
        total += storageUnits(items.columnText(0)) + storageUnits(items.columnText(1));
    return total;
}

std::string SqliteStorage::getItemKeyList()
{
    if (!m_db)
        return {};
    struct stat info { };
    long long currentSize = stat(m_path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) / 1024
                                                             : kUnknownSizeKiB;

    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("limitSize");
    writer.Int(kLimitSizeKiB);
    writer.Key("currentSize");
    writer.Int64(currentSize);
    writer.Key("keys");
    writer.StartArray();
    SqliteStatement keys(m_db, kKeysSql);
    while (keys.ok() && keys.step() == SQLITE_ROW) {
        std::string key = keys.columnText(0);
        writer.String(key.data(), static_cast<rapidjson::SizeType>(key.size()));
    }
    writer.EndArray();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace ostrel
