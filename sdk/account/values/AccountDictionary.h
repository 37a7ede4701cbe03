#pragma once

// A result the account SDK hands its delegate: text keys and text values in a
// fixed order, as the delegate protocol lists them. Built with make(), which
// stops at the first value that is unset, the way a dictionary literal of the
// phone ends at its first nil; the empty text is a value and is kept.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel {

class AccountDictionary {
public:
    using Entry = std::pair<std::string, std::string>;

    AccountDictionary() = default;
    static AccountDictionary make(std::initializer_list<std::pair<std::string_view, std::optional<std::string>>> pairs);

    // Replaces the value of a key already present, in its place; else appends the pair.
    void setValue(std::string key, std::string value);
    // As setValue, for a value that may be unset: an unset value leaves the key out.
    void setValueIfSet(std::string key, const std::optional<std::string>& value)
    {
        if (value)
            setValue(std::move(key), *value);
    }
    void removeValueForKey(std::string_view key);

    // Unset when the key is absent.
    std::optional<std::string> valueForKey(std::string_view key) const;
    const std::vector<Entry>& entries() const { return m_entries; }
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }

    friend bool operator==(const AccountDictionary&, const AccountDictionary&) = default;

private:
    std::vector<Entry> m_entries;
};

} // namespace ostrel
