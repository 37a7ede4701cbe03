#pragma once

// What localStorage is kept in: a user-defaults suite (LocalStorage) or a
// table of an SQLite file (SqliteStorage). Main thread only.
//
// Writes are batched: a game that saves thousands of keys in one frame must
// not pay for writing the whole store thousands of times. A back end keeps
// what was written (reads see it at once) and stores the batch atomically at
// flush, which the runtime calls at the end of every frame and at pause; the
// destructor, reached at stop and at exit, flushes what is left.

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel {

// The length of a UTF-8 text in UTF-16 code units, the measure of a page's storage quota:
// one unit per character, two for a character outside the basic plane.
inline std::uint64_t storageUnits(std::string_view text)
{
    std::uint64_t units = 0;
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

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
    // What every key and value held together, in UTF-16 code units as a page counts them.
    virtual std::uint64_t usage() = 0;
};

} // namespace ostrel
