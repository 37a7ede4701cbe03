#pragma once

// Reads a table a module of resources/scripts exports, straight from its source: the
// module runs under a stand-in define() with the modules it requires given as a script
// object literal, so a native list can be checked against the script's own.

#include <string>
#include <vector>

namespace ostrel::test {

// The table at `path` in the exports of the module in resources/scripts/`file` (such as
// "commandIds.webgl") as sorted "name=value" lines; `required` maps the names the module requires to stand-ins
// ("{native: {}}"). Empty, with a test failure, when the file cannot be read or the script throws.
std::string scriptModuleTable(const std::string& file, const std::string& required, const std::string& path);
// The lines sorted and joined as scriptModuleTable answers them, for the native side.
std::string sortedLines(std::vector<std::string> lines);

} // namespace ostrel::test
