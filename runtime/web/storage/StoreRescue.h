#pragma once

// What a store does when SQLite finds its file damaged after it was opened (a statement answers
// "database disk image is malformed" or "file is not a database"): one bad page must cost the
// items it held, not the whole store, and the game must be able to save again at once.
//
// Every table of the damaged file is read row by row, each row on its own, skipping the rows and
// the pages that no longer read, and what still reads is written to a new file with the same
// tables, indexes and version. That file is written whole and synced beside the store, then put
// in the store's place by a rename; the damaged file is given a name that says so (with its log),
// never deleted. A kill at any moment loses nothing that was whole: until the rename the damaged
// file is where it was, and a copy that was complete when a kill came is put in place at the
// store's next open.
//
// Processes on one store: the copy is made and put in place under SQLite's write lock on the
// damaged file (so no other process commits to it once it is read: a writer that waited finds the
// copy in the store's place and writes there) and under the lock that sets damaged files aside,
// and starts only while the file at the store's place is still the one found damaged, so one
// process makes the copy and the others see a new file at the place (storeReplaced) and open it.
//
// When a store is copied (one set of rules for every store): a copy that failed (a full disk, a
// lock held too long) is not tried again until room may have come back: the next start, a write
// of the store that frees something, a write that finds as much room free as the copy needs (after
// a full disk), or a minute later; in between the store is read and written as it is, and only
// what meets the damage costs what it costs without a copy. A store is copied at most
// kRescuesPerStart times in one start, so damage that comes back at once (a disk that returns
// wrong bytes at one place) is not copied copy after copy; and no more than kKeptCopies damaged
// copies of it are kept beside it: the oldest is deleted, with a WARNING that says so, before the
// next copy, so damage that comes back at every start never stops a game from saving.
//
// A file cut short (shorter than its header says) is read too: its pages that are there. A row
// any byte of which is past the file's end is not copied (SQLite reads zeros in its place), and
// the rows of leaf pages that no tree reaches any more are.

#include "runtime/web/storage/StorageFailure.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace ostrel {

struct StoreRescue {
    // Copies of one store in one start, and damaged files of one store kept beside it.
    static constexpr int kRescuesPerStart = 2;
    static constexpr int kKeptCopies = 3;
    enum Outcome {
        // The copy is in the store's place; the damaged file is at `asidePath`.
        Rescued,
        // The file at the store's place is no longer the damaged one: another process rescued
        // it (or set it aside) first. Open the store again.
        AlreadyGone,
        // Nothing could be moved (`error`, an errno; `cause` as the page hears it); the damaged
        // file is where it was.
        Failed,
        // No copy was tried (the rules above; `cause` is the last failure's, if that is why).
        HeldBack,
    };
    Outcome outcome = Failed;
    std::string asidePath;
    int error = 0;
    StorageFailure cause = StorageFailure::None;
    // Rows copied, and rows that were found but did not read (rows of unreadable pages are not
    // counted: nothing says how many there were).
    std::int64_t kept = 0;
    std::int64_t unreadable = 0;
};

// What the log calls a store and its rows, and the side files that go with its file.
struct StoreKind {
    const char* who;   // "LocalStorage", "indexedDB"
    const char* store; // "store", "database"
    const char* rows;  // "items", "records"
    std::initializer_list<std::string_view> sides;
};

// Rescues the store at `path`, whose file was `seen` when `damaged` (an open connection on it)
// met `damage` (what SQLite said), when the rules above let it, and logs what came of it. A write
// transaction the connection holds is ended. `damaged` is left open and must be closed by its
// owner after this returns; it will never fold its log into the file or delete a file by name
// when closed.
StoreRescue rescueStore(sqlite3* damaged, const std::string& path, const struct stat& seen, const std::string& damage,
                        const StoreKind& kind);

// Whether a copy of the store at `path` is held back now, and why as the page hears it: DiskFull
// when the last copy found no room, Damaged when a bound was reached; None when it is not.
StorageFailure rescueHeldBack(const std::string& path);
// A write of the store at `path` freed room (a removal, a clear, a deletion): a copy that failed
// is tried again at the next damage met.
void noteRoomFreed(const std::string& path);
// A new start for every store of the process, as a new process has (tests).
void forgetRescuesForTesting();
// Called by a rescue once its copy is written and synced, just before the copy takes the store's
// place (tests: another connection tries to commit to the damaged file then). Empty: none.
void setRescueCopiedHookForTesting(std::function<void()> hook);

// Before a store is opened: puts in place a rescue's copy that a kill left complete beside the
// store, and drops one it left half-written. True when a copy was put in place (logged).
bool finishCutShortRescue(const std::string& path, std::initializer_list<std::string_view> sides);

// Whether the file at `path` is no longer the file `seen` describes, or no longer the one the
// connection `db` holds (another process put a rescued copy or a new file in its place). The
// connection's own descriptor is asked too: a file renamed into the place between an open and the
// look at its path would otherwise be taken for the one opened.
bool storeReplaced(sqlite3* db, const std::string& path, const struct stat& seen);

// What is wrong with the file at `path` by itself, read from its header without its log: no
// database at all (overwritten). Empty when nothing is, or when the file is empty or cannot be
// read. A file shorter than its header says is no sign by itself: a checkpoint that a kill or a
// full disk cut short leaves one, and its log then holds every page it lacks (checkWholeStore
// reads through the log).
std::string checkStoreFile(const std::string& path);

// What is wrong with the file at `path` when no log beside it holds pages: it is shorter than its
// header says, or ends inside a page. Empty when nothing is, or it cannot be read.
std::string checkCutShort(const std::string& path);

// What SQLite says is wrong with the file of `db` when every page of it is read (through its
// log); empty when nothing is, or when it cannot be looked at (held by another process).
std::string checkWholeStore(sqlite3* db);

} // namespace ostrel
