#pragma once

// What localStorage is kept in: an SQLite file per storage identification
// (LocalStorage) or the table of the SQLite file the option "localStorageDb"
// names (SqliteStorage). Main thread only.
//
// A write the page was told is done must be in the file when the call returns:
// a process killed in the same frame, or one that runs a long script after the
// write, must not lose it. WebStorage wraps each write in beginItemWrite and
// endItemWrite; a back end that batches until flush commits its batch there.
// flush is still called at the end of every frame and at pause, and the
// destructor, reached at stop and at exit, flushes what is left.

#include "runtime/web/storage/StorageFailure.h"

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

    // One write of the page (a setItem with its quota check, a removeItem, a clear): the back
    // end holds out other processes' writes from here to endItemWrite, so what the check reads
    // is what the write changes. False when the store cannot be written now.
    virtual bool beginItemWrite() { return true; }
    // Stores the write (keep) or drops it; true when what was kept is in the file.
    virtual bool endItemWrite(bool keep)
    {
        if (keep)
            flush();
        return true;
    }
    // Whether another process changed the store since this back end last looked, so that
    // what was counted of it is stale.
    virtual bool changedElsewhere() { return false; }
    // Why the last write that failed (beginItemWrite or endItemWrite answering false) failed.
    virtual StorageFailure lastFailure() const { return StorageFailure::Unwritable; }
};

} // namespace ostrel
