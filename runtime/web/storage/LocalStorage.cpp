#include "runtime/web/storage/LocalStorage.h"

#include "runtime/core/Log.h"
#include "runtime/web/storage/StoreRescue.h"
#include "runtime/web/storage/WalCheckpointer.h"

#include "platform/app/Container.h"
#include "platform/foundation/DamagedFile.h"
#include "platform/foundation/UserDefaults.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string_view>
#include <utility>

namespace ostrel {

namespace {

constexpr const char* kCreateSql = "CREATE TABLE IF NOT EXISTS data(key TEXT PRIMARY KEY, value TEXT)";
constexpr const char* kProbeSql = "SELECT 1 FROM data LIMIT 1";
constexpr const char* kSetSql = "INSERT OR REPLACE INTO data VALUES(?, ?)";
constexpr const char* kCopySql = "INSERT OR IGNORE INTO data VALUES(?, ?)";
constexpr const char* kGetSql = "SELECT value FROM data WHERE key = ?";
constexpr const char* kRemoveSql = "DELETE FROM data WHERE key = ?";
constexpr const char* kClearSql = "DELETE FROM data";
constexpr const char* kItemsFromSql = "SELECT rowid, key, value FROM data WHERE rowid >= ? ORDER BY rowid";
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
// The store's thread folds the log every kFoldAfterFrames pages, and a log it has folded whole
// starts over at the next write, so a game's frames of writes do not come near this many pages
// of log. A burst of writes inside one frame (a game saving thousands of keys at once) reaches
// it, or a disk too slow for the thread to keep up with the game; the log is then folded in
// place, on the frame's path, rather than grow to many times the store's size.
constexpr int kFoldInPlaceFrames = 1000;
// The pages of log after which the frame's end asks the thread to fold it (2 MB).
constexpr int kFoldAfterFrames = 512;
// A folded log is cut back to this when it starts over, so a burst leaves no large file behind.
constexpr const char* kJournalLimitSql = "PRAGMA journal_size_limit=2097152";
// A data_version no connection answers: the next look counts the store again.
constexpr std::int64_t kRecount = -2;

const StoreKind kStoreKind {"LocalStorage", "store", "items", {"-wal", "-shm", "-journal"}};

// The file as an SQLite URI, so a read-only open can pass its parameters.
std::string fileUri(const std::string& path)
{
    std::string uri = "file:";
    for (char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        } else {
            uri += c;
        }
    }
    return uri;
}

// What a write that met damage no copy mended is told: why the copy could not be made when the
// page can do something about it (a full disk), else that the store is damaged.
StorageFailure damagedBecause(StorageFailure copyFailure)
{
    switch (copyFailure) {
    case StorageFailure::DiskFull:
    case StorageFailure::FileTooLarge:
    case StorageFailure::ReadOnly:
    case StorageFailure::Locked:
        return copyFailure;
    default:
        return StorageFailure::Damaged;
    }
}

bool holdsNothing(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) != 0 || info.st_size == 0;
}

} // namespace

std::string LocalStorage::pathForSuite(const std::string& suiteName)
{
    std::string stem = std::filesystem::path(platform::UserDefaults::pathForSuite(suiteName)).stem().string();
    return platform::Container::libraryDirectory() + "/LocalStorage/" + stem + ".sqlite";
}

LocalStorage::LocalStorage(const std::string& suiteName)
    : m_suiteName(suiteName)
    , m_path(pathForSuite(suiteName))
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path(), error);
    finishCutShortRescue(m_path, {"-wal", "-shm", "-journal"});
    if (!openWritableSettingAsideDamage()) {
        // Without its folder the file cannot be opened at all; the folder's failure says why.
        StorageFailure why = error ? systemFailure(error.value()) : m_failure;
        if (openReadOnly()) {
            nativeLog(LogLevel::Warning,
                      "LocalStorage: %s cannot be written (%s): its items are read, and every "
                      "write fails until it can be",
                      m_path.c_str(), storageFailureText(why));
        } else if (!m_damage.empty()) {
            nativeLog(LogLevel::Error,
                      "LocalStorage: %s is damaged (%s), and nothing of it can be read now (%s): every read "
                      "answers nothing and every write fails",
                      m_path.c_str(), m_damage.c_str(), storageFailureText(why));
        } else {
            nativeLog(LogLevel::Error, "sqlite3_open fail,dbName:%s", m_path.c_str());
        }
        m_failure = why;
    }
    if (!m_suiteCopied && !m_suiteUnreadable) {
        platform::UserDefaults suite(m_suiteName);
        for (const std::string& key : suite.allKeys()) {
            if (std::optional<std::string> value = suite.stringForKey(key))
                m_suiteItems.emplace(key, std::move(*value));
        }
    }
    m_seenVersion = dataVersion();
}

LocalStorage::~LocalStorage()
{
    if (m_inWrite)
        endItemWrite(false);
    close();
}

bool LocalStorage::openWritable()
{
    m_failure = StorageFailure::None;
    int result = sqlite3_open_v2(m_path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    m_readOnly = false;
    if (result != SQLITE_OK) {
        noteFailure(result);
        close();
        return false;
    }
    // SQLite opens a file it may not write read-only without a word.
    if (sqlite3_db_readonly(m_db, "main") == 1) {
        m_failure = StorageFailure::ReadOnly;
        close();
        return false;
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    ::stat(m_path.c_str(), &m_seen);
    // A log a kill left beside the file would be folded into it by the first checkpoint: a file
    // damaged meanwhile (cut short, overwritten) is looked through whole first, and set aside
    // with its log rather than have the log's pages written over what is left of it.
    if (!holdsNothing(m_path + "-wal")) {
        // A store found damaged whose copy is held back is not looked through whole again at every
        // try: it is read through its log, and written once it has been copied.
        if (StorageFailure held = rescueHeldBack(m_path); held != StorageFailure::None && !m_rescuing) {
            m_failure = held;
            close();
            return false;
        }
        std::string damage = checkStoreFile(m_path);
        if (damage.empty())
            damage = checkWholeStore(m_db);
        if (!damage.empty()) {
            m_damage = damage;
            if (rescueAndReopen())
                return true;
            close();
            return false;
        }
    } else if (std::string cut = checkCutShort(m_path); !cut.empty() && !m_rescuing) {
        // Cut short with no log to hold what it lacks: SQLite would hand back a row the cut went
        // through with zeros for its tail, as if it were whole. Copied before anything is read;
        // while the copy waits the store is used as it is.
        m_damage = cut;
        if (rescueAndReopen())
            return true;
        m_damage.clear();
    }
    // Each of these writes (the log's index, the table): on a full disk the first that must
    // grow a file fails, and the store is then opened for reading only. The caller says once
    // why the store cannot be written.
    bool ready = exec("PRAGMA journal_mode=WAL", true) && exec("PRAGMA synchronous=NORMAL", true)
        && exec(kJournalLimitSql, true) && exec(kCreateSql, true) && exec(kProbeSql, true);
    if (!ready) {
        if (!m_damage.empty() && rescueAndReopen())
            return true;
        close();
        return false;
    }
    // Under the write lock, so two processes starting on one home copy the suite once.
    if (exec(kBeginSql)) {
        bool committed = copySuiteIfDue() && exec(kCommitSql);
        if (committed && m_copyingSuite) {
            m_suiteCopied = true;
            m_suiteItems.clear();
        }
        m_copyingSuite = false;
        // A copy whose commit failed is dropped whole, releasing the write lock; it is tried again
        // with the next write, and until then the suite's items are read from the suite.
        if (!sqlite3_get_autocommit(m_db))
            exec(kRollbackSql);
    }
    m_checkpointer = std::make_unique<WalCheckpointer>(m_path);
    // In place of SQLite's own automatic checkpoint, which would sync on the frame's path.
    sqlite3_wal_hook(m_db, &LocalStorage::afterCommit, this);
    return true;
}

bool LocalStorage::openWritableSettingAsideDamage()
{
    m_damage.clear();
    struct stat seen { };
    // Damage inside a file is met through a connection, which copies what still reads of it.
    if (::stat(m_path.c_str(), &seen) != 0 || S_ISREG(seen.st_mode))
        return openWritable();
    // Nothing in the file's place can be opened: it is set aside whole.
    m_damage = S_ISDIR(seen.st_mode) ? "a directory stands in its place" : "it is not a regular file";
    platform::SetAside aside = platform::setDamagedFileAside(m_path, seen, {"-wal", "-shm", "-journal"});
    if (aside.outcome == platform::SetAside::Failed) {
        // The disk's own failure (read-only, full) is what every write is then told.
        m_failure = systemFailure(aside.error);
        return false;
    }
    if (aside.outcome == platform::SetAside::Moved) {
        nativeLog(LogLevel::Warning,
                  "LocalStorage: %s is damaged (%s): it is kept as %s, and a new store is "
                  "started in its place",
                  m_path.c_str(), m_damage.c_str(), aside.path.c_str());
    }
    m_damage.clear();
    return openWritable();
}

int LocalStorage::afterCommit(void* self, sqlite3* db, const char*, int logFrames)
{
    auto* storage = static_cast<LocalStorage*>(self);
    storage->m_logFrames = logFrames;
    if (logFrames < kFoldInPlaceFrames || !storage->m_checkpointer)
        return SQLITE_OK;
    // The thread may be half-way through a checkpoint, which this one could not take over:
    // let it end, then fold what it left, so the next write starts the log over.
    storage->m_checkpointer->drain();
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

bool LocalStorage::openReadOnly()
{
    std::string uri = fileUri(m_path);
    // Through the log and its index when they can be read; else, when the log holds nothing,
    // the file alone, taken as unchanging (no index is needed then).
    std::string ways[] = {uri + "?mode=ro", holdsNothing(m_path + "-wal") ? uri + "?immutable=1" : std::string()};
    for (const std::string& way : ways) {
        if (way.empty())
            continue;
        int result = sqlite3_open_v2(way.c_str(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        // A damaged file that could not be copied is read as far as it goes, a file cut short too.
        if (result == SQLITE_OK && !m_damage.empty())
            sqlite3_db_config(m_db, SQLITE_DBCONFIG_WRITABLE_SCHEMA, 1, nullptr);
        if (result == SQLITE_OK)
            result = sqlite3_exec(m_db, kProbeSql, nullptr, nullptr, nullptr);
        if (isDamage(result) && m_damage.empty())
            m_damage = sqlite3_errstr(result);
        if (result == SQLITE_OK) {
            m_readOnly = true;
            ::stat(m_path.c_str(), &m_seen);
            sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
            SqliteStatement query(m_db, kMigratedSql);
            m_suiteCopied = query.ok() && query.step() == SQLITE_ROW && query.columnInt64(0) != 0;
            return true;
        }
        sqlite3_close(m_db);
        m_db = nullptr;
    }
    return false;
}

void LocalStorage::close()
{
    // The thread's connection goes first, so closing the store's own, the last, folds the log
    // back into the file.
    m_checkpointer.reset();
    // Statements go before the connection, or the close would fail and leak it.
    m_statements.clear();
    sqlite3_close(m_db);
    m_db = nullptr;
    m_readOnly = false;
}

bool LocalStorage::rescueAndReopen()
{
    // The store just put in place is damaged too (a failing disk): it is not copied again, and
    // the caller goes on as with any store that cannot be opened.
    if (!m_db || m_rescuing)
        return false;
    // Held back (no room for a copy a moment ago): the damage costs what it costs, no more.
    if (StorageFailure held = rescueHeldBack(m_path); held != StorageFailure::None) {
        m_failure = damagedBecause(held);
        return false;
    }
    bool wasInWrite = m_inWrite;
    bool folding = m_checkpointer != nullptr;
    // The thread's connection would fold the log into the damaged file while it is read.
    m_checkpointer.reset();
    m_statements.clear();
    std::string damage = m_damage;
    StoreRescue rescue = rescueStore(m_db, m_path, m_seen, damage, kStoreKind);
    m_inWrite = false;
    m_writeFailed = false;
    if (rescue.outcome == StoreRescue::Failed || rescue.outcome == StoreRescue::HeldBack) {
        // No copy now: the store is used as it is, and what still reads of it is read. A write
        // that meets the damage fails, saying why no copy was made (a full disk).
        m_failure = damagedBecause(rescue.cause);
        m_copyWaiting = damage;
        if (folding)
            m_checkpointer = std::make_unique<WalCheckpointer>(m_path);
        if (wasInWrite && sqlite3_get_autocommit(m_db)) {
            if (run(kBeginSql))
                m_inWrite = true;
            // The tried copy ended the write: what it had changed is gone with it. A write that
            // had changed nothing yet (its count met the damage) goes on in the new transaction.
            m_writeFailed = m_writeChanged || m_copyingSuite || !m_inWrite;
        } else {
            m_inWrite = wasInWrite;
        }
        return false;
    }
    m_damage.clear();
    m_copyWaiting.clear();
    // The write that was open goes with the damaged connection; it is begun again on the new one.
    close();
    m_rescuing = true;
    bool opened = openWritable();
    m_rescuing = false;
    m_seenVersion = kRecount;
    if (!opened)
        return false;
    if (wasInWrite) {
        if (!run(kBeginSql))
            return false;
        m_inWrite = true;
    }
    return true;
}

bool LocalStorage::recoverFromDamage()
{
    if (m_damage.empty() || !m_db || m_readOnly)
        return false;
    return rescueAndReopen();
}

bool LocalStorage::replacedElsewhere()
{
    return m_db && !m_rescuing && storeReplaced(m_db, m_path, m_seen);
}

bool LocalStorage::reopen()
{
    // This connection is to a file set aside: nothing of it may fold into that file, and its close
    // must not delete the new store's log by its name.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    m_inWrite = false;
    m_writeFailed = false;
    close();
    m_seenVersion = kRecount;
    if (openWritableSettingAsideDamage())
        return true;
    StorageFailure why = m_failure;
    openReadOnly();
    m_failure = why;
    return false;
}

void LocalStorage::noteFailure(int code)
{
    if (isDamage(code) && m_damage.empty())
        m_damage = sqlite3_errstr(code);
    StorageFailure failure = sqliteFailure(m_db, code);
    if (failure != StorageFailure::None)
        m_failure = failure;
}

bool LocalStorage::exec(const char* sql, bool quiet)
{
    if (!m_db)
        return false;
    char* message = nullptr;
    int result = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    if (result == SQLITE_OK)
        return true;
    noteFailure(result);
    if (!quiet)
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
            noteFailure(cached.resultCode());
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
    noteFailure(result);
    nativeLog(LogLevel::Error, "LocalStorage: %s failed: %s", sql, sqlite3_errmsg(m_db));
    return false;
}

bool LocalStorage::copySuiteIfDue()
{
    if (m_suiteCopied)
        return true;
    SqliteStatement query(m_db, kMigratedSql);
    if (!query.ok() || query.step() != SQLITE_ROW) {
        noteFailure(query.resultCode());
        return false;
    }
    // Another process copied it since this one looked.
    if (query.columnInt64(0) != 0) {
        m_suiteCopied = true;
        m_suiteItems.clear();
        return true;
    }
    if (m_suiteUnreadable)
        return true;
    platform::UserDefaults suite(m_suiteName);
    // A suite file that cannot be read is not marked copied: it stays to be read once it can be
    // (mended, or a later build reads more), and its file is kept as it is. The suite names it
    // in the log.
    if (suite.unreadable()) {
        m_suiteUnreadable = true;
        return true;
    }
    bool copied = true;
    // Items already here were written by this build since, and are newer.
    for (const std::string& key : suite.allKeys()) {
        if (std::optional<std::string> value = suite.stringForKey(key))
            copied = run(kCopySql, &key, &*value) && copied;
    }
    copied = copied && exec(kMarkMigratedSql);
    m_copyingSuite = copied;
    return copied;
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

bool LocalStorage::runRecovering(const char* sql, const std::string* first, const std::string* second)
{
    m_damage.clear();
    if (run(sql, first, second))
        return true;
    // The write goes to the new store, which holds what still read of the damaged one.
    return recoverFromDamage() && run(sql, first, second);
}

void LocalStorage::setItem(const std::string& key, const std::string& value)
{
    m_writeChanged = true;
    if (!runRecovering(kSetSql, &key, &value))
        m_writeFailed = true;
}

std::string LocalStorage::getItem(const std::string& key, char* missing)
{
    if (missing)
        *missing = 1;
    // Inside a write the check was made when it began.
    if (!m_inWrite && replacedElsewhere())
        reopen();
    std::string value;
    bool found = false;
    // A read that meets damage is answered from the new store, which holds what still reads.
    for (bool again = true; again;) {
        again = false;
        m_damage.clear();
        SqliteStatement* query = statement(kGetSql);
        if (query) {
            query->bindText(1, key);
            int result = query->step();
            if (result == SQLITE_ROW) {
                value = query->columnText(0);
                found = true;
            } else if (result != SQLITE_DONE) {
                noteFailure(result);
                nativeLog(LogLevel::Error, "LocalStorage: %s failed: %s", kGetSql, sqlite3_errmsg(m_db));
            }
            query->reset();
        }
        again = !found && !m_damage.empty() && recoverFromDamage();
    }
    if (!found && !m_suiteCopied) {
        auto item = m_suiteItems.find(key);
        if (item != m_suiteItems.end()) {
            value = item->second;
            found = true;
        }
    }
    if (found && missing)
        *missing = 0;
    return value;
}

void LocalStorage::removeItem(const std::string& key)
{
    m_freeing = true;
    m_writeChanged = true;
    if (!runRecovering(kRemoveSql, &key))
        m_writeFailed = true;
}

void LocalStorage::clear()
{
    m_freeing = true;
    m_writeChanged = true;
    if (!runRecovering(kClearSql))
        m_writeFailed = true;
}

void LocalStorage::flush()
{
    m_mayReopen = true;
    m_mayRetryCopy = true;
    bool wrote = m_wroteThisFrame;
    m_wroteThisFrame = false;
    if (!m_checkpointer || m_logFrames == 0)
        return;
    // Folding costs the disk two syncs, which slow the game's next writes while they run: a
    // game that saves every frame has its log folded every few frames, and a game that has
    // stopped saving has it folded at once.
    if (m_logFrames >= kFoldAfterFrames || !wrote) {
        m_checkpointer->request();
        m_logFrames = 0;
    }
}

std::uint64_t LocalStorage::usage()
{
    if (m_db)
        return countItems();
    std::uint64_t total = 0;
    if (!m_suiteCopied) {
        for (const auto& [key, value] : m_suiteItems)
            total += storageUnits(key) + storageUnits(value);
    }
    return total;
}

std::uint64_t LocalStorage::countItems()
{
    // Counted on a connection of its own: a damaged page met inside the write this count is for
    // would fail that write and its commit, whatever key it stores. Under the write lock the
    // other connection reads what this one does.
    sqlite3* counter = nullptr;
    std::string uri = fileUri(m_path) + "?mode=ro";
    if (sqlite3_open_v2(uri.c_str(), &counter, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        sqlite3_close(counter);
        return 0;
    }
    sqlite3_busy_timeout(counter, kBusyTimeoutMs);
    std::uint64_t total = 0;
    std::int64_t next = std::numeric_limits<std::int64_t>::min();
    std::string damage;
    SqliteStatement items(counter, kItemsFromSql);
    // Past a page that does not read the count goes on from a rowid a little further each time,
    // so the items after it are counted too; those of the bad page cannot be.
    int skips = 0;
    for (std::int64_t gap = 1; items.ok() && skips < 64;) {
        items.bindInt64(1, next);
        int result = SQLITE_ROW;
        while ((result = items.step()) == SQLITE_ROW) {
            std::int64_t rowid = items.columnInt64(0);
            total += storageUnits(items.columnText(1)) + storageUnits(items.columnText(2));
            gap = 1;
            if (rowid == std::numeric_limits<std::int64_t>::max())
                break;
            next = rowid + 1;
        }
        items.reset();
        if (result == SQLITE_DONE || result == SQLITE_ROW)
            break;
        if (!isDamage(result))
            break;
        if (damage.empty())
            damage = sqlite3_errstr(result);
        ++skips;
        if (next > std::numeric_limits<std::int64_t>::max() - gap)
            break;
        next += gap;
        gap *= 2;
    }
    items = SqliteStatement();
    // The earlier suite's items not copied yet count too, as the counting connection sees them (an
    // open write's copy of them is not committed yet).
    if (!m_suiteCopied) {
        SqliteStatement query(counter, kGetSql);
        for (const auto& [key, value] : m_suiteItems) {
            query.bindText(1, key);
            if (query.ok() && query.step() != SQLITE_ROW)
                total += storageUnits(key) + storageUnits(value);
            query.reset();
        }
    }
    sqlite3_close(counter);
    // The damage is the store's: it is copied, or its copy waits, as for any read that meets it.
    if (!damage.empty() && !m_rescuing) {
        m_damage = damage;
        if (recoverFromDamage())
            return countItems();
    }
    return total;
}

bool LocalStorage::beginItemWrite()
{
    if (m_inWrite)
        return true;
    if (!m_db || m_readOnly) {
        // The disk may have room again, or be writable again: tried at the first write of a
        // frame, so a game that saves every frame on a full disk does not reopen at every write.
        if (!m_mayReopen)
            return false;
        m_mayReopen = false;
        close();
        if (!openWritableSettingAsideDamage()) {
            StorageFailure why = m_failure;
            openReadOnly();
            m_failure = why;
            return false;
        }
        nativeLog(LogLevel::Warning, "LocalStorage: %s can be written again", m_path.c_str());
    }
    m_failure = StorageFailure::None;
    m_writeChanged = false;
    // A copy that waited for room is made at the first write that finds some (once a frame).
    if (!m_copyWaiting.empty() && m_mayRetryCopy) {
        m_mayRetryCopy = false;
        if (rescueHeldBack(m_path) == StorageFailure::None) {
            m_damage = m_copyWaiting;
            rescueAndReopen();
            m_failure = StorageFailure::None;
        }
    }
    // IMMEDIATE takes the write lock now, so the quota check reads what the write changes.
    if (!run(kBeginSql))
        return false;
    // Looked at under the lock: a process that sets the file aside holds it until the new file is
    // in place, so a write begun on the old one after that is begun again on the new one.
    if (replacedElsewhere()) {
        run(kRollbackSql);
        if (!reopen() || !run(kBeginSql))
            return false;
    }
    m_inWrite = true;
    m_writeFailed = false;
    // The suite's items go in with the first write that can be stored, so none of them is lost
    // to a removal or a clear that reads only the table.
    if (!copySuiteIfDue())
        m_writeFailed = true;
    return true;
}

bool LocalStorage::endItemWrite(bool keep)
{
    if (!m_inWrite)
        return keep && !m_writeFailed;
    m_inWrite = false;
    bool stored = keep && !m_writeFailed && run(kCommitSql);
    if (stored && m_copyingSuite) {
        m_suiteCopied = true;
        m_suiteItems.clear();
    }
    m_copyingSuite = false;
    m_wroteThisFrame = m_wroteThisFrame || stored;
    // The game made room: a copy of the damaged store that found none may find some now.
    if (stored && std::exchange(m_freeing, false))
        noteRoomFreed(m_path);
    m_freeing = false;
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
