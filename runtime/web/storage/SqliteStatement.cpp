/*
 * Owns one prepared statement from prepare to finalise, so that a caller binds values, steps,
 * reads columns and resets without handling the raw pointer. A null pointer stands for "not
 * usable": a failed or refused prepare leaves it, and so does a move out; the binds and steps then
 * fail instead of reaching SQLite. The result code is kept beside it, since a reset wipes the
 * bindings but not the code. Statements have to be gone before their connection is closed.
 */
#include "runtime/web/storage/SqliteStatement.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <utility>

namespace ostrel {

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql)
{
    // The sizes go to SQLite as int, so a longer text is refused rather than narrowed; the result
    // code then stays SQLITE_MISUSE.
    if (!db || sql.size() > static_cast<std::size_t>(INT_MAX))
        return;
    const char* tail = nullptr;
    m_resultCode = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_statement, &tail);
    if (m_resultCode != SQLITE_OK) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        return;
    }
    // Anything after the first statement would be silently ignored by a step, or run by a
    // caller that loops over the tail; neither may happen.
    for (const char* end = sql.data() + sql.size(); tail && tail < end; ++tail) {
        // The tail starts after the first semicolon: "SELECT 1; " passes, while "SELECT 1; SELECT
        // 2" is refused at the second S, and so is a trailing SQL comment.
        if (!std::isspace(static_cast<unsigned char>(*tail)) && *tail != ';') {
            sqlite3_finalize(m_statement);
            m_statement = nullptr;
            // The prepare itself gave SQLITE_OK, which must not remain as the result of a refused
            // text.
            m_resultCode = SQLITE_MISUSE;
            return;
        }
    }
    // An empty text prepares to no statement at all.
    if (!m_statement)
        m_resultCode = SQLITE_MISUSE;
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

// The source is left with null, so its destructor finalises nothing.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_statement(std::exchange(other.m_statement, nullptr))
    , m_resultCode(other.m_resultCode)
{
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    if (this != &other) {
        // The statement held so far is released first; assigning an empty object is thus how
        // SqliteStorage drops its statements before closing.
        sqlite3_finalize(m_statement);
        m_statement = std::exchange(other.m_statement, nullptr);
        m_resultCode = other.m_resultCode;
    }
    return *this;
}

bool SqliteStatement::bindText(int index, std::string_view text)
{
    if (!m_statement || text.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may go away before the
    // step.
    return sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT)
        == SQLITE_OK;
}

bool SqliteStatement::bindDouble(int index, double value)
{
    return m_statement && sqlite3_bind_double(m_statement, index, value) == SQLITE_OK;
}

bool SqliteStatement::bindInt64(int index, std::int64_t value)
{
    return m_statement && sqlite3_bind_int64(m_statement, index, value) == SQLITE_OK;
}

bool SqliteStatement::bindBlob(int index, std::string_view bytes)
{
    if (!m_statement || bytes.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    return sqlite3_bind_blob(m_statement, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT)
        == SQLITE_OK;
}

bool SqliteStatement::bindNull(int index)
{
    return m_statement && sqlite3_bind_null(m_statement, index) == SQLITE_OK;
}

int SqliteStatement::step()
{
    if (!m_statement)
        return SQLITE_MISUSE;
    // A failure is classified by the errno its failing call left (sqliteFailure): none may be
    // left over from before.
    errno = 0;
    m_resultCode = sqlite3_step(m_statement);
    return m_resultCode;
}

bool SqliteStatement::run()
{
    int code;
    // Rows are discarded; anything but SQLITE_ROW ends the loop, a busy or failed step included.
    while ((code = step()) == SQLITE_ROW) { }
    return code == SQLITE_DONE;
}

void SqliteStatement::reset()
{
    if (!m_statement)
        return;
    // SQLite refuses new bindings on a stepped statement until it is reset, and the reset alone
    // would keep the old values.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

int SqliteStatement::columnCount() const
{
    return m_statement ? sqlite3_column_count(m_statement) : 0;
}

// The column readers need a current row, so call them after step gave SQLITE_ROW; columns count
// from 0, unlike parameters.
int SqliteStatement::columnType(int column) const
{
    return sqlite3_column_type(m_statement, column);
}

const char* SqliteStatement::columnName(int column) const
{
    const char* name = sqlite3_column_name(m_statement, column);
    return name ? name : "";
}

std::string SqliteStatement::columnText(int column) const
{
    // The byte count first, so a text holding NUL comes back whole.
    const auto* text = sqlite3_column_text(m_statement, column);
    // Asked after the text call, which may convert the value and so change its length.
    int length = sqlite3_column_bytes(m_statement, column);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)) : std::string();
}

double SqliteStatement::columnDouble(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

std::int64_t SqliteStatement::columnInt64(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

std::optional<std::string> quoteSqlIdentifier(std::string_view name)
{
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '\0')
            return std::nullopt;
        // For example, a"b becomes "a""b".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

void disableQuotedStringLiterals(sqlite3* db)
{
    if (!db)
        return;
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
}

} // namespace ostrel
