#include "runtime/graphics/text/FontFamily.h"

#include <algorithm>
#include <cctype>

namespace ostrel {

namespace {

struct FamilyMapping {
    std::string_view from;
    bool anyCase;
    std::string_view to;
};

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
    return std::string(family);
}

} // namespace ostrel
