/*
 * Keeps the pairs in a vector and finds a key by scanning from the front, so insertion order
 * survives and a lookup costs time in proportion to the number of pairs.
 */
#include "sdk/account/values/AccountDictionary.h"

namespace ostrel {

AccountDictionary
AccountDictionary::make(std::initializer_list<std::pair<std::string_view, std::optional<std::string>>> pairs)
{
    AccountDictionary dictionary;
    for (const auto& [key, value] : pairs) {
        // With a = 1, b unset and c = 3 the result holds a alone: c is dropped although it has a
        // value.
        if (!value)
            break;
        // Pairs are appended without a look for duplicates; valueForKey returns the first of two
        // equal keys.
        dictionary.m_entries.emplace_back(std::string(key), *value);
    }
    return dictionary;
}

void AccountDictionary::setValue(std::string key, std::string value)
{
    for (auto& [k, v] : m_entries) {
        if (k == key) {
            v = std::move(value);
            return;
        }
    }
    m_entries.emplace_back(std::move(key), std::move(value));
}

void AccountDictionary::removeValueForKey(std::string_view key)
{
    std::erase_if(m_entries, [key](const Entry& entry) { return entry.first == key; });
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
