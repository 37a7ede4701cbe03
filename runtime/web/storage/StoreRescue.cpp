#include "runtime/web/storage/StoreRescue.h"

#include "runtime/core/Log.h"
#include "runtime/web/storage/SqliteStatement.h"
#include "runtime/web/storage/StorageFailure.h"

#include "platform/foundation/DamagedFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <dirent.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace ostrel {

namespace {

std::string directoryOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

std::string baseName(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The copy is written in one folder and moved, once whole and synced, to another: a copy found in
// the second at an open is whole, one found in the first is not. Neither folder's name can be a
// store's: the stores of a folder are "*.sqlite" files, and indexedDB keeps a database whose name
// ends in "-wal" elsewhere.
std::string writingPath(const std::string& path)
{
    return directoryOf(path) + "/rescuing-wal/" + baseName(path);
}

std::string wholePath(const std::string& path)
{
    return directoryOf(path) + "/rescued-wal/" + baseName(path);
}

bool exists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

void syncFolder(const std::string& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

Statement prepare(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return Statement(statement);
}

bool failed(int code)
{
    return code != SQLITE_ROW && code != SQLITE_DONE;
}

struct SchemaEntry {
    std::string type;
    std::string name;
    std::string sql;
    std::int64_t rootPage = 0;
};

// What of the schema still reads, in the file's order.
std::vector<SchemaEntry> readSchema(sqlite3* db)
{
    std::vector<SchemaEntry> entries;
    Statement query = prepare(db, "SELECT type, name, sql, rootpage FROM sqlite_master");
    while (query && sqlite3_step(query.get()) == SQLITE_ROW) {
        auto text = [&](int column) {
            const unsigned char* value = sqlite3_column_text(query.get(), column);
            return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
        };
        SchemaEntry entry {text(0), text(1), text(2), sqlite3_column_int64(query.get(), 3)};
        // SQLite's own tables and the indexes it makes for a key come with the tables.
        if (!entry.sql.empty() && entry.name.rfind("sqlite_", 0) != 0)
            entries.push_back(std::move(entry));
    }
    return entries;
}

// The name by which a row of `table` is found alone; empty when the table has none (a column
// takes each of them, or it has no rowid).
std::string rowidName(sqlite3* db, const std::string& table, const std::string& quoted)
{
    std::vector<std::string> columns;
    Statement info = prepare(db, "SELECT lower(name) FROM pragma_table_info(?)");
    if (info) {
        sqlite3_bind_text(info.get(), 1, table.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(info.get()) == SQLITE_ROW)
            columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 0)));
    }
    for (const char* name : {"rowid", "_rowid_", "oid"}) {
        bool taken = false;
        for (const std::string& column : columns)
            taken = taken || column == name;
        if (!taken && prepare(db, std::string("SELECT ") + name + " FROM " + quoted + " LIMIT 0"))
            return name;
    }
    return {};
}

// Copies the rows of one table that still read. A damaged page of the table fails every seek
// into it: the rows from the first rowid whose seek fails up to the first whose seek succeeds
// again are the ones lost, and that rowid is found by a doubling search and a halving one, so a
// store of thousands of rows with one bad page costs a few hundred seeks, not one per rowid.
class TableCopy {
    // Rowids looked up one by one after a seek fails, before the search skips ahead.
    static constexpr int kLookupsAlone = 4096;

public:
    // `notWhole`: rowids of rows SQLite would read with zeros for bytes the file lacks.
    TableCopy(sqlite3* from, sqlite3* to, const std::string& quoted, std::set<std::int64_t> notWhole)
        : m_from(from)
        , m_to(to)
        , m_quoted(quoted)
        , m_notWhole(std::move(notWhole))
    {
    }

    // The copy could not be written (a full disk, an I/O error): its SQLite result. Nothing more
    // of the table is read then; the whole copy has failed.
    int writeFailure() const { return m_writeFailure; }

    void copy(const std::string& table, StoreRescue& result)
    {
        std::string rowid = rowidName(m_from, table, m_quoted);
        if (rowid.empty()) {
            // No way to step past a bad page: what reads before it is kept.
            Statement all = prepare(m_from, "SELECT * FROM " + m_quoted);
            while (all && m_writeFailure == SQLITE_OK && sqlite3_step(all.get()) == SQLITE_ROW)
                insert(all.get(), result);
            return;
        }
        m_seek = prepare(m_from,
                         "SELECT " + rowid + " FROM " + m_quoted + " WHERE " + rowid + " >= ? ORDER BY " + rowid
                             + " LIMIT 1");
        // Each row keeps its rowid: the rows of leaves no tree reaches are copied by theirs after.
        m_read = prepare(m_from,
                         "SELECT " + rowid + " AS " + rowid + ", * FROM " + m_quoted + " WHERE " + rowid + " = ?");
        if (!m_seek || !m_read)
            return;
        std::int64_t from = std::numeric_limits<std::int64_t>::min();
        for (;;) {
            std::int64_t found = 0;
            int code = seek(from, &found);
            if (code == SQLITE_DONE || m_writeFailure != SQLITE_OK)
                return;
            if (code == SQLITE_ROW) {
                sqlite3_bind_int64(m_read.get(), 1, found);
                if (m_notWhole.count(found) == 0 && sqlite3_step(m_read.get()) == SQLITE_ROW)
                    insert(m_read.get(), result);
                else
                    ++result.unreadable;
                sqlite3_reset(m_read.get());
                if (found == std::numeric_limits<std::int64_t>::max())
                    return;
                from = found + 1;
                continue;
            }
            // Rowids are mostly dense: each of the next few is looked up alone, so a row between two
            // bad pages is still found; past them the search skips ahead.
            std::int64_t last = from;
            bool resumed = false;
            for (int step = 0; step < kLookupsAlone && last < std::numeric_limits<std::int64_t>::max(); ++step) {
                ++last;
                sqlite3_bind_int64(m_read.get(), 1, last);
                int read = m_notWhole.count(last) == 0 ? sqlite3_step(m_read.get()) : SQLITE_DONE;
                if (read == SQLITE_ROW)
                    insert(m_read.get(), result);
                sqlite3_reset(m_read.get());
                if (read == SQLITE_ROW) {
                    resumed = true;
                    break;
                }
            }
            if (resumed) {
                from = last + 1;
                continue;
            }
            std::optional<std::int64_t> next = nextReadable(last);
            if (!next)
                return;
            from = *next;
        }
    }

private:
    int seek(std::int64_t from, std::int64_t* found)
    {
        sqlite3_bind_int64(m_seek.get(), 1, from);
        int code = sqlite3_step(m_seek.get());
        if (code == SQLITE_ROW)
            *found = sqlite3_column_int64(m_seek.get(), 0);
        sqlite3_reset(m_seek.get());
        return code;
    }

    // The least rowid after `bad` (whose seek failed) whose seek succeeds; none past the end.
    std::optional<std::int64_t> nextReadable(std::int64_t bad)
    {
        constexpr std::int64_t kLast = std::numeric_limits<std::int64_t>::max();
        std::int64_t found = 0;
        std::optional<std::int64_t> good;
        for (std::uint64_t step = 1; bad < kLast; step *= 2) {
            // The distance to the end, in unsigned arithmetic: from a negative rowid it is past
            // what a signed 64-bit integer holds.
            std::int64_t candidate = static_cast<std::uint64_t>(kLast) - static_cast<std::uint64_t>(bad) <= step
                ? kLast
                : static_cast<std::int64_t>(static_cast<std::uint64_t>(bad) + step);
            if (!failed(seek(candidate, &found))) {
                good = candidate;
                break;
            }
            bad = candidate;
        }
        if (!good)
            return std::nullopt;
        std::int64_t low = bad, high = *good;
        while (static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low) > 1) {
            std::int64_t middle = static_cast<std::int64_t>(
                static_cast<std::uint64_t>(low)
                + (static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low)) / 2);
            if (failed(seek(middle, &found)))
                low = middle;
            else
                high = middle;
        }
        return high;
    }

    void insert(sqlite3_stmt* row, StoreRescue& result)
    {
        int columns = sqlite3_column_count(row);
        if (!m_insert) {
            std::string names, marks;
            for (int i = 0; i < columns; ++i) {
                std::optional<std::string> name = quoteSqlIdentifier(sqlite3_column_name(row, i));
                if (!name)
                    return;
                names += (i ? "," : "") + *name;
                marks += i ? ",?" : "?";
            }
            m_insert = prepare(m_to, "INSERT INTO " + m_quoted + " (" + names + ") VALUES (" + marks + ")");
            if (!m_insert)
                return;
        }
        for (int i = 0; i < columns; ++i)
            sqlite3_bind_value(m_insert.get(), i + 1, sqlite3_column_value(row, i));
        errno = 0;
        int code = sqlite3_step(m_insert.get());
        if (code == SQLITE_DONE) {
            ++result.kept;
        } else if ((code & 0xFF) == SQLITE_CONSTRAINT || (code & 0xFF) == SQLITE_MISMATCH
                   || (code & 0xFF) == SQLITE_TOOBIG) {
            // A row the damage changed so that it no longer fits its table.
            ++result.unreadable;
        } else {
            m_writeFailure = code;
            result.cause = sqliteFailure(m_to, code);
        }
        sqlite3_reset(m_insert.get());
        sqlite3_clear_bindings(m_insert.get());
    }

    sqlite3* m_from;
    sqlite3* m_to;
    std::string m_quoted;
    Statement m_seek;
    Statement m_read;
    Statement m_insert;
    std::set<std::int64_t> m_notWhole;
    int m_writeFailure = SQLITE_OK;
};

// The store's pages as its bytes on the disk say, read without SQLite: the file, with the pages
// of its log's committed transactions over it. Two uses in a rescue:
// - A page the file was cut inside reads to SQLite as the bytes that are there followed by zeros,
//   and a row on it (or with a page of its long value past the end) reads as a good row with its
//   tail turned to NUL bytes. rowsNotWhole names those rows, so that none is handed back.
// - A table whose inner pages were cut off or overwritten loses every row through SQL, while most
//   of its leaf pages are still there: the leaves no tree reaches are read here byte by byte and
//   their rows copied, when the schema leaves no doubt which table they belong to.
class OrphanLeaves {
public:
    OrphanLeaves(const std::string& path, const std::string& logPath)
    {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat info { };
        if (::fstat(fd, &info) == 0 && info.st_size > 100 && info.st_size < (std::int64_t {1} << 31)) {
            m_file.resize(static_cast<std::size_t>(info.st_size));
            if (::pread(fd, m_file.data(), m_file.size(), 0) != static_cast<ssize_t>(m_file.size()))
                m_file.clear();
        }
        ::close(fd);
        if (m_file.size() < 100 || std::memcmp(m_file.data(), "SQLite format 3", 16) != 0) {
            m_file.clear();
            return;
        }
        m_pageSize = std::uint32_t {byte(16)} << 8 | byte(17);
        if (m_pageSize == 1)
            m_pageSize = 65536;
        // SQLite itself refuses less than 480 usable bytes a page; the cell sizes below assume it.
        if (m_pageSize < 512 || (m_pageSize & (m_pageSize - 1)) != 0 || m_pageSize - byte(20) < 480) {
            m_file.clear();
            return;
        }
        m_usable = m_pageSize - byte(20);
        m_fileBytes = m_file.size();
        m_pages = static_cast<std::uint32_t>((m_file.size() + m_pageSize - 1) / m_pageSize);
        m_logged.assign(m_pages + 1, false);
        overlayLog(logPath);
        m_seen.assign(m_pages + 1, false);
        markFreelist();
    }

    bool usable() const { return !m_file.empty(); }

    // Marks every page the tree rooted at `root` still reaches (and their overflow pages).
    void walk(std::int64_t root) { walkTree(root, 0); }

    // The rowids of the table rooted at `root` whose cell, or a page of whose value, lies past the
    // file's end: SQLite reads them with zeros in place of what is missing.
    std::vector<std::int64_t> rowsNotWhole(std::int64_t root) const
    {
        std::vector<std::int64_t> rows;
        std::vector<bool> visited(m_pages + 1, false);
        collectNotWhole(root, 0, visited, rows);
        return rows;
    }

    // Copies the rows of the table leaves that nothing reached into `table` of `to`.
    void copy(sqlite3* to, const std::string& quoted, const std::vector<std::string>& columns, StoreRescue& result)
    {
        // Newest first (the highest rowid): a key written again has a later rowid, and of the copies
        // of one key only the first goes in.
        std::vector<std::tuple<std::uint64_t, std::uint32_t, std::size_t>> rows;
        for (std::uint32_t page = 2; page <= m_pages; ++page) {
            if (m_seen[page] || byte(offsetOf(page)) != 0x0D || !present(offsetOf(page), offsetOf(page) + 8))
                continue;
            std::size_t header = offsetOf(page);
            std::size_t cells = std::size_t {byte(header + 3)} << 8 | byte(header + 4);
            for (std::size_t cell = 0; cell < cells && header + 9 + 2 * cell < pageEnd(page); ++cell) {
                std::size_t at = cellAt(page, header + 8 + 2 * cell);
                std::size_t from = at;
                std::uint64_t size = 0, rowid = 0;
                if (present(header + 8 + 2 * cell, header + 10 + 2 * cell) && varint(from, pageEnd(page), &size)
                    && varint(from, pageEnd(page), &rowid) && present(at, from))
                    rows.emplace_back(rowid, page, at);
                else
                    ++result.unreadable;
            }
        }
        std::sort(rows.begin(), rows.end(),
                  [](const auto& a, const auto& b) { return std::get<0>(a) > std::get<0>(b); });
        for (const auto& [rowid, page, at] : rows) {
            // An older copy of a row already copied is left out, counted nowhere.
            int copied = insertRow(to, quoted, columns, page, at);
            result.kept += copied > 0 ? 1 : 0;
            result.unreadable += copied < 0 ? 1 : 0;
        }
    }

private:
    unsigned char byte(std::size_t at) const { return at < m_file.size() ? static_cast<unsigned char>(m_file[at]) : 0; }
    std::uint32_t word(std::size_t at) const
    {
        return std::uint32_t {byte(at)} << 24 | std::uint32_t {byte(at + 1)} << 16 | std::uint32_t {byte(at + 2)} << 8
            | byte(at + 3);
    }
    std::size_t pageStart(std::uint32_t page) const { return std::size_t {page - 1} * m_pageSize; }
    std::size_t pageEnd(std::uint32_t page) const { return pageStart(page) + m_pageSize; }
    // Where the page's b-tree header is: after the file header on page 1.
    std::size_t offsetOf(std::uint32_t page) const { return pageStart(page) + (page == 1 ? 100 : 0); }
    bool inFile(std::uint32_t page) const { return page >= 1 && page <= m_pages; }
    // The cell whose pointer is at `pointer` of `page`.
    std::size_t cellAt(std::uint32_t page, std::size_t pointer) const
    {
        return pageStart(page) + (std::size_t {byte(pointer)} << 8 | byte(pointer + 1));
    }
    // Whether the bytes [from, to) of one page are all on the disk (in the file, or in the log).
    bool present(std::size_t from, std::size_t to) const
    {
        if (to <= m_fileBytes)
            return true;
        auto page = static_cast<std::uint32_t>(from / m_pageSize + 1);
        return to <= pageEnd(page) && page < m_logged.size() && m_logged[page];
    }
    bool whole(std::uint32_t page) const { return inFile(page) && present(pageStart(page), pageEnd(page)); }

    // A varint at `at` of the page holding it; false past the page's end.
    bool varint(std::size_t& at, std::size_t end, std::uint64_t* value) const
    {
        *value = 0;
        for (int i = 0; i < 9; ++i) {
            if (at >= end)
                return false;
            unsigned char b = byte(at++);
            if (i == 8) {
                *value = (*value << 8) | b;
                return true;
            }
            *value = (*value << 7) | (b & 0x7F);
            if (!(b & 0x80))
                return true;
        }
        return true;
    }

    // The pages of the log's committed transactions, each over the file's: the store as SQLite
    // reads it. A frame counts only while its salts are the log header's and its running checksum
    // holds, as SQLite's own recovery counts them, and only up to the last commit among them.
    void overlayLog(const std::string& logPath)
    {
        int fd = ::open(logPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat info { };
        std::string log;
        if (::fstat(fd, &info) == 0 && info.st_size >= 32 && info.st_size < (std::int64_t {1} << 31)) {
            log.resize(static_cast<std::size_t>(info.st_size));
            if (::pread(fd, log.data(), log.size(), 0) != static_cast<ssize_t>(log.size()))
                log.clear();
        }
        ::close(fd);
        auto be = [&log](std::size_t at) {
            return std::uint32_t {static_cast<unsigned char>(log[at])} << 24
                | std::uint32_t {static_cast<unsigned char>(log[at + 1])} << 16
                | std::uint32_t {static_cast<unsigned char>(log[at + 2])} << 8
                | static_cast<unsigned char>(log[at + 3]);
        };
        if (log.size() < 32 || (be(0) & 0xFFFFFFFE) != 0x377F0682 || be(8) != m_pageSize)
            return;
        bool bigEndian = (be(0) & 1) != 0;
        auto sum = [&](std::size_t from, std::size_t bytes, std::uint32_t& s0, std::uint32_t& s1) {
            for (std::size_t at = from; at + 8 <= from + bytes; at += 8) {
                std::uint32_t x0 = be(at), x1 = be(at + 4);
                if (!bigEndian) {
                    x0 = __builtin_bswap32(x0);
                    x1 = __builtin_bswap32(x1);
                }
                s0 += x0 + s1;
                s1 += x1 + s0;
            }
        };
        std::uint32_t s0 = 0, s1 = 0;
        sum(0, 24, s0, s1);
        if (s0 != be(24) || s1 != be(28))
            return;
        std::vector<std::pair<std::uint32_t, std::size_t>> pending, committed;
        std::uint32_t committedPages = 0;
        std::size_t frame = m_pageSize + 24;
        for (std::size_t at = 32; at + frame <= log.size(); at += frame) {
            if (be(at + 8) != be(16) || be(at + 12) != be(20))
                break;
            sum(at, 8, s0, s1);
            sum(at + 24, m_pageSize, s0, s1);
            if (s0 != be(at + 16) || s1 != be(at + 20))
                break;
            std::uint32_t page = be(at);
            if (page == 0 || page > (std::uint32_t {1} << 30) / (m_pageSize / 512))
                break;
            pending.emplace_back(page, at + 24);
            if (std::uint32_t pages = be(at + 4); pages != 0) {
                committed.insert(committed.end(), pending.begin(), pending.end());
                pending.clear();
                committedPages = pages;
            }
        }
        if (committed.empty())
            return;
        std::uint32_t pages = committedPages;
        for (const auto& [page, at] : committed)
            pages = std::max(pages, page);
        if (std::size_t {pages} * m_pageSize >= (std::size_t {1} << 31))
            return;
        m_pages = std::max(m_pages, pages);
        m_file.resize(std::max(m_file.size(), std::size_t {m_pages} * m_pageSize), '\0');
        m_logged.resize(m_pages + 1, false);
        for (const auto& [page, at] : committed) {
            std::memcpy(m_file.data() + pageStart(page), log.data() + at, m_pageSize);
            m_logged[page] = true;
        }
        // The store holds as many pages as its last commit says; the file past them is free.
        m_pages = committedPages;
        m_logged.resize(m_pages + 1);
    }

    void markFreelist()
    {
        // The free pages hold rows deleted or moved since: none of them is copied.
        std::uint32_t trunk = word(32);
        for (int guard = 0; inFile(trunk) && !m_seen[trunk] && guard < static_cast<int>(m_pages); ++guard) {
            m_seen[trunk] = true;
            std::uint32_t leaves = word(pageStart(trunk) + 4);
            for (std::uint32_t i = 0; i < leaves && i < m_usable / 4 - 2; ++i) {
                std::uint32_t leaf = word(pageStart(trunk) + 8 + 4 * i);
                if (inFile(leaf))
                    m_seen[leaf] = true;
            }
            trunk = word(pageStart(trunk));
        }
    }

    void walkTree(std::int64_t root, int depth)
    {
        if (root < 1 || root > m_pages || depth > 20 || m_seen[static_cast<std::size_t>(root)])
            return;
        auto page = static_cast<std::uint32_t>(root);
        m_seen[page] = true;
        std::size_t header = offsetOf(page);
        unsigned char type = byte(header);
        std::size_t cells = std::size_t {byte(header + 3)} << 8 | byte(header + 4);
        bool inner = type == 0x05 || type == 0x02;
        if (!inner && type != 0x0D && type != 0x0A)
            return;
        std::size_t pointers = header + (inner ? 12 : 8);
        for (std::size_t cell = 0; cell < cells && pointers + 2 * cell + 1 < pageEnd(page); ++cell) {
            std::size_t at = cellAt(page, pointers + 2 * cell);
            if (inner)
                walkTree(word(at), depth + 1);
            if (type == 0x0D)
                markOverflow(page, at);
        }
        if (inner)
            walkTree(word(header + 8), depth + 1);
    }

    void collectNotWhole(std::int64_t root, int depth, std::vector<bool>& visited,
                         std::vector<std::int64_t>& rows) const
    {
        if (root < 1 || root > m_pages || depth > 20 || visited[static_cast<std::size_t>(root)])
            return;
        auto page = static_cast<std::uint32_t>(root);
        visited[page] = true;
        std::size_t header = offsetOf(page);
        unsigned char type = byte(header);
        std::size_t cells = std::size_t {byte(header + 3)} << 8 | byte(header + 4);
        std::size_t pointers = header + (type == 0x05 ? 12 : 8);
        if (type != 0x05 && type != 0x0D)
            return;
        for (std::size_t cell = 0; cell < cells && pointers + 2 * cell + 1 < pageEnd(page); ++cell) {
            std::size_t at = cellAt(page, pointers + 2 * cell);
            if (type == 0x05) {
                collectNotWhole(word(at), depth + 1, visited, rows);
                continue;
            }
            std::uint64_t rowid = 0;
            std::string bytes;
            std::size_t from = at;
            std::uint64_t size = 0;
            // A cell whose rowid is itself past the end is read as rowid 0 of nothing: no save.
            if (!present(pointers + 2 * cell, pointers + 2 * cell + 2) || !varint(from, pageEnd(page), &size)
                || !varint(from, pageEnd(page), &rowid) || !present(at, from))
                continue;
            if (!payload(page, at, &rowid, &bytes))
                rows.push_back(static_cast<std::int64_t>(rowid));
        }
        if (type == 0x05)
            collectNotWhole(word(header + 8), depth + 1, visited, rows);
    }

    // How many of a payload of `size` bytes are on its leaf page (the rest is in overflow pages).
    std::uint64_t localBytes(std::uint64_t size) const
    {
        std::uint64_t maxLocal = m_usable - 35, minLocal = (m_usable - 12) * 32 / 255 - 23;
        if (size <= maxLocal)
            return size;
        std::uint64_t local = minLocal + (size - minLocal) % (m_usable - 4);
        return local > maxLocal ? minLocal : local;
    }

    // The payload of the table-leaf cell at `at`, with its overflow pages; false when any byte of
    // it is not on the disk, or the cell cannot be what it says (a length past what the whole
    // store holds, a chain of overflow pages that loops or ends early).
    bool payload(std::uint32_t page, std::size_t at, std::uint64_t* rowid, std::string* bytes) const
    {
        std::size_t end = pageEnd(page);
        std::uint64_t size = 0;
        if (!varint(at, end, &size) || !varint(at, end, rowid))
            return false;
        if (size > std::uint64_t {m_pages} * m_usable)
            return false;
        std::uint64_t local = localBytes(size);
        if (at + local > end || !present(at, at + local + (local < size ? 4 : 0)))
            return false;
        bytes->assign(m_file.data() + at, static_cast<std::size_t>(local));
        std::uint32_t next = local < size ? word(at + local) : 0;
        std::vector<bool> chained;
        while (bytes->size() < size) {
            if (!whole(next))
                return false;
            if (chained.empty())
                chained.assign(m_pages + 1, false);
            if (chained[next])
                return false;
            chained[next] = true;
            std::size_t take = std::min<std::size_t>(m_usable - 4, static_cast<std::size_t>(size - bytes->size()));
            bytes->append(m_file.data() + pageStart(next) + 4, take);
            next = word(pageStart(next));
        }
        return true;
    }

    void markOverflow(std::uint32_t page, std::size_t at)
    {
        std::uint64_t rowid = 0;
        std::size_t end = pageEnd(page);
        std::uint64_t size = 0;
        std::size_t from = at;
        if (!varint(from, end, &size) || !varint(from, end, &rowid) || size <= m_usable - 35)
            return;
        std::uint32_t next = word(from + localBytes(size));
        for (int guard = 0; inFile(next) && !m_seen[next] && guard < static_cast<int>(m_pages); ++guard) {
            m_seen[next] = true;
            next = word(pageStart(next));
        }
    }

    // 1: the row was copied; 0: an older copy of a row already copied; -1: it does not read.
    int insertRow(sqlite3* to, const std::string& quoted, const std::vector<std::string>& columns, std::uint32_t page,
                  std::size_t at)
    {
        std::uint64_t rowid = 0;
        std::string record;
        if (!payload(page, at, &rowid, &record))
            return -1;
        std::size_t read = 0;
        auto varintIn = [&](std::size_t& from, std::uint64_t* value) {
            *value = 0;
            for (int i = 0; i < 9 && from < record.size(); ++i) {
                auto b = static_cast<unsigned char>(record[from++]);
                if (i == 8) {
                    *value = (*value << 8) | b;
                    return true;
                }
                *value = (*value << 7) | (b & 0x7F);
                if (!(b & 0x80))
                    return true;
            }
            return false;
        };
        std::uint64_t headerSize = 0;
        if (!varintIn(read, &headerSize) || headerSize > record.size())
            return -1;
        std::vector<std::uint64_t> types;
        while (read < headerSize) {
            std::uint64_t type = 0;
            if (!varintIn(read, &type))
                return -1;
            types.push_back(type);
        }
        if (types.size() > columns.size())
            return -1;
        std::string names = "rowid", marks = "?";
        for (std::size_t i = 0; i < types.size(); ++i) {
            names += "," + columns[i];
            marks += ",?";
        }
        Statement insert = prepare(to, "INSERT OR IGNORE INTO " + quoted + " (" + names + ") VALUES (" + marks + ")");
        if (!insert)
            return -1;
        sqlite3_bind_int64(insert.get(), 1, static_cast<std::int64_t>(rowid));
        std::size_t body = static_cast<std::size_t>(headerSize);
        for (std::size_t i = 0; i < types.size(); ++i) {
            std::uint64_t type = types[i];
            int index = static_cast<int>(i) + 2;
            static const int kIntegerBytes[] = {0, 1, 2, 3, 4, 6, 8};
            if (type == 0) {
                sqlite3_bind_null(insert.get(), index);
            } else if (type <= 6 || type == 7) {
                std::size_t bytes = type == 7 ? 8 : static_cast<std::size_t>(kIntegerBytes[type]);
                if (body + bytes > record.size())
                    return -1;
                std::uint64_t bits = 0;
                for (std::size_t b = 0; b < bytes; ++b)
                    bits = bits << 8 | static_cast<unsigned char>(record[body + b]);
                if (type == 7) {
                    double number = 0;
                    std::memcpy(&number, &bits, sizeof number);
                    sqlite3_bind_double(insert.get(), index, number);
                } else {
                    // Sign-extended from its width.
                    int shift = 64 - static_cast<int>(bytes) * 8;
                    sqlite3_bind_int64(insert.get(), index, static_cast<std::int64_t>(bits << shift) >> shift);
                }
                body += bytes;
            } else if (type == 8 || type == 9) {
                sqlite3_bind_int(insert.get(), index, type == 9 ? 1 : 0);
            } else if (type >= 12) {
                std::size_t bytes = static_cast<std::size_t>((type - 12) / 2);
                if (body + bytes > record.size())
                    return -1;
                if (type % 2)
                    sqlite3_bind_text(insert.get(), index, record.data() + body, static_cast<int>(bytes),
                                      SQLITE_TRANSIENT);
                else
                    sqlite3_bind_blob(insert.get(), index, record.data() + body, static_cast<int>(bytes),
                                      SQLITE_TRANSIENT);
                body += bytes;
            } else {
                return -1;
            }
        }
        if (sqlite3_step(insert.get()) != SQLITE_DONE)
            return -1;
        return sqlite3_changes(to) > 0 ? 1 : 0;
    }

    std::string m_file;
    // The bytes of the file itself; the pages after them, and the log's pages, are read from the log.
    std::size_t m_fileBytes = 0;
    std::vector<bool> m_logged;
    std::uint32_t m_pageSize = 0;
    std::uint32_t m_usable = 0;
    std::uint32_t m_pages = 0;
    std::vector<bool> m_seen;
};

// The quoted names of a table's columns, in order.
std::vector<std::string> columnsOf(sqlite3* db, const std::string& table)
{
    std::vector<std::string> columns;
    Statement info = prepare(db, "SELECT name FROM pragma_table_info(?)");
    if (!info)
        return columns;
    sqlite3_bind_text(info.get(), 1, table.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(info.get()) == SQLITE_ROW) {
        std::optional<std::string> quoted = quoteSqlIdentifier(
            reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 0)));
        if (!quoted)
            return {};
        columns.push_back(*quoted);
    }
    return columns;
}

// Runs `sql` on the copy; on failure notes why, as the page hears it, unless already noted.
bool exec(sqlite3* db, const std::string& sql, StoreRescue* result = nullptr)
{
    errno = 0;
    int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    if (code != SQLITE_OK && result && result->cause == StorageFailure::None)
        result->cause = sqliteFailure(db, code);
    return code == SQLITE_OK;
}

// Writes what still reads of `damaged` to a new file at `target`; false when the new file could
// not be written whole (errno in result.error, and result.cause).
bool writeCopy(sqlite3* damaged, const std::string& path, const std::string& target, StoreRescue& result)
{
    sqlite3* fresh = nullptr;
    errno = 0;
    int code = sqlite3_open_v2(target.c_str(), &fresh, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (code != SQLITE_OK)
        result.cause = sqliteFailure(fresh, code);
    // The copy is synced when it commits (its journal is a rollback one, deleted then), so the file
    // is whole on the disk before it takes the store's place.
    bool written = code == SQLITE_OK && exec(fresh, "PRAGMA synchronous=FULL", &result)
        && exec(fresh, "BEGIN", &result);
    if (written) {
        std::vector<SchemaEntry> schema = readSchema(damaged);
        // The store's pages read without SQLite, through the log's (its index beside it only says
        // where in the log they are).
        OrphanLeaves leaves(path, path + "-wal");
        for (const SchemaEntry& entry : schema) {
            if (entry.type != "table")
                continue;
            std::optional<std::string> quoted = quoteSqlIdentifier(entry.name);
            if (!quoted || !exec(fresh, entry.sql)) {
                nativeLog(LogLevel::Warning, "storage: a table of a damaged store could not be made again: %s",
                          sqlite3_errmsg(fresh));
                continue;
            }
            // A row SQLite would read with zeros for what the file lacks is no save: it goes with the
            // others that did not read.
            std::vector<std::int64_t> notWhole = leaves.usable() ? leaves.rowsNotWhole(entry.rootPage)
                                                                 : std::vector<std::int64_t>();
            TableCopy table(damaged, fresh, *quoted, std::set<std::int64_t>(notWhole.begin(), notWhole.end()));
            table.copy(entry.name, result);
            if (table.writeFailure() != SQLITE_OK) {
                written = false;
                break;
            }
        }
        std::vector<const SchemaEntry*> tables;
        for (const SchemaEntry& entry : schema) {
            if (entry.type == "table" && !rowidName(damaged, entry.name, *quoteSqlIdentifier(entry.name)).empty())
                tables.push_back(&entry);
        }
        // The rows of the leaves no tree reaches any more (inner pages cut off or overwritten).
        // Which table a leaf belongs to is known only when there is one.
        if (written && leaves.usable() && tables.size() == 1) {
            leaves.walk(1);
            for (const SchemaEntry& entry : schema)
                leaves.walk(entry.rootPage);
            std::vector<std::string> columns = columnsOf(fresh, tables[0]->name);
            if (!columns.empty())
                leaves.copy(fresh, *quoteSqlIdentifier(tables[0]->name), columns, result);
        }
        // Indexes after the rows, as a fresh build of them; one that the copied rows break (a
        // unique index over values the damage changed) is left out, never the rows.
        for (const SchemaEntry& entry : schema) {
            if (written && entry.type != "table" && !exec(fresh, entry.sql))
                nativeLog(LogLevel::Warning, "storage: an index of a damaged store could not be made again: %s",
                          sqlite3_errmsg(fresh));
        }
        Statement version = prepare(damaged, "PRAGMA user_version");
        if (written && version && sqlite3_step(version.get()) == SQLITE_ROW)
            exec(fresh, "PRAGMA user_version = " + std::to_string(sqlite3_column_int64(version.get(), 0)));
        written = written && exec(fresh, "COMMIT", &result);
    }
    if (!written) {
        // SQLite keeps no error number for a full disk: the page hears the cause as SQLite said it.
        int system = fresh ? sqlite3_system_errno(fresh) : 0;
        if (result.cause == StorageFailure::DiskFull)
            result.error = ENOSPC;
        else if (result.cause == StorageFailure::FileTooLarge)
            result.error = EFBIG;
        else
            result.error = system ? system : EIO;
        if (result.cause == StorageFailure::None)
            result.cause = systemFailure(result.error);
    }
    sqlite3_close_v2(fresh);
    return written;
}

} // namespace

bool storeReplaced(sqlite3* db, const std::string& path, const struct stat& seen)
{
    struct stat now;
    if (::stat(path.c_str(), &now) != 0)
        return false;
    if (now.st_dev != seen.st_dev || now.st_ino != seen.st_ino)
        return true;
    // `seen` is looked up by name after the open: a rename between the two names the new file.
    int moved = 0;
    return db && sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0;
}

std::string checkStoreFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    unsigned char header[100];
    ssize_t got = ::pread(fd, header, sizeof header, 0);
    struct stat info { };
    bool sized = ::fstat(fd, &info) == 0;
    ::close(fd);
    if (!sized || info.st_size == 0)
        return {};
    if (got < static_cast<ssize_t>(sizeof header) || std::memcmp(header, "SQLite format 3", 16) != 0)
        return sqlite3_errstr(SQLITE_NOTADB);
    std::uint32_t pageSize = std::uint32_t {header[16]} << 8 | header[17];
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return sqlite3_errstr(SQLITE_NOTADB);
    return {};
}

std::string checkCutShort(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    unsigned char header[100];
    ssize_t got = ::pread(fd, header, sizeof header, 0);
    struct stat info { };
    bool sized = ::fstat(fd, &info) == 0;
    ::close(fd);
    if (!sized || got < static_cast<ssize_t>(sizeof header) || std::memcmp(header, "SQLite format 3", 16) != 0)
        return {};
    auto word = [&header](int at) {
        return std::uint32_t {header[at]} << 24 | std::uint32_t {header[at + 1]} << 16
            | std::uint32_t {header[at + 2]} << 8 | header[at + 3];
    };
    std::uint64_t pageSize = std::uint32_t {header[16]} << 8 | header[17];
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return {};
    auto size = static_cast<std::uint64_t>(info.st_size);
    // The page count in the header holds only while the header's change counter says it does.
    bool counted = word(92) == word(24) && word(28) != 0;
    if (size % pageSize != 0 || (counted && std::uint64_t {word(28)} * pageSize > size))
        return std::string(sqlite3_errstr(SQLITE_CORRUPT)) + ": the file is shorter than its header says";
    return {};
}

std::string checkWholeStore(sqlite3* db)
{
    SqliteStatement check(db, "PRAGMA quick_check(1)");
    int code = check.ok() ? check.step() : check.resultCode();
    if (code == SQLITE_ROW) {
        std::string said = check.columnText(0);
        if (said == "ok")
            return {};
        // One line for the log: what SQLite found, after the name of the file it looked at.
        for (char& c : said)
            c = c == '\n' ? ' ' : c;
        return std::string(sqlite3_errstr(SQLITE_CORRUPT)) + ": " + said;
    }
    return isDamage(code) ? std::string(sqlite3_errstr(code)) : std::string();
}

namespace {

std::mutex& hookLock()
{
    static std::mutex lock;
    return lock;
}

std::function<void()>& copiedHookSlot()
{
    static auto* hook = new std::function<void()>();
    return *hook;
}

std::function<void()> copiedHook()
{
    std::lock_guard guard(hookLock());
    return copiedHookSlot();
}

// Copies what still reads of the damaged file and puts the copy in its place (see the header).
StoreRescue rescueDamagedStore(sqlite3* damaged, const std::string& path, const struct stat& seen,
                               std::initializer_list<std::string_view> sides)
{
    StoreRescue result;
    // The damaged file is set aside with its log as they are; a close that folded the log into it
    // would change the kept file, and one that then deleted the log by its name would delete the
    // new store's.
    sqlite3_db_config(damaged, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    platform::DamagedFileLock lock(path);
    if (!lock.held()) {
        result.error = lock.error();
        result.cause = systemFailure(result.error);
        return result;
    }
    if (storeReplaced(damaged, path, seen) || !exists(path)) {
        result.outcome = StoreRescue::AlreadyGone;
        return result;
    }
    std::string writing = writingPath(path);
    std::string whole = wholePath(path);
    for (const std::string& folder : {directoryOf(writing), directoryOf(whole)}) {
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            result.error = errno;
            result.cause = systemFailure(result.error);
            return result;
        }
    }
    // What a kill left half-written is no one's data: the damaged file it was read from is still
    // in its place.
    ::unlink(writing.c_str());
    ::unlink((writing + "-journal").c_str());
    if (!writeCopy(damaged, path, writing, result)) {
        ::unlink(writing.c_str());
        ::unlink((writing + "-journal").c_str());
        return result;
    }
    if (std::function<void()> hook = copiedHook())
        hook();
    if (::rename(writing.c_str(), whole.c_str()) != 0) {
        result.error = errno;
        result.cause = systemFailure(result.error);
        return result;
    }
    syncFolder(directoryOf(whole));
    platform::SetAside aside = platform::replaceDamagedFile(lock, path, seen, sides, whole);
    if (aside.outcome == platform::SetAside::Moved) {
        result.outcome = StoreRescue::Rescued;
        result.asidePath = aside.path;
    } else if (aside.outcome == platform::SetAside::AlreadyGone) {
        result.outcome = StoreRescue::AlreadyGone;
    } else {
        result.error = aside.error;
        result.cause = systemFailure(result.error);
    }
    return result;
}

// A copy that failed is tried again no sooner than this, unless room may have come back earlier.
constexpr std::chrono::minutes kRetryAfter {1};

// What this start did with one store's damage.
struct RescueRecord {
    int rescues = 0;
    // The last copy failed (when, and why): held back until then plus kRetryAfter.
    std::optional<std::chrono::steady_clock::time_point> failedAt;
    StorageFailure cause = StorageFailure::None;
    // A bound was reached (and said so): no copy for the rest of the start.
    bool bounded = false;
};

std::mutex& ledgerLock()
{
    static std::mutex lock;
    return lock;
}

// By store file. A process is one start: the records go with it.
std::map<std::string, RescueRecord>& ledger()
{
    static auto* records = new std::map<std::string, RescueRecord>();
    return *records;
}

// The damaged files of the store at `path` kept beside it: "<file>.damaged", "<file>.damaged-2", ...
// One file under two names (a kill between the link and the rename of a rescue leaves that) is
// one copy; its names come together, oldest (by when it was set aside) first.
std::vector<std::vector<std::string>> keptCopies(const std::string& path)
{
    std::string stem = baseName(path) + ".damaged";
    std::string folderPath = directoryOf(path);
    DIR* folder = ::opendir(folderPath.c_str());
    if (!folder)
        return {};
    struct Copy {
        struct timespec changed;
        dev_t device;
        ino_t inode;
        std::vector<std::string> names;
    };
    std::vector<Copy> copies;
    while (const dirent* entry = ::readdir(folder)) {
        std::string_view name(entry->d_name);
        if (name.substr(0, stem.size()) != stem)
            continue;
        std::string_view rest = name.substr(stem.size());
        bool numbered = rest.size() > 1 && rest[0] == '-'
            && rest.find_first_not_of("0123456789", 1) == std::string_view::npos;
        struct stat info { };
        std::string full = folderPath + "/" + std::string(name);
        if ((!rest.empty() && !numbered) || ::lstat(full.c_str(), &info) != 0)
            continue;
        auto same = std::find_if(copies.begin(), copies.end(), [&info](const Copy& copy) {
            return copy.device == info.st_dev && copy.inode == info.st_ino;
        });
        if (same != copies.end())
            same->names.push_back(full);
        else
            copies.push_back({info.st_ctim, info.st_dev, info.st_ino, {full}});
    }
    ::closedir(folder);
    std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) {
        return std::tie(a.changed.tv_sec, a.changed.tv_nsec) < std::tie(b.changed.tv_sec, b.changed.tv_nsec);
    });
    std::vector<std::vector<std::string>> names;
    for (Copy& copy : copies)
        names.push_back(std::move(copy.names));
    return names;
}

// Deletes one kept damaged copy, every name of it and the side files beside each name.
void dropKeptCopy(const std::vector<std::string>& names, const StoreKind& kind)
{
    for (const std::string& name : names) {
        for (std::string_view side : kind.sides)
            ::unlink((name + std::string(side)).c_str());
        // A directory that stood in the store's place was set aside as it was: it goes whole.
        std::error_code error;
        std::filesystem::remove_all(name, error);
    }
}

// Whether the disk of the store at `path` has room for a copy of it now: as many bytes free as
// the store and its log hold, and a little more.
bool roomForCopy(const std::string& path)
{
    constexpr std::uint64_t kMargin = 1 << 20;
    struct statvfs disk { };
    if (::statvfs(directoryOf(path).c_str(), &disk) != 0)
        return false;
    std::uint64_t needed = kMargin;
    for (const char* side : {"", "-wal"}) {
        struct stat info { };
        if (::stat((path + side).c_str(), &info) == 0)
            needed += static_cast<std::uint64_t>(info.st_size);
    }
    return static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize >= needed;
}

// Ends whatever transaction `db` has open.
void endTransaction(sqlite3* db)
{
    if (!sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace

StorageFailure rescueHeldBack(const std::string& path)
{
    std::lock_guard guard(ledgerLock());
    auto found = ledger().find(path);
    if (found != ledger().end() && found->second.bounded)
        return StorageFailure::Damaged;
    if (found == ledger().end() || !found->second.failedAt)
        return StorageFailure::None;
    if (std::chrono::steady_clock::now() - *found->second.failedAt >= kRetryAfter
        || (found->second.cause == StorageFailure::DiskFull && roomForCopy(path))) {
        found->second.failedAt.reset();
        return StorageFailure::None;
    }
    return found->second.cause;
}

void noteRoomFreed(const std::string& path)
{
    std::lock_guard guard(ledgerLock());
    auto found = ledger().find(path);
    if (found != ledger().end())
        found->second.failedAt.reset();
}

void setRescueCopiedHookForTesting(std::function<void()> hook)
{
    std::lock_guard guard(hookLock());
    copiedHookSlot() = std::move(hook);
}

void forgetRescuesForTesting()
{
    std::lock_guard guard(ledgerLock());
    ledger().clear();
}

StoreRescue rescueStore(sqlite3* damaged, const std::string& path, const struct stat& seen, const std::string& damage,
                        const StoreKind& kind)
{
    StoreRescue result;
    result.outcome = StoreRescue::HeldBack;
    if (StorageFailure held = rescueHeldBack(path); held != StorageFailure::None) {
        result.cause = held;
        return result;
    }
    {
        std::lock_guard guard(ledgerLock());
        RescueRecord& record = ledger()[path];
        if (record.rescues >= StoreRescue::kRescuesPerStart) {
            record.bounded = true;
            nativeLog(LogLevel::Warning,
                      "%s: %s is damaged again (%s) after %d copies of what still read of it in this run: it "
                      "is not copied again until the next start, and what still reads of it is read",
                      kind.who, path.c_str(), damage.c_str(), record.rescues);
            return result;
        }
    }
    // Damage that comes back at every start costs a copy a start, never the game's saves: once as
    // many damaged copies are kept as the bound allows, the oldest goes to make room for this one.
    if (std::vector<std::vector<std::string>> kept = keptCopies(path);
        static_cast<int>(kept.size()) >= StoreRescue::kKeptCopies) {
        nativeLog(LogLevel::Warning,
                  "%s: %s is damaged (%s), and %zu damaged copies of it are kept beside it already: the oldest "
                  "damaged copy of it, %s, is deleted to keep no more than %d",
                  kind.who, path.c_str(), damage.c_str(), kept.size(), kept.front().front().c_str(),
                  StoreRescue::kKeptCopies);
        for (std::size_t i = 0; i + StoreRescue::kKeptCopies <= kept.size(); ++i)
            dropKeptCopy(kept[i], kind);
    }

    // SQLite's write lock on the damaged file, held until the copy is in its place: a commit of
    // another process made after the copy read the file would be left in the file set aside.
    if (sqlite3_txn_state(damaged, "main") != SQLITE_TXN_WRITE) {
        endTransaction(damaged);
        errno = 0;
        int code = sqlite3_exec(damaged, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        // A file whose first page does not read, or one shorter than its header says, cannot be
        // written by anyone either (and the lock taken on it would journal a mended header).
        if (code != SQLITE_OK && !isDamage(code)) {
            result.outcome = StoreRescue::Failed;
            result.cause = sqliteFailure(damaged, code);
            result.error = EAGAIN;
        }
    }
    // A file cut short is read as far as it goes: without this SQLite refuses even its schema.
    sqlite3_db_config(damaged, SQLITE_DBCONFIG_WRITABLE_SCHEMA, 1, nullptr);
    if (result.outcome == StoreRescue::HeldBack)
        result = rescueDamagedStore(damaged, path, seen, kind.sides);
    endTransaction(damaged);
    sqlite3_db_config(damaged, SQLITE_DBCONFIG_WRITABLE_SCHEMA, 0, nullptr);

    std::lock_guard guard(ledgerLock());
    RescueRecord& record = ledger()[path];
    switch (result.outcome) {
    case StoreRescue::Rescued:
        ++record.rescues;
        nativeLog(LogLevel::Warning,
                  "%s: %s is damaged (%s): it is kept as %s, and a new %s holding the %lld %s that still read is "
                  "started in its place",
                  kind.who, path.c_str(), damage.c_str(), result.asidePath.c_str(), kind.store,
                  static_cast<long long>(result.kept), kind.rows);
        break;
    case StoreRescue::Failed:
        record.failedAt = std::chrono::steady_clock::now();
        record.cause = result.cause == StorageFailure::None ? StorageFailure::Unwritable : result.cause;
        nativeLog(LogLevel::Error,
                  "%s: %s is damaged (%s), and no copy of what still reads could be made (%s): what still reads "
                  "of it is read, and a copy is tried again once there may be room (a write that frees some, "
                  "the next start, or a minute later)",
                  kind.who, path.c_str(), damage.c_str(),
                  record.cause == StorageFailure::Unwritable ? std::strerror(result.error)
                                                             : storageFailureText(record.cause));
        break;
    case StoreRescue::AlreadyGone:
    case StoreRescue::HeldBack:
        break;
    }
    return result;
}

bool finishCutShortRescue(const std::string& path, std::initializer_list<std::string_view> sides)
{
    std::string writing = writingPath(path);
    std::string whole = wholePath(path);
    if (!exists(writing) && !exists(whole))
        return false;
    platform::DamagedFileLock lock(path);
    if (!lock.held())
        return false;
    ::unlink(writing.c_str());
    ::unlink((writing + "-journal").c_str());
    if (!exists(whole))
        return false;
    struct stat seen { };
    platform::SetAside aside;
    if (::lstat(path.c_str(), &seen) == 0) {
        aside = platform::replaceDamagedFile(lock, path, seen, sides, whole);
    } else if (::rename(whole.c_str(), path.c_str()) == 0) {
        aside.outcome = platform::SetAside::Moved;
        syncFolder(directoryOf(path));
    }
    if (aside.outcome != platform::SetAside::Moved) {
        nativeLog(LogLevel::Error, "storage: the copy of the damaged store %s could not be put in its place (%s)",
                  path.c_str(), std::strerror(aside.error));
        return false;
    }
    nativeLog(LogLevel::Warning,
              "storage: a copy of the damaged store %s, made before the player was stopped, is put in its "
              "place%s%s",
              path.c_str(), aside.path.empty() ? "" : "; the file found there is kept as ", aside.path.c_str());
    return true;
}

} // namespace ostrel
