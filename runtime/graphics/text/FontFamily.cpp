/*
 * Maps a family text in two passes over one table: first the whole text as a single name, then, if
 * it holds a comma, each name of the list. Text with no match comes back exactly as given; a list
 * with a match is rebuilt from its parsed names.
 */
#include "runtime/graphics/text/FontFamily.h"

#include "platform/text/FontLibrary.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace ostrel {

namespace {

struct FamilyMapping {
    std::string_view from;
    bool anyCase;
    std::string_view to;
};

// The backslash entry is the CSS escape spelling of the first name, and its hex digits may come in
// either case.
constexpr FamilyMapping kMappings[] = {
    {"宋体", false, "Songti SC"},
    {"simsun", true, "Songti SC"},
    {"\\5b8b\\4f53", true, "Songti SC"},
    {"黑体", false, "PingFang SC"},
    {"微软雅黑", false, "PingFang SC"},
    {"ms mingliu", true, "Songti TC"},
    {"微軟新細明體", false, "Songti TC"},
    {"微軟正黑體", false, "PingFang TC"},
    {"microsoft jhenghei", true, "PingFang TC"},
};

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    // Sizes are compared first because std::equal reads as many bytes from b as a has. The
    // unsigned cast keeps bytes above 127 valid for tolower.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::string mapCssFontFamily(std::string_view family)
{
    for (const FamilyMapping& mapping : kMappings) {
        if (mapping.anyCase ? sameIgnoringCase(family, mapping.from) : family == mapping.from)
            return std::string(mapping.to);
    }
    // In a list each family maps on its own: "微软雅黑", sans-serif draws as the first one.
    if (family.find(',') == std::string_view::npos)
        return std::string(family);
    std::vector<std::string> families = platform::cssFamilyList(family);
    bool mapped = false;
    for (std::string& name : families) {
        for (const FamilyMapping& mapping : kMappings) {
            if (mapping.anyCase ? sameIgnoringCase(name, mapping.from) : name == mapping.from) {
                name = std::string(mapping.to);
                mapped = true;
                break;
            }
        }
    }
    if (!mapped)
        return std::string(family);
    std::string list;
    for (const std::string& name : families) {
        if (!list.empty())
            list += ", ";
        // Generic names stay unquoted, since CSS reads a quoted one as an ordinary family name:
        // simsun, sans-serif becomes "Songti SC", sans-serif.
        bool generic = platform::isGenericFamily(name);
        list += generic ? name : "\"" + name + "\"";
    }
    return list;
}

} // namespace ostrel
