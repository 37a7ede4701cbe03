#pragma once

// Stands in for a user-defaults suite: named string values kept in one
// property-list file per suite, <Library>/Preferences/<suite>.plist, read
// once when the suite is made and written back by synchronize. The file is
// replaced through a temporary file and a rename, so a crash leaves either
// the old or the new contents, never half of each. Sits on libplist.
//
// A file that cannot be read as a property list (cut short, garbage, no dictionary, a directory
// in its place) starts the suite empty and is kept: it is named once to the problem sink, and
// the first synchronize sets it aside as "<file>.damaged" before writing the new file, so nothing
// of it is ever lost. A string holding a NUL byte, which the XML form cannot carry and the
// library would abort on, is read up to the NUL (the library keeps nothing after it).
//
// One object per suite; not shared between threads.

#include <sys/stat.h>

#include <functional>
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

    // The suite's file is there but could not be read: its values are not in the suite.
    bool unreadable() const { return m_unreadable; }
    const std::string& path() const { return m_path; }

    // Where a suite file found damaged is told, as one line naming the file and what is wrong,
    // once per file and process. What was found before a sink was set is told when it is set;
    // an empty sink keeps it waiting again. Any thread.
    static void setProblemSink(std::function<void(const std::string& line)> sink);

private:
    void read();

    std::string m_path;
    bool m_unreadable = false;
    // The file as it was read, so that only that file is ever set aside.
    struct stat m_seen { };
    // The suite's dictionary (a plist_t, kept opaque so that callers need no libplist headers).
    void* m_dictionary;
};

} // namespace ostrel::platform
