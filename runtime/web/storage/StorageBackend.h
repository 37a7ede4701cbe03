#pragma once

// What localStorage is kept in: a user-defaults suite (LocalStorage) or a
// table of an SQLite file (SqliteStorage). Main thread only.
//
// Writes are batched: a game that saves thousands of keys in one frame must
// not pay for writing the whole store thousands of times. A back end keeps
// what was written (reads see it at once) and stores the batch atomically at
// flush, which the runtime calls at the end of every frame and at pause; the
// destructor, reached at stop and at exit, flushes what is left.

#include <string>

namespace ostrel {

class StorageBackend {
public:
    virtual ~StorageBackend() = default;
    // The key-list JSON, or an empty text when the back end has none.
    virtual std::string getItemKeyList() = 0;
    virtual void setItem(const std::string& key, const std::string& value) = 0;
    // The value, or an empty text with *missing set to 1.
    virtual std::string getItem(const std::string& key, char* missing) = 0;
    virtual void removeItem(const std::string& key) = 0;
    virtual void clear() = 0;
    // Stores every write since the last flush, all or none.
    virtual void flush() = 0;
};

} // namespace ostrel
