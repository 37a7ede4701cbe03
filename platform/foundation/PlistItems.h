#pragma once

// Reads libplist nodes, for the stores that keep their items in a property-list file.

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace ostrel::platform {

// Calls visit(key, value) for each item of a dictionary, in the library's order. A value may be
// changed in its place, or replaced under its key, as the walk goes.
template<typename Visit>
void forEachItem(plist_t dictionary, Visit&& visit)
{
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(dictionary, &iter);
    if (!iter)
        return;
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(dictionary, iter, &key, &value);
        if (!key)
            break;
        visit(static_cast<const char*>(key), value);
        std::free(key);
    }
    std::free(iter);
}

// A string node's text (none for no node or another kind), up to a NUL byte a damaged file put
// inside it: the library keeps nothing after one.
inline std::optional<std::string> stringOf(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    if (!text)
        return std::nullopt;
    return std::string(text, strnlen(text, static_cast<std::size_t>(length)));
}

} // namespace ostrel::platform
