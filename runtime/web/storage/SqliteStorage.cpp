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
    if (!done)
        nativeLog(LogLevel::Error, "SqliteStorage::execSql fail,errCode:%d, errMsg:%s, sql:%s", code,
                  sqlite3_errmsg(m_db), sql);
}

void SqliteStorage::beginWrite()
{
    // Autocommit means no transaction is open (a failed commit may also have rolled it back).
    if (!m_db || !sqlite3_get_autocommit(m_db))
        return;
    char* message = nullptr;
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, &message) != SQLITE_OK) {
        // The write then runs in its own automatic transaction, as it would unbatched.
        nativeLog(LogLevel::Error, "SqliteStorage::execSql fail,errCode:%d, errMsg:%s, sql:%s", sqlite3_errcode(m_db),
                  message ? message : "", "BEGIN IMMEDIATE");
        sqlite3_free(message);
    }
}

void SqliteStorage::flush()
{
    if (!m_db || sqlite3_get_autocommit(m_db))
        return;
    char* message = nullptr;
    // A commit that fails (a locked file, a full disk) keeps the transaction when SQLite can:
    // the next flush tries again with whatever was added meanwhile.
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, &message) != SQLITE_OK) {
        nativeLog(LogLevel::Error, "SqliteStorage::execSql fail,errCode:%d, errMsg:%s, sql:%s", sqlite3_errcode(m_db),
                  message ? message : "", "COMMIT");
        sqlite3_free(message);
    }
}

void SqliteStorage::setItem(const std::string& key, const std::string& value)
{
    beginWrite();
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
    beginWrite();
    if (!m_remove.ok())
        m_remove = SqliteStatement(m_db, kRemoveSql);
    m_remove.bindText(1, key);
    run(m_remove, kRemoveSql);
}

void SqliteStorage::clear()
{
    beginWrite();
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
