#include "runtime/web/storage/IDBDatabase.h"

#include "platform/foundation/BoundedJson.h"
#include "runtime/core/Log.h"
#include "runtime/core/PlatformUtils.h"
#include "runtime/core/SpaceBudget.h"
#include "runtime/script/TypedArraySupport.h"

#include "runtime/web/storage/IndexedDB.h"
#include "runtime/web/storage/IndexedDBHandles.h"
#include "runtime/web/storage/SqliteStatement.h"
#include "runtime/web/storage/StorageFailure.h"
#include "runtime/web/storage/StoreRescue.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string_view>
#include <utility>

namespace ostrel {

namespace {

// A script-supplied name as an SQL identifier: quoted, inner quotes doubled. None for an empty
// name or one holding NUL, which no statement may carry.
std::optional<std::string> identifier(const std::string& name)
{
    if (name.empty())
        return std::nullopt;
    return quoteSqlIdentifier(name);
}

bool bindValue(SqliteStatement& statement, int index, const IDBValue& value)
{
    switch (value.kind) {
    case IDBValue::Number:
        return statement.bindDouble(index, value.number);
    case IDBValue::Boolean:
        return statement.bindBlob(index, value.boolean ? std::string_view("true") : std::string_view("false"));
    case IDBValue::String:
        return statement.bindText(index, value.text);
    case IDBValue::Json:
    case IDBValue::Binary:
        return statement.bindBlob(index, value.text);
    case IDBValue::Null:
        return statement.bindNull(index);
    default:
        return false;
    }
}

// A record holding a value with no JSON text cannot be stored as it was put.
bool holdsUnstorable(const IDBFields& fields)
{
    for (const auto& field : fields) {
        if (field.second.kind == IDBValue::Other)
            return true;
    }
    return false;
}

// Keeps a write within the origin's quota: the database file may grow only into the room the
// other databases leave, so SQLite refuses a write past it (SQLITE_FULL) and rolls it back,
// keeping what was stored. What the write made the file take is counted when it ends.
class QuotaGuard {
public:
    explicit QuotaGuard(sqlite3* db)
        : m_db(db)
    {
        const char* file = m_db ? sqlite3_db_filename(m_db, "main") : nullptr;
        if (!file || !*file)
            return;
        m_path = file;
        m_before = fileBytes(m_path);
        std::uint64_t room = IndexedDB::budget().room(m_before);
        SqliteStatement pageSize(m_db, "PRAGMA page_size;");
        std::int64_t page = pageSize.step() == SQLITE_ROW ? pageSize.columnInt64(0) : 0;
        if (page <= 0)
            return;
        // Never below the pages the file has: SQLite keeps those, and only growth fails.
        char sql[64];
        std::snprintf(sql, sizeof sql, "PRAGMA max_page_count = %lld;",
                      static_cast<long long>(std::max<std::uint64_t>(room / static_cast<std::uint64_t>(page), 1)));
        SqliteStatement limit(m_db, sql);
        limit.step();
    }
    ~QuotaGuard()
    {
        if (!m_path.empty())
            IndexedDB::budget().account(m_before, fileBytes(m_path));
    }
    QuotaGuard(const QuotaGuard&) = delete;
    QuotaGuard& operator=(const QuotaGuard&) = delete;

private:
    sqlite3* m_db;
    std::string m_path;
    std::uint64_t m_before = 0;
};

std::string lowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Column names of a table, lower-cased as SQLite compares them; empty when it does not exist.
std::set<std::string> columnsOf(sqlite3* db, const std::string& store)
{
    std::set<std::string> columns;
    SqliteStatement info(db, "SELECT name FROM pragma_table_info(?)");
    info.bindText(1, store);
    while (info.step() == SQLITE_ROW)
        columns.insert(lowerAscii(info.columnText(0)));
    return columns;
}

void writeColumn(rapidjson::Writer<rapidjson::StringBuffer>& writer, const SqliteStatement& row, int i)
{
    switch (row.columnType(i)) {
    case SQLITE_INTEGER:
        writer.Int64(row.columnInt64(i));
        break;
    case SQLITE_FLOAT: {
        // JSON has no infinities; a NaN never reaches the file (SQLite stores it as NULL).
        double value = row.columnDouble(i);
        if (std::isfinite(value))
            writer.Double(value);
        else
            writer.Null();
        break;
    }
    case SQLITE_TEXT: {
        std::string text = row.columnText(i);
        writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
        break;
    }
    case SQLITE_BLOB: {
        // The JSON text of a boolean, object or array. Parsed before it is written, so a
        // blob some other writer left can never break the row text.
        std::string json = row.columnText(i);
        if (json.size() > IDBValue::kBinaryMark.size() && json.starts_with(IDBValue::kBinaryMark)) {
            // An array's bytes travel as base64 under a member no page writes; the
            // script layer turns the object back into the array.
            const char* type = typedArrayConstructorName(
                static_cast<unsigned char>(json[IDBValue::kBinaryMark.size()]));
            std::size_t start = IDBValue::kBinaryMark.size() + 1;
            writer.StartObject();
            writer.Key("\0binary", 7);
            writer.String(type ? type : "ArrayBuffer");
            writer.Key("base64");
            std::string encoded = base64Encode(json.data() + start, json.size() - start);
            writer.String(encoded.data(), static_cast<rapidjson::SizeType>(encoded.size()));
            writer.EndObject();
            break;
        }
        rapidjson::Document value;
        if (!platform::parseBoundedJson<rapidjson::kParseFullPrecisionFlag>(value, json))
            writer.Null();
        else
            value.Accept(writer);
        break;
    }
    default:
        writer.Null();
        break;
    }
}

// `keyColumn`, given for a cursor, names the primary-key column: a value stored whole then
// travels with its key, as {"\0key": key, "\0value": value}, since the value alone does not
// hold it.
void writeRow(rapidjson::Writer<rapidjson::StringBuffer>& writer, const SqliteStatement& row,
              const std::string* keyColumn = nullptr)
{
    // A value stored whole under its key is the row's value by itself.
    for (int i = 0; i < row.columnCount(); ++i) {
        if (row.columnName(i) == IDBValue::kWholeValueColumn && row.columnType(i) != SQLITE_NULL) {
            if (!keyColumn) {
                writeColumn(writer, row, i);
                return;
            }
            writer.StartObject();
            writer.Key("\0key", 4);
            int keyAt = -1;
            for (int k = 0; k < row.columnCount(); ++k) {
                if (*keyColumn == row.columnName(k))
                    keyAt = k;
            }
            if (keyAt >= 0)
                writeColumn(writer, row, keyAt);
            else
                writer.Null();
            writer.Key("\0value", 6);
            writeColumn(writer, row, i);
            writer.EndObject();
            return;
        }
    }
    writer.StartObject();
    for (int i = 0; i < row.columnCount(); ++i) {
        std::string_view name = row.columnName(i);
        if (name == IDBValue::kWholeValueColumn)
            continue;
        writer.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
        writeColumn(writer, row, i);
    }
    writer.EndObject();
}

// A number only when the whole text reads as one, so that "5" finds the row stored with 5.
bool parseWholeNumber(const std::string& text, double* value)
{
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
        return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(*value);
}

} // namespace

ObjectRef<IDBDatabase> IDBDatabase::create(sqlite3* db)
{
    return ObjectRef<IDBDatabase>(new IDBDatabase(db));
}

IDBDatabase::IDBDatabase(sqlite3* db)
    : m_db(db)
{
    IndexedDBHandles::add(db, this);
    const char* file = sqlite3_db_filename(db, "main");
    if (file && *file) {
        m_path = file;
        ::stat(m_path.c_str(), &m_seen);
    }
}

void IDBDatabase::noteDamage(int code)
{
    if (isDamage(code) && m_damage == SQLITE_OK)
        m_damage = code;
}

template<typename Call>
auto IDBDatabase::rescuing(Call&& call)
{
    // A call made by another (put reads the row inside its write) is rescued by the outer one.
    if (m_inCall)
        return call();
    struct InCall {
        bool& flag;
        explicit InCall(bool& f)
            : flag(f)
        {
            flag = true;
        }
        ~InCall() { flag = false; }
    } inCall(m_inCall);
    // Another process (or another connection of this one) put a copy in the file's place: this
    // connection is to the file set aside.
    if (m_db && !m_rescuing && !m_path.empty() && storeReplaced(m_db, m_path, m_seen))
        reopenFile();
    m_damage = SQLITE_OK;
    auto result = call();
    // The call that met damage is made again on the copy of what still read: a read is answered
    // from it, and a write is stored in it.
    if (m_damage != SQLITE_OK && !m_rescuing && rescue())
        result = call();
    return result;
}

bool IDBDatabase::reopenFile()
{
    sqlite3* fresh = IndexedDB::openAgain(m_path);
    if (!fresh)
        return false;
    IndexedDBHandles::close(m_db);
    m_db = fresh;
    IndexedDBHandles::add(fresh, this);
    ::stat(m_path.c_str(), &m_seen);
    return true;
}

bool IDBDatabase::rescue()
{
    if (!m_db || m_path.empty())
        return false;
    m_rescuing = true;
    std::string damage = sqlite3_errstr(m_damage);
    // The call's own transaction goes; the rescue takes the write lock afresh, so no other process
    // writes to the damaged file after it was read: one that waited for the lock finds the copy
    // in its place (write).
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    StoreRescue rescue = rescueStore(m_db, m_path, m_seen, damage, IndexedDB::kStoreKind);
    bool reopened = false;
    if (rescue.outcome == StoreRescue::Rescued || rescue.outcome == StoreRescue::AlreadyGone) {
        IndexedDB::budget().forget();
        reopened = reopenFile();
    } else if (rescue.cause != StorageFailure::None) {
        // The write that met the damage is told why no copy was made (a full disk).
        m_recordCause = rescue.cause;
    }
    m_damage = SQLITE_OK;
    m_rescuing = false;
    return reopened;
}

IDBDatabase::~IDBDatabase()
{
    if (m_db)
        IndexedDBHandles::objectGone(m_db);
}

bool IDBDatabase::run(const std::string& sql)
{
    if (!m_db || sql.empty())
        return false;
    SqliteStatement statement(m_db, sql);
    return statement.ok() && statement.run();
}

bool IDBDatabase::write(const std::function<bool()>& body)
{
    m_recordFailure = SQLITE_OK;
    m_recordFailureMessage.clear();
    if (!m_db)
        return false;
    auto fail = [this] {
        if (m_recordFailure == SQLITE_OK) {
            m_recordCause = sqliteFailure(m_db, sqlite3_errcode(m_db));
            m_recordFailure = sqlite3_errcode(m_db);
            m_recordFailureMessage = sqlite3_errmsg(m_db);
        }
        noteDamage(m_recordFailure);
        // Whatever the failure left open goes: an open transaction would take every later
        // write into it, and closing the connection would drop them all.
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    };
    // Nothing is open between writes; a transaction found open here is a fault's remains, and
    // the write must not nest in it.
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    // IMMEDIATE takes the write lock at the start, waiting for it up to the busy timeout. A
    // transaction that read first could not wait for it later: SQLite refuses that at once,
    // since two such readers would wait for each other for ever.
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail();
    // Looked at under the lock: a process that copies a damaged file holds the lock until the copy
    // is in its place, so a write that waited for it is made in the copy.
    if (!m_rescuing && !m_path.empty() && storeReplaced(m_db, m_path, m_seen)) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        if (!reopenFile() || sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return fail();
    }
    if (!body())
        return fail();
    // The write succeeded only once the commit did: a reader of another process can hold the
    // file past the busy timeout, and then the record is not in it.
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail();
    return true;
}

bool IDBDatabase::createObjectStore(const std::string& store, const std::optional<std::string>& keyPath)
{
    return rescuing([&]() -> bool {
        auto table = identifier(store);
        auto key = identifier(keyPath.value_or("id"));
        if (!table || !key)
            return false;
        QuotaGuard quota(m_db);
        return write([&] { return run("CREATE TABLE " + *table + " (" + *key + " PRIMARY KEY)"); });
    });
}

bool IDBDatabase::deleteObjectStore(const std::string& store)
{
    bool freed = rescuing([&]() -> bool {
        auto table = identifier(store);
        return table && write([&] { return run("DROP TABLE " + *table); });
    });
    // Room the game freed may let a copy of a damaged file that found none be made now.
    if (freed)
        noteRoomFreed(m_path);
    return freed;
}

void IDBDatabase::close()
{
    IndexedDBHandles::close(m_db);
    m_db = nullptr;
}

bool IDBDatabase::hasObjectStore(const std::string& store)
{
    return rescuing([&]() -> bool {
        if (!m_db)
            return false;
        SqliteStatement query(m_db, "SELECT name FROM sqlite_master WHERE name=?");
        query.bindText(1, store);
        int code = query.step();
        noteDamage(query.ok() ? code : query.resultCode());
        if (code != SQLITE_ROW && code != SQLITE_DONE)
            nativeLog(LogLevel::Warning, "indexedDB: could not read the stores: %s (%d)", sqlite3_errmsg(m_db),
                      sqlite3_extended_errcode(m_db));
        return code == SQLITE_ROW;
    });
}

std::string IDBDatabase::keyPath(const std::string& store)
{
    if (m_db) {
        SqliteStatement info(m_db, "SELECT name, pk FROM pragma_table_info(?)");
        info.bindText(1, store);
        while (info.step() == SQLITE_ROW) {
            if (info.columnInt64(1) != 0)
                return info.columnText(0);
        }
    }
    return "id";
}

bool IDBDatabase::addColumns(const std::string& store, const std::string& table, const IDBFields& fields)
{
    std::set<std::string> columns = columnsOf(m_db, store);
    std::size_t missing = 0;
    for (const auto& [field, value] : fields)
        missing += value.storable() && !columns.count(lowerAscii(field));
    // Known before any column is added: a record wider than SQLite allows cannot be stored.
    if (columns.size() + missing > static_cast<std::size_t>(sqlite3_limit(m_db, SQLITE_LIMIT_COLUMN, -1)))
        return false;
    for (const auto& [field, value] : fields) {
        if (!value.storable() || columns.count(lowerAscii(field)))
            continue;
        auto column = identifier(field);
        if (!column || !run("ALTER TABLE " + table + " ADD " + *column))
            return false;
        columns.insert(lowerAscii(field));
    }
    return true;
}

bool IDBDatabase::insert(const std::string& store, const IDBFields& fields)
{
    auto table = identifier(store);
    if (!m_db || !table || holdsUnstorable(fields))
        return false;
    QuotaGuard quota(m_db);
    return write([&] { return insertRecord(store, *table, fields); });
}

bool IDBDatabase::insertRecord(const std::string& store, const std::string& table, const IDBFields& fields)
{
    std::string names;
    std::string marks;
    std::vector<const IDBValue*> values;
    for (const auto& [field, value] : fields) {
        if (!value.storable())
            continue;
        auto column = identifier(field);
        if (!column)
            return false;
        names += (names.empty() ? "" : ",") + *column;
        marks += marks.empty() ? "?" : ",?";
        values.push_back(&value);
    }
    if (values.empty() || !addColumns(store, table, fields))
        return false;
    SqliteStatement statement(m_db, "INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ");");
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!bindValue(statement, static_cast<int>(i + 1), *values[i]))
            return false;
    }
    return statement.ok() && statement.run();
}

bool IDBDatabase::add(const std::string& store, const IDBFields& fields)
{
    return rescuing([&]() -> bool {
        m_unstorable = holdsUnstorable(fields);
        return insert(store, fields);
    });
}

IDBDatabase::Failure IDBDatabase::takeFailure()
{
    bool unstorable = std::exchange(m_unstorable, false);
    int recordFailure = std::exchange(m_recordFailure, SQLITE_OK);
    StorageFailure cause = std::exchange(m_recordCause, StorageFailure::None);
    if (!m_db)
        return {"InvalidStateError", "The database connection is closed."};
    if (unstorable)
        return {"DataCloneError", "The value could not be stored: a field of it has no stored form."};
    int code = recordFailure != SQLITE_OK ? recordFailure : sqlite3_errcode(m_db);
    std::string message = recordFailure != SQLITE_OK ? m_recordFailureMessage : std::string(sqlite3_errmsg(m_db));
    if (code == SQLITE_CONSTRAINT)
        return {"ConstraintError", "A record with this key already exists (" + message + ")."};
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return {"UnknownError",
                "Another program held the database file past the wait for it; nothing was written (" + message + ")."};
    // SQLite calls a write the file-size limit stopped a "disk I/O error": the page hears the
    // limit, as the fs object says it.
    if (recordFailure != SQLITE_OK && code != SQLITE_FULL
        && (cause == StorageFailure::FileTooLarge || cause == StorageFailure::DiskFull
            || cause == StorageFailure::ReadOnly))
        return {cause == StorageFailure::DiskFull ? "QuotaExceededError" : "UnknownError",
                std::string("The write could not be stored: ") + storageFailureText(cause) + "."};
    if (code == SQLITE_FULL)
        return {"QuotaExceededError",
                "The write would take the origin's databases past their quota of "
                    + std::to_string(IndexedDB::quota() >> 20) + " MB, or the disk is full."};
    if (code == SQLITE_OK)
        return {"UnknownError", "The operation failed."};
    return {"UnknownError", "The operation failed: " + message + "."};
}

bool IDBDatabase::put(const std::string& store, const std::string& keyPath, const IDBFields& fields)
{
    return rescuing([&]() -> bool {
        auto table = identifier(store);
        m_unstorable = holdsUnstorable(fields);
        m_recordFailure = SQLITE_OK;
        if (!m_db || !table || m_unstorable)
            return false;
        const IDBValue* key = nullptr;
        for (const auto& [field, value] : fields) {
            if (field == keyPath)
                key = &value;
        }
        QuotaGuard quota(m_db);
        return write([&] {
            // Looked up inside the write, so another connection cannot add the row in between.
            // A key that cannot be stored cannot name a row either: the record is inserted.
            bool rowExists = false;
            if (key && key->isKey()) {
                std::optional<std::string> row = get(store, keyPath, *key);
                if (!row)
                    return false;
                rowExists = !row->empty();
            }
            return rowExists ? updateRecord(store, *table, keyPath, *key, fields) : insertRecord(store, *table, fields);
        });
    });
}

bool IDBDatabase::updateRecord(const std::string& store, const std::string& table, const std::string& keyPath,
                               const IDBValue& key, const IDBFields& fields)
{
    auto keyColumn = identifier(keyPath);
    if (!keyColumn)
        return false;
    std::string assignments;
    std::vector<const IDBValue*> values;
    for (const auto& [field, value] : fields) {
        if (field == keyPath || !value.storable())
            continue;
        auto column = identifier(field);
        if (!column)
            return false;
        assignments += (assignments.empty() ? "" : ",") + *column + "=?";
        values.push_back(&value);
    }
    // A record of fields put over a value stored whole takes its place.
    bool wholeGiven = false;
    for (const auto& field : fields)
        wholeGiven = wholeGiven || field.first == IDBValue::kWholeValueColumn;
    if (!wholeGiven && columnsOf(m_db, store).count(lowerAscii(IDBValue::kWholeValueColumn)))
        assignments += (assignments.empty() ? "" : ",") + *quoteSqlIdentifier(IDBValue::kWholeValueColumn) + "=NULL";
    // Nothing besides the key: the row already says all there is.
    if (assignments.empty())
        return true;
    if (!addColumns(store, table, fields))
        return false;
    SqliteStatement statement(m_db, "UPDATE " + table + " SET " + assignments + " WHERE " + *keyColumn + "=?;");
    int index = 1;
    for (const IDBValue* value : values) {
        if (!bindValue(statement, index++, *value))
            return false;
    }
    bindValue(statement, index, key);
    return statement.ok() && statement.run();
}

std::optional<std::string> IDBDatabase::rowsText(const std::string& sql, const IDBValue* key, bool asArray,
                                                 const std::string* keyColumn)
{
    SqliteStatement query(m_db, sql);
    if (!query.ok()) {
        noteDamage(query.resultCode());
        return std::nullopt;
    }
    if (key && !bindValue(query, 1, *key))
        return std::nullopt;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    std::string text;
    if (asArray)
        writer.StartArray();
    int code;
    while ((code = query.step()) == SQLITE_ROW) {
        if (asArray) {
            writeRow(writer, query, keyColumn);
        } else {
            // Row texts one after another, as the key column is the primary key there is at most one.
            rapidjson::StringBuffer rowBuffer;
            rapidjson::Writer<rapidjson::StringBuffer> rowWriter(rowBuffer);
            writeRow(rowWriter, query);
            text.append(rowBuffer.GetString(), rowBuffer.GetSize());
        }
    }
    if (code != SQLITE_DONE) {
        noteDamage(code);
        return std::nullopt;
    }
    if (!asArray)
        return text;
    writer.EndArray();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::optional<std::string> IDBDatabase::get(const std::string& store, const std::string& keyPath, const IDBValue& key)
{
    return rescuing([&]() -> std::optional<std::string> {
        auto table = identifier(store);
        auto column = identifier(keyPath);
        if (!m_db || !table || !column)
            return std::nullopt;
        // "= NULL" matches nothing: a null key finds no row, and that is not an error.
        if (key.kind == IDBValue::Null)
            return std::string();
        if (!key.isKey())
            return std::nullopt;
        return rowsText("SELECT * FROM " + *table + " WHERE " + *column + " = ?", &key, false);
    });
}

bool IDBDatabase::remove(const std::string& store, const IDBValue& key)
{
    bool freed = rescuing([&]() -> bool {
        auto table = identifier(store);
        if (!m_db || !table || !key.isKey())
            return false;
        auto column = identifier(keyPath(store));
        if (!column)
            return false;
        return write([&] {
            SqliteStatement statement(m_db, "DELETE FROM " + *table + " WHERE " + *column + " = ?");
            return statement.ok() && bindValue(statement, 1, key) && statement.run();
        });
    });
    // Room the game freed may let a copy of a damaged file that found none be made now.
    if (freed)
        noteRoomFreed(m_path);
    return freed;
}

std::optional<std::int64_t> IDBDatabase::count(const std::string& store, const std::string& keyText)
{
    return rescuing([&]() -> std::optional<std::int64_t> {
        auto table = identifier(store);
        if (!m_db || !table)
            return std::nullopt;
        std::string sql = "SELECT COUNT(*) FROM " + *table;
        if (!keyText.empty())
            sql += " WHERE \"id\" = ?";
        SqliteStatement query(m_db, sql);
        if (!keyText.empty()) {
            double number = 0;
            if (parseWholeNumber(keyText, &number))
                query.bindDouble(1, number);
            else
                query.bindText(1, keyText);
        }
        int code = query.step();
        if (code != SQLITE_ROW) {
            noteDamage(query.ok() ? code : query.resultCode());
            return std::nullopt;
        }
        return query.columnInt64(0);
    });
}

bool IDBDatabase::clear(const std::string& store)
{
    bool freed = rescuing([&]() -> bool {
        auto table = identifier(store);
        return table && write([&] { return run("DELETE FROM " + *table); });
    });
    // Room the game freed may let a copy of a damaged file that found none be made now.
    if (freed)
        noteRoomFreed(m_path);
    return freed;
}

bool IDBDatabase::createIndex(const std::string& store, const std::string& index, const std::string& keyPath,
                              bool unique)
{
    return rescuing([&]() -> bool {
        auto table = identifier(store);
        auto name = identifier(index);
        auto column = identifier(keyPath);
        if (!table || !name || !column)
            return false;
        QuotaGuard quota(m_db);
        return write([&] {
            return run(std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " + *name + " ON " + *table + " ("
                       + *column + ")");
        });
    });
}

bool IDBDatabase::deleteIndex(const std::string& store, const std::string& index)
{
    return rescuing([&]() -> bool {
        auto name = identifier(index);
        return !store.empty() && name && write([&] { return run("DROP INDEX " + *name); });
    });
}

std::optional<std::string> IDBDatabase::openKeyCursor(const std::string& store, const std::string& keyPath)
{
    return rescuing([&]() -> std::optional<std::string> {
        auto table = identifier(store);
        if (!m_db || !table)
            return std::nullopt;
        if (keyPath.empty())
            return rowsText("SELECT * FROM " + *table, nullptr, true);
        auto column = identifier(keyPath);
        if (!column)
            return std::nullopt;
        return rowsText("SELECT " + *column + " FROM " + *table, nullptr, true);
    });
}

std::optional<std::string> IDBDatabase::openCursor(const std::string& store)
{
    return rescuing([&]() -> std::optional<std::string> {
        auto table = identifier(store);
        if (!m_db || !table)
            return std::nullopt;
        std::string keyColumn = keyPath(store);
        return rowsText("SELECT * FROM " + *table, nullptr, true, &keyColumn);
    });
}

} // namespace ostrel
