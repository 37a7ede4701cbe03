/*
 * Builds and searches a list of text pairs kept in insertion order. Building stops at the first
 * pair without a value: a=1, b unset, c=3 keeps a alone. A search returns the first match.
 */
#include "sdk/account/AccountDictionary.h"

namespace ostrel {

AccountDictionary
AccountDictionary::make(std::initializer_list<std::pair<std::string_view, std::optional<std::string>>> pairs)
{
    AccountDictionary dictionary;
    for (const auto& [key, value] : pairs) {
        if (!value)
            break;
        dictionary.m_entries.emplace_back(std::string(key), *value);
    }
    return dictionary;
}

std::optional<std::string> AccountDictionary::valueForKey(std::string_view key) const
{
    for (const auto& [k, v] : m_entries) {
        if (k == key)
            return v;
    }
    return std::nullopt;
}

} // namespace ostrel
