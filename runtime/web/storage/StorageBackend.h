#pragma once

// What localStorage is kept in: a user-defaults suite (LocalStorage) or a
// table of an SQLite file (SqliteStorage). Main thread only.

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
};

} // namespace ostrel
