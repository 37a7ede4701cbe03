/*
 * Brings a script module's exported table and a native list into one text form, so a test can
 * compare two strings. scriptModuleTable runs the module source in a fresh JsHarness and reads the
 * table back, while sortedLines handles the native lines. Both sort whole "name=value" lines, not
 * names alone.
 */
#include "tests/support/ScriptModuleTable.h"

#include "tests/support/JsHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ostrel::test {

std::string scriptModuleTable(const std::string& file, const std::string& required, const std::string& path)
{
    const char* root = std::getenv("OSTREL_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/resources/scripts/" + file);
    std::stringstream source;
    // A file that cannot be opened and an empty one both leave this stream empty, so one check
    // covers both.
    source << in.rdbuf();
    if (source.str().empty()) {
        ADD_FAILURE() << "cannot read resources/scripts/" << file;
        return {};
    }
    JsHarness harness;
    harness.evaluate("var moduleExports = {}, required = " + required
                     + ";\nfunction define(name, factory) {\n"
                       "    var module = { exports: {} };\n"
                       "    factory(module, module.exports, function (n) { return required[n]; });\n"
                       "    moduleExports = module.exports;\n"
                       "}\n");
    harness.evaluate(source.str(), file);
    if (harness.hadException()) {
        ADD_FAILURE() << file << ": " << harness.lastException();
        return {};
    }
    // A missing last name in `path` gives an empty result without a failure, while a missing name
    // before it throws and is reported below.
    std::string lines = harness.string("var t = moduleExports." + path
                                       + " || {}; Object.keys(t).map(function (k) { return k + '=' + t[k]; })"
                                         ".sort().join('\\n')");
    if (harness.hadException())
        ADD_FAILURE() << file << ": " << harness.lastException();
    return lines;
}

std::string sortedLines(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    std::string joined;
    for (const std::string& line : lines)
        joined += (joined.empty() ? "" : "\n") + line;
    return joined;
}

} // namespace ostrel::test
