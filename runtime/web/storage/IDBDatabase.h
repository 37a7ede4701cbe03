#pragma once

// One open indexedDB database: an SQLite connection whose tables are the
// object stores, whose columns are the fields first seen in the records, and
// whose SQLite indexes are the store indexes. Store, field and index names
// come from script, so they are only ever written as quoted identifiers;
// every value is bound. The methods run their statements at once and answer
// synchronously; the script binding queues the answers.
//
// Reference counted (a BoundObject); the script object is of the class
// `indexedDB`. The destructor leaves the connection to close() or to
// closeAllDatabases(). Main thread only.

#include "runtime/script/BoundObject.h"
#include "runtime/web/storage/IDBValue.h"
#include "runtime/web/storage/StorageFailure.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ostrel {

class IDBDatabase final : public BoundObject {
public:
    // Takes a connection that the open-handle set already lists.
    static ObjectRef<IDBDatabase> create(sqlite3* db);

    void createScriptObject(JSContextRef ctx) override;
    static JSClassRef scriptClass();

    // CREATE TABLE "store" ("keyPath" PRIMARY KEY); the key path "id" when none is given.
    bool createObjectStore(const std::string& store, const std::optional<std::string>& keyPath);
    bool deleteObjectStore(const std::string& store);
    // Closes and forgets the connection; later calls fail.
    void close();
    bool hasObjectStore(const std::string& store);
    // The primary-key column of the store; "id" when it has none or does not exist.
    std::string keyPath(const std::string& store);

    // Inserts the fields, adding a column for each field the table lacks. A record that cannot
    // be stored whole (a value without JSON text, more columns than SQLite allows) fails and
    // changes no table.
    bool add(const std::string& store, const IDBFields& fields);
    // Updates the row whose key is the value of the key-path field, or inserts; as add, the
    // whole record or nothing.
    bool put(const std::string& store, const std::string& keyPath, const IDBFields& fields);
    // The row text of the key's row, an empty text when none matched; none on failure.
    std::optional<std::string> get(const std::string& store, const std::string& keyPath, const IDBValue& key);
    bool remove(const std::string& store, const IDBValue& key);
    // Rows whose id column equals the key text, or all rows for an empty key text.
    std::optional<std::int64_t> count(const std::string& store, const std::string& keyText);
    bool clear(const std::string& store);
    bool createIndex(const std::string& store, const std::string& index, const std::string& keyPath, bool unique);
    bool deleteIndex(const std::string& store, const std::string& index);
    // Rows text of every row's key-path column (every column for an empty key path).
    std::optional<std::string> openKeyCursor(const std::string& store, const std::string& keyPath);
    // Rows text of every row; a value stored whole comes as {"\0key": key, "\0value": value}.
    std::optional<std::string> openCursor(const std::string& store);

    sqlite3* handle() const { return m_db; }

    // What the last failing call met, as a browser names it: the name of the DOMException and
    // a message a person can read. Asked once, right after the call failed.
    struct Failure {
        std::string name;
        std::string message;
    };
    Failure takeFailure();

private:
    friend struct IDBDatabaseAccess;

    explicit IDBDatabase(sqlite3* db);
    ~IDBDatabase() override;

    bool run(const std::string& sql);
    // Runs `body` as one transaction of its own and answers true only once it is committed.
    // A body that fails, or a commit that cannot get the file (another connection still
    // reading it after the busy timeout), rolls everything back and leaves no transaction
    // open, so a later write never nests in a failed one. The failure is kept for takeFailure.
    bool write(const std::function<bool()>& body);
    bool insert(const std::string& store, const IDBFields& fields);
    // The statements of one record, run inside write; `table` is the quoted store name.
    bool insertRecord(const std::string& store, const std::string& table, const IDBFields& fields);
    bool updateRecord(const std::string& store, const std::string& table, const std::string& keyPath,
                      const IDBValue& key, const IDBFields& fields);
    bool addColumns(const std::string& store, const std::string& table, const IDBFields& fields);
    // `keyColumn` (cursors only) makes a value stored whole carry its key; see writeRow.
    std::optional<std::string> rowsText(const std::string& sql, const IDBValue* key, bool asArray,
                                        const std::string* keyColumn = nullptr);

    // Runs `call`; when it met damage of the file, copies what still reads of the file into a new
    // one in its place (StoreRescue) and runs `call` again there. Follows a file that another
    // connection replaced so first.
    template<typename Call>
    auto rescuing(Call&& call);
    void noteDamage(int code);
    bool rescue();
    // Opens the file now at the database's place in place of this connection's.
    bool reopenFile();

    sqlite3* m_db;
    std::string m_path;
    // The file the connection was opened on.
    struct stat m_seen { };
    // What SQLite said of the file's damage during the current call.
    int m_damage = SQLITE_OK;
    bool m_rescuing = false;
    bool m_inCall = false;
    // The last record given to add or put held a value without a stored form, or failed with
    // this error of SQLite's.
    bool m_unstorable = false;
    int m_recordFailure = SQLITE_OK;
    std::string m_recordFailureMessage;
    // What the system said of it (the file-size limit, a full disk), read when it failed.
    StorageFailure m_recordCause = StorageFailure::None;
};

} // namespace ostrel
