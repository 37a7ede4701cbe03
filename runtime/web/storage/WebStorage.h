#pragma once

// The storage facade behind localStorage and sessionStorage. localStorage
// goes to the current back end: an SQLite file when the option
// "localStorageDb" names one, else the user-defaults suite of the storage
// identification. sessionStorage lives in memory, one map per storage
// identification for the whole process, so a game restarted in the same
// process finds its session items again. Main thread only.
//
// Before init and after release no back end or session map is current:
// reads answer missing and writes do nothing.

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
    // False, storing nothing, when the write would take the origin past the quota.
    static bool setItem(const std::string& key, const std::string& value);
    static std::string getItem(const std::string& key, char* missing);
    static void removeItem(const std::string& key);
    static void clear();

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
