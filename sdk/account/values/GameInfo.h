#pragma once

// The bundle file "GameInfo.plist": the maker's game id and name, and the
// product code and key the aggregation SDK is started with. A missing file, a
// missing key or a value that is not a text leaves that value unset.

#include <optional>
#include <string>

namespace ostrel {

struct GameInfo {
    std::optional<std::string> vtGameId;
    std::optional<std::string> gameName;
    std::optional<std::string> productCode;
    std::optional<std::string> productKey;

    // Read from the main bundle on every call: the file is small and read only at a few steps.
    static GameInfo read();
    static GameInfo readFile(const std::string& path);
};

} // namespace ostrel
