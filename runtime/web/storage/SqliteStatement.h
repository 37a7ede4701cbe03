#pragma once

// One prepared SQLite statement, finalised with its owner. Storage code
// builds every statement from fixed text and quoted identifiers and passes
// every value through the bind calls, so outside text can never change what
// a statement does. A text that holds more than one statement is refused:
// statements run one at a time.

#include "runtime/web/storage/StorageFailure.h"

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

class SqliteStatement {
public:
    SqliteStatement() = default;
    // Prepares `sql` on `db`; ok() tells whether it worked (a null db never does).
    SqliteStatement(sqlite3* db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool ok() const { return m_statement != nullptr; }
    // The result code of the prepare, or of the last step.
    int resultCode() const { return m_resultCode; }

    // Parameters count from 1.
    bool bindText(int index, std::string_view text);
    bool bindDouble(int index, double value);
    bool bindInt64(int index, std::int64_t value);
    bool bindBlob(int index, std::string_view bytes);
    bool bindNull(int index);

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    // Runs to the end; true when every step succeeded.
    bool run();
    // Ready to run again; the bindings are cleared.
    void reset();

    int columnCount() const;
    int columnType(int column) const;
    const char* columnName(int column) const;
    std::string columnText(int column) const;
    double columnDouble(int column) const;
    std::int64_t columnInt64(int column) const;

private:
    sqlite3_stmt* m_statement = nullptr;
    int m_resultCode = SQLITE_MISUSE;
};

// "name" with every inner double quote doubled; none for a name that holds a NUL
// (SQLite would read the statement only up to it).
std::optional<std::string> quoteSqlIdentifier(std::string_view name);

// What a failed SQLite call on `db` with result `code` means for the page, read from the
// result and, for an I/O error, the system's own error number. Called right after the failing
// call, before any other that may fail: SQLite does not keep the number of every failure.
StorageFailure sqliteFailure(sqlite3* db, int code);

// Turns off SQLite's reading of an unknown "name" as a text literal, so a
// quoted identifier always names a table, column or index, or fails.
void disableQuotedStringLiterals(sqlite3* db);

} // namespace ostrel
