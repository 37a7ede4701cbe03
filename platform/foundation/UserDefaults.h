#pragma once

// Stands in for a user-defaults suite: named string values kept in one
// property-list file per suite, <Library>/Preferences/<suite>.plist, read
// once when the suite is made and written back by synchronize. The file is
// replaced through a temporary file and a rename, so a crash leaves either
// the old or the new contents, never half of each. Sits on libplist.
//
// One object per suite; not shared between threads.

#include <optional>
#include <string>
#include <vector>

namespace ostrel::platform {

class UserDefaults {
public:
    // An empty name stands for the application's own (standard) defaults.
    explicit UserDefaults(const std::string& suiteName);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // None when the key is absent or holds something other than a string.
    std::optional<std::string> stringForKey(const std::string& key) const;
    bool hasObjectForKey(const std::string& key) const;
    // Any bytes, NUL included: the file format keeps C strings, so a value
    // holding NUL is kept as data and a key holding NUL under an escaped form
    // (see the .cpp); both read back whole.
    void setString(const std::string& key, const std::string& value);
    // The strings of an array value ("AppleLanguages"); none when absent or not an array.
    // Items that are not strings are skipped.
    std::optional<std::vector<std::string>> stringArrayForKey(const std::string& key) const;
    void setStringArray(const std::string& key, const std::vector<std::string>& values);
    void removeObjectForKey(const std::string& key);
    std::vector<std::string> allKeys() const;
    // Writes the suite's file; false when it could not be written.
    bool synchronize();

    // The file of a suite. Every byte of the name outside [A-Za-z0-9.-] is
    // written as %XX, so no name can reach outside the Preferences directory
    // or collide with another suite's file.
    static std::string pathForSuite(const std::string& suiteName);

private:
    std::string m_path;
    // The suite's dictionary (a plist_t, kept opaque so that callers need no libplist headers).
    void* m_dictionary;
};

} // namespace ostrel::platform
