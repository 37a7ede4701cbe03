#pragma once

// The storage facade behind localStorage and sessionStorage. localStorage
// goes to the current back end: the SQLite file the option "localStorageDb"
// names, else the storage identification's own file (LocalStorage). Each
// write is stored before it returns. sessionStorage lives in memory, one map per storage
// identification for the whole process, so a game restarted in the same
// process finds its session items again. Main thread only.
//
// Before init and after release no back end or session map is current:
// reads answer missing and writes do nothing.

#include "runtime/web/storage/StorageFailure.h"

#include <cstdint>
#include <string>

namespace ostrel {

struct RuntimeOptions;

class WebStorage {
public:
    // The identification is the URL's host in run mode 0, else the option "wx.identification";
    // the back end is the option "localStorageDb" when given.
    static void init(const char* url, std::int32_t runMode, const RuntimeOptions& options);
    // Ends the current back end's batch of writes (see StorageBackend); release does it too.
    static void release();
    static void flush();

    static std::string getItemKeyList();
    // What an origin may keep in localStorage, in UTF-16 code units of its keys and values
    // together: the 5 MB browsers give.
    static constexpr std::uint64_t kQuota = 5u << 20;
    enum class SetResult { Stored, OverQuota, Failed };
    // Stored once the item is in the file, so that it survives the process being killed right
    // after; OverQuota, storing nothing, when the write would take the origin past the quota;
    // Failed, storing nothing, when the store could not be written (logged).
    static SetResult setItem(const std::string& key, const std::string& value);
    static std::string getItem(const std::string& key, char* missing);
    // True once the removal is in the file; false, changing nothing, when the store could not
    // be written (logged).
    static bool removeItem(const std::string& key);
    static bool clear();
    // Why the last write that failed could not be stored.
    static StorageFailure lastFailure();

    static void sessionSetItem(const std::string& key, const std::string& value);
    static std::string sessionGetItem(const std::string& key, char* missing);
    static void sessionRemoveItem(const std::string& key);
    static void sessionClear();

    static std::string storageIdentification(const char* url, std::int32_t runMode, const RuntimeOptions& options);
};

class ScriptRegistry;

// The storage functions of ostrel_native (localStorage*, sessionStorage*).
void registerWebStorageFunctions(ScriptRegistry& registry);

} // namespace ostrel
