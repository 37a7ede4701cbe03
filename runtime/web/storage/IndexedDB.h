#pragma once

// The indexedDB databases of the game: one SQLite file per database under
// "databases/" of the work directory, and the process-wide set of open
// connections that closeAllDatabases empties at runtime stop. Main thread only.

#include <JavaScriptCore/JavaScript.h>
#include <sqlite3.h>

#include "runtime/script/ObjectRef.h"
#include "runtime/web/storage/StoreRescue.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {

class IDBDatabase;
class SpaceBudget;

namespace IndexedDB {

// What the origin's databases may take on disk together: a write that would take them past
// it fails with QuotaExceededError and changes nothing. Browsers give an origin a share of
// the disk; here a tenth of the disk that holds the work directory, at most 1 GiB: room for
// any game's saves and assets, while a page that writes without end stops there.
inline constexpr std::uint64_t kMaxDefaultQuota = 1ull << 30;
// How long, at least, a statement waits for the database file while another connection
// (another player on the same home, a tool reading the file) holds it, before it fails: a write
// is then answered with an error and nothing of it is kept. Writers of other players hold the
// file for milliseconds; only a reader that keeps a transaction open makes a page wait this
// long. The wait looks at the file every millisecond.
inline constexpr int kBusyTimeoutMs = 5000;
// What the log calls a database, and the side files of its file.
extern const StoreKind kStoreKind;
// 0: the default.
void setQuota(std::uint64_t bytes);
std::uint64_t quota();
// The budget of the databases' files, for the database objects that write them.
SpaceBudget& budget();

// The file of database `name`: <work directory>databases/<name>. None for a name that could
// leave that directory or name it: empty, ".", "..", or holding "/", "\" or NUL.
std::optional<std::string> databasePath(const std::string& name);

// Opens (creating "databases/" and the file when needed); raises the stored version to
// `version` when it is lower and sets *upgradeNeeded then. Null when the name is refused or
// SQLite cannot open the file.
ObjectRef<IDBDatabase> open(const std::string& name, std::uint32_t version, bool* upgradeNeeded);
// A new connection to the file of an open database, set up as open sets one up, its version left
// as it is: for a database whose file was replaced by a copy of what still read of it. Null when
// it cannot be opened.
sqlite3* openAgain(const std::string& path);
// Removes the file; connections to it stay open.
void deleteDatabase(const std::string& name);
// -1, 0 or 1: bytes over the shorter length, then the shorter text first.
int cmp(const std::string& a, const std::string& b);

} // namespace IndexedDB

// Closes every connection that open made and db_close has not closed; the database objects
// that still exist answer as closed afterwards.
void closeAllDatabases();
// The number of connections in the open-handle set.
std::size_t openDatabaseCount();

// Makes the script class `indexedDB` and sets ostrel_native.indexedDB to its constructor
// object, which carries open, deleteDatabase and cmp.
void installIndexedDBClass(JSContextRef ctx, JSObjectRef ostrelNative);
class ScriptRegistry;
// Registers installIndexedDBClass as the "IndexedDB" installer; done before the engine starts.
void registerIndexedDBClass(ScriptRegistry& registry);

} // namespace ostrel
