#pragma once

// localStorage of one storage identification, kept in its own SQLite file,
// <Library>/LocalStorage/<suite>.sqlite (the suite name escaped as the
// user-defaults suites escape it), table data(key TEXT PRIMARY KEY, value TEXT).
//
// Every write is its own transaction and is in the file when the call returns:
// the file is in write-ahead-log mode with synchronous=NORMAL, so a commit is
// handed to the kernel before it returns and survives the process being killed
// at any later moment (a power cut may lose the last commits since the log was
// last synced, never the file's consistency). The log is folded back into the
// file by a thread of the store's own, at a frame's end once it holds 2 MB or
// when the frame wrote nothing, so the syncs of a checkpoint stay off the
// frame's path; the log is kept short (a burst of writes folds it in place at
// about 4 MB, and a folded log is cut back to 2 MB).
// Several processes on one home share the file: each write touches only its own
// key under SQLite's lock, and every read sees what the others committed.
//
// A damaged store (a file SQLite calls malformed or no database, or a directory in the file's
// place) is set aside under "<file>.damaged" with its log and index, never deleted, and a new
// store is started in its place: a WARNING names the file and the damage. Damage met by any read
// or write, at the open or later, is treated so; the new store then holds every item of the
// damaged one that still reads (see StoreRescue, whose rules say when a copy is made), and the
// read or write that met the damage is answered from it. A log left beside the file is looked through before anything
// may fold it in: a damaged file is set aside together with its log, not mended by it. A store that is only held by
// another process, or on a full or read-only disk, is not damaged and is left as it is. Another process that finds a
// new file in the store's place (one it set aside) opens that file at its next read or write.
//
// A home that is full or read-only still reads: a store that cannot be opened
// for writing (a log file that cannot be made or grown) is opened read-only,
// and each write then fails and says why, until the store can be written
// again.
//
// Earlier builds kept these items in the user-defaults suite of the same name;
// the first open of a new file copies them over, once, under the write lock.
// Until a copy has been committed (a full or read-only disk) the suite's items
// are read from the suite, and the first write that can be stored copies them
// with it. The suite file itself is left as it was.

#include "runtime/web/storage/SqliteStatement.h"
#include "runtime/web/storage/StorageBackend.h"
#include "runtime/web/storage/StorageFailure.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace ostrel {

class WalCheckpointer;

class LocalStorage final : public StorageBackend {
public:
    explicit LocalStorage(const std::string& suiteName);
    ~LocalStorage() override;
    LocalStorage(const LocalStorage&) = delete;
    LocalStorage& operator=(const LocalStorage&) = delete;

    // This back end has no key list: logs and answers an empty text.
    std::string getItemKeyList() override;
    void setItem(const std::string& key, const std::string& value) override;
    std::string getItem(const std::string& key, char* missing) override;
    void removeItem(const std::string& key) override;
    void clear() override;
    // Nothing waits for the frame's end: every write was stored when it returned. The frame's
    // end asks the store's thread to fold the log back into the file.
    void flush() override;
    std::uint64_t usage() override;

    bool beginItemWrite() override;
    bool endItemWrite(bool keep) override;
    bool changedElsewhere() override;
    StorageFailure lastFailure() const override { return m_failure; }

    // The file that keeps the suite's items.
    static std::string pathForSuite(const std::string& suiteName);
    const std::string& path() const { return m_path; }
    // Opened read-only: the store could not be opened for writing.
    bool readOnly() const { return m_readOnly; }
    // The thread that folds the log; none while read-only.
    WalCheckpointer* checkpointer() const { return m_checkpointer.get(); }

private:
    // Opens the file for reading and writing, sets it up and copies the suite when that is
    // due; false (and m_failure) when any of it fails, leaving no connection.
    bool openWritable();
    // openWritable, and when the file turns out damaged: sets it aside and opens a new one.
    bool openWritableSettingAsideDamage();
    // Opens the file for reading only; false when even that fails.
    bool openReadOnly();
    void close();
    // The damage m_damage names was met on the open connection: puts a copy of what still reads
    // in the file's place and opens it, beginning the write again when one was open. False when
    // no copy was made (see rescueStore's rules): the connection is kept on the damaged store as
    // it is, and m_failure says why.
    bool rescueAndReopen();
    // A statement failed with damage (m_damage): rescues. True when the statement may be run
    // again on the new store.
    bool recoverFromDamage();
    // Another process put a new file in the store's place: this connection is to the old one.
    bool replacedElsewhere();
    // Opens the file now at the store's place, as the first open does.
    bool reopen();
    // Runs one statement with up to two bound texts; false (and one log line naming the
    // statement, never the data) when it fails.
    bool run(const char* sql, const std::string* first = nullptr, const std::string* second = nullptr);
    // `quiet`: the failure is not logged (the caller says why).
    bool exec(const char* sql, bool quiet = false);
    // run, and once more on the new store when the statement met damage.
    bool runRecovering(const char* sql, const std::string* first = nullptr, const std::string* second = nullptr);
    // The statement of `sql`, prepared at its first use and kept; null when it cannot be.
    SqliteStatement* statement(const char* sql);
    // Inside a write transaction: copies the suite's items when no copy was committed yet.
    bool copySuiteIfDue();
    void noteFailure(int code);
    // SQLite's call after each commit of this connection, with the pages the log now holds.
    static int afterCommit(void* self, sqlite3* db, const char* name, int logFrames);
    std::int64_t dataVersion();
    // What the store's items take, counted past pages that do not read.
    std::uint64_t countItems();

    std::string m_suiteName;
    std::string m_path;
    sqlite3* m_db = nullptr;
    bool m_readOnly = false;
    std::unordered_map<const char*, SqliteStatement> m_statements;
    std::unique_ptr<WalCheckpointer> m_checkpointer;
    // The earlier suite's items, while no copy of them has been committed.
    bool m_suiteCopied = false;
    std::map<std::string, std::string> m_suiteItems;
    // The open write copies the suite.
    bool m_copyingSuite = false;
    // The suite's file could not be read this run: nothing of it is copied or read.
    bool m_suiteUnreadable = false;
    // Inside beginItemWrite .. endItemWrite.
    bool m_inWrite = false;
    // A statement of the open write failed: the write is dropped, not committed in part.
    bool m_writeFailed = false;
    StorageFailure m_failure = StorageFailure::None;
    // What SQLite said of a damaged file at the last open; empty while none was met.
    std::string m_damage;
    // Whether a store that could not be written may be opened for writing again (once a frame).
    bool m_mayReopen = true;
    // A rescue is under way (opening its copy).
    bool m_rescuing = false;
    // The open write removes something.
    bool m_freeing = false;
    // A statement of the open write changed something.
    bool m_writeChanged = false;
    // What the damage was, while its copy waits (for room, or a minute); empty while none does.
    std::string m_copyWaiting;
    // Whether a waiting copy may be tried at the next write (once a frame).
    bool m_mayRetryCopy = true;
    // The file the connection was opened on, to tell when another process replaced it.
    struct stat m_seen { };
    std::int64_t m_seenVersion = -1;
    bool m_wroteThisFrame = false;
    // The pages of log after this connection's last commit, until the thread is asked to fold them.
    int m_logFrames = 0;
};

} // namespace ostrel
