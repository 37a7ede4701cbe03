#pragma once

// The open-handle set of the indexedDB connections, as the database objects
// use it. Main thread only.

#include <sqlite3.h>

namespace ostrel {

class IDBDatabase;

struct IndexedDBHandles {
    static void add(sqlite3* db, IDBDatabase* database);
    // The object is gone; its connection stays open until closeAllDatabases.
    static void objectGone(sqlite3* db);
    // Closes the connection and forgets it.
    static void close(sqlite3* db);
};

} // namespace ostrel
