#include "runtime/web/storage/IndexedDB.h"

#include "runtime/core/FileUtils.h"
#include "runtime/core/Log.h"
#include "runtime/core/PlatformUtils.h"
#include "runtime/core/SpaceBudget.h"
#include "runtime/web/storage/IDBDatabase.h"
#include "runtime/web/storage/IndexedDBHandles.h"
#include "runtime/web/storage/SqliteStatement.h"
#include "runtime/web/storage/StorageFailure.h"
#include "runtime/web/storage/StoreRescue.h"

#include "platform/foundation/DamagedFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace ostrel {

struct IDBDatabaseAccess {
    static void detach(IDBDatabase* database) { database->m_db = nullptr; }
};

namespace {

constexpr const char* kSideNamedDirectory = "side-named-wal";

// Every connection open made and db_close has not closed, with the database object that uses
// it (null once that object is gone: its destructor leaves the connection open).
std::map<sqlite3*, IDBDatabase*>& openHandles()
{
    static std::map<sqlite3*, IDBDatabase*> handles;
    return handles;
}

// Waits for the database file while another connection holds it, looking again every
// millisecond for about kBusyTimeoutMs. SQLite's own busy timeout looks again only every 100 ms
// after the first few tries, so a player that writes one save after another takes the file
// back between its commits while the other sleeps, and the other's write fails after waiting
// the whole time for a file that was free most of it.
int waitForTheFile(void*, int tries)
{
    if (tries >= IndexedDB::kBusyTimeoutMs)
        return 0;
    ::usleep(1000);
    return 1;
}

std::string databasesDirectory()
{
    std::string work = FileUtils::getWorkDirectory();
    return work.empty() ? std::string() : work + "databases/";
}

std::uint64_t defaultQuota()
{
    struct statvfs disk;
    std::string work = FileUtils::getWorkDirectory();
    if (work.empty() || ::statvfs(work.c_str(), &disk) != 0)
        return IndexedDB::kMaxDefaultQuota;
    std::uint64_t share = static_cast<std::uint64_t>(disk.f_blocks) * disk.f_frsize / 10;
    return std::min(share, IndexedDB::kMaxDefaultQuota);
}

} // namespace

const StoreKind IndexedDB::kStoreKind {"indexedDB", "database", "records", {"-journal", "-wal", "-shm"}};

SpaceBudget& IndexedDB::budget()
{
    // The directory is asked at every measure: the work directory is set after start-up.
    static SpaceBudget instance([] { return folderBytes({databasesDirectory()}); }, kMaxDefaultQuota);
    return instance;
}

void IndexedDB::setQuota(std::uint64_t bytes)
{
    budget().setLimit(bytes ? bytes : defaultQuota());
    budget().forget();
}

std::uint64_t IndexedDB::quota()
{
    return budget().limit();
}

void IndexedDBHandles::add(sqlite3* db, IDBDatabase* database)
{
    openHandles()[db] = database;
}

void IndexedDBHandles::objectGone(sqlite3* db)
{
    auto found = openHandles().find(db);
    if (found != openHandles().end())
        found->second = nullptr;
}

void IndexedDBHandles::close(sqlite3* db)
{
    if (!db)
        return;
    openHandles().erase(db);
    sqlite3_close_v2(db);
}

std::optional<std::string> IndexedDB::databasePath(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    if (name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return std::nullopt;
    std::string directory = FileUtils::getWorkDirectory() + "databases/";
    // SQLite keeps the side files of database X beside it as X-journal, X-wal and X-shm, and
    // opening X takes an X-journal it finds for its own hot journal: it rolls it back and
    // deletes it. A database whose name ends so lives in a directory of its own, under the
    // name plus ".db", so its file is never one of another database's side files, and its own
    // side files end in ".db-journal" and never collide with a database of that directory.
    // The directory's name ends in "-wal" for the same reason: it is no database's file, and
    // no database here runs in WAL mode. Every other name keeps the file it always had.
    for (std::string_view suffix : {"-journal", "-wal", "-shm"}) {
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return directory + kSideNamedDirectory + "/" + name + ".db";
    }
    return directory + name;
}

namespace {

// Opens the file and raises its version; null on failure, with *damage saying what SQLite found
// wrong with the file itself when that was the failure.
sqlite3* openFile(const std::string& path, std::uint32_t version, bool* upgradeNeeded, std::string* damage)
{
    sqlite3* db = nullptr;
    int result = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (result != SQLITE_OK) {
        if (isDamage(result))
            *damage = sqlite3_errstr(result);
        sqlite3_close_v2(db);
        return nullptr;
    }
    disableQuotedStringLiterals(db);
    sqlite3_busy_handler(db, waitForTheFile, nullptr);

    SqliteStatement read(db, "PRAGMA user_version;");
    // The first read of the file: a file that is no database, or one cut short, says so here.
    if (read.step() != SQLITE_ROW) {
        if (isDamage(read.resultCode()))
            *damage = sqlite3_errstr(read.resultCode());
        read = {};
        sqlite3_close_v2(db);
        return nullptr;
    }
    // user_version is a signed 32-bit field; the bits of the unsigned version round-trip through it.
    auto stored = static_cast<std::uint32_t>(static_cast<std::int32_t>(read.columnInt64(0)));
    read = {};
    if (stored < version) {
        char sql[64];
        std::snprintf(sql, sizeof sql, "PRAGMA user_version = %d;", static_cast<std::int32_t>(version));
        SqliteStatement write(db, sql);
        // A database whose version could not be raised is no database of that version.
        if (!write.ok() || !write.run()) {
            if (isDamage(write.resultCode()))
                *damage = sqlite3_errstr(write.resultCode());
            write = {};
            sqlite3_close_v2(db);
            return nullptr;
        }
        if (upgradeNeeded)
            *upgradeNeeded = true;
    }
    return db;
}

} // namespace

sqlite3* IndexedDB::openAgain(const std::string& path)
{
    std::string damage;
    return openFile(path, 0, nullptr, &damage);
}

ObjectRef<IDBDatabase> IndexedDB::open(const std::string& name, std::uint32_t version, bool* upgradeNeeded)
{
    if (upgradeNeeded)
        *upgradeNeeded = false;
    std::optional<std::string> path = databasePath(name);
    if (!path || FileUtils::getWorkDirectory().empty()) {
        nativeLog(LogLevel::Error, "indexedDB: refused a database name");
        return {};
    }
    makeParentDirectories(*path);
    if (finishCutShortRescue(*path, {"-journal", "-wal", "-shm"}))
        budget().forget();

    std::string damage;
    struct stat seen { };
    bool there = ::stat(path->c_str(), &seen) == 0;
    sqlite3* db = nullptr;
    if (there && !S_ISREG(seen.st_mode))
        damage = S_ISDIR(seen.st_mode) ? "a directory stands in its place" : "it is not a regular file";
    else
        db = openFile(*path, version, upgradeNeeded, &damage);
    // A damaged database file is replaced by a copy of what still reads of it (a file cut short
    // too), and anything else in its place is set aside, never deleted: the page's open then makes
    // a new database, as a browser does, and the game saves again rather than failing for good. A
    // file that is only held or on a full or read-only disk is no damage.
    if (!db && there && !damage.empty() && S_ISREG(seen.st_mode)) {
        sqlite3* damaged = nullptr;
        if (sqlite3_open_v2(path->c_str(), &damaged, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            sqlite3_busy_handler(damaged, waitForTheFile, nullptr);
            StoreRescue rescue = rescueStore(damaged, *path, seen, damage, kStoreKind);
            sqlite3_close_v2(damaged);
            damaged = nullptr;
            if (rescue.outcome == StoreRescue::Rescued || rescue.outcome == StoreRescue::AlreadyGone) {
                budget().forget();
                damage.clear();
                db = openFile(*path, version, upgradeNeeded, &damage);
            } else {
                nativeLog(LogLevel::Error, "indexedDB: %s is damaged (%s) and cannot be opened until it is copied (%s)",
                          path->c_str(), damage.c_str(),
                          storageFailureText(rescue.cause == StorageFailure::None ? StorageFailure::Unwritable
                                                                                  : rescue.cause));
            }
        }
        sqlite3_close_v2(damaged);
    } else if (!db && there && !damage.empty()) {
        platform::SetAside aside = platform::setDamagedFileAside(*path, seen, {"-journal", "-wal", "-shm"});
        if (aside.outcome == platform::SetAside::Failed) {
            nativeLog(LogLevel::Error, "indexedDB: %s is damaged (%s) and cannot be set aside (%s)", path->c_str(),
                      damage.c_str(), std::strerror(aside.error));
            return {};
        }
        if (aside.outcome == platform::SetAside::Moved) {
            nativeLog(LogLevel::Warning,
                      "indexedDB: %s is damaged (%s): it is kept as %s, and a new database is "
                      "started in its place",
                      path->c_str(), damage.c_str(), aside.path.c_str());
        }
        budget().forget();
        damage.clear();
        db = openFile(*path, version, upgradeNeeded, &damage);
    }
    if (!db)
        return {};
    return IDBDatabase::create(db);
}

void IndexedDB::deleteDatabase(const std::string& name)
{
    std::optional<std::string> path = databasePath(name);
    if (path && !FileUtils::getWorkDirectory().empty() && isRegularFile(*path)) {
        removeFile(*path);
        budget().forget();
        noteRoomFreed(*path);
    }
}

int IndexedDB::cmp(const std::string& a, const std::string& b)
{
    int order = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (order == 0)
        order = a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

void closeAllDatabases()
{
    auto& handles = openHandles();
    while (!handles.empty()) {
        auto [db, database] = *handles.begin();
        handles.erase(handles.begin());
        if (database)
            IDBDatabaseAccess::detach(database);
        sqlite3_close_v2(db);
    }
}

std::size_t openDatabaseCount()
{
    return openHandles().size();
}

} // namespace ostrel
