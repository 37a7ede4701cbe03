#pragma once

// The game's values in the bundle file "GameInfo.plist" (the maker's game id and name,
// the aggregation SDK's product code and key), as a deployment replaces them one by one
// with --set GameInfo.KEY=VALUE. The bundle stays read-only: the replaced file is written
// under the container's tmp directory and the main bundle answers with it from then on.
// The product key is a secret: nothing here logs it.

#include <map>
#include <string>

namespace ostrel::app {

class GameInfoFile {
public:
    static constexpr const char* kPrefix = "GameInfo.";

    // Whether the key names a GameInfo value ("GameInfo.vtGameId", ...).
    static bool isGameInfoKey(const std::string& key);
    // One value by its key; false for a key the file does not hold.
    bool set(const std::string& key, const std::string& value);
    // With no value replaced, nothing; otherwise writes the bundle's file with the
    // replaced values and has the bundle answer with it. False when it cannot be written.
    bool install() const;

private:
    std::map<std::string, std::string> m_values;
};

} // namespace ostrel::app
