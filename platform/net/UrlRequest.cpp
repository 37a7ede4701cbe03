/*
 * Checks header fields before storing them and keeps one entry per name, compared without regard
 * to case, so a later value replaces the earlier one in place.
 */
#include "platform/net/UrlRequest.h"

#include <strings.h>

namespace ostrel::platform {

bool UrlRequest::isToken(std::string_view text)
{
    if (text.empty())
        return false;
    static constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
    for (char c : text) {
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && kSymbols.find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

bool UrlRequest::isValidHeaderField(std::string_view name, std::string_view value)
{
    // The length 3 is given because a plain C string would end at the null and leave it out of the
    // search.
    return isToken(name) && value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool UrlRequest::setValue(std::string_view name, std::string_view value)
{
    if (!isValidHeaderField(name, value))
        return false;
    for (auto& field : m_headerFields) {
        // Sizes are compared first, so a name that is merely a prefix of another does not match.
        if (field.first.size() == name.size() && strncasecmp(field.first.data(), name.data(), name.size()) == 0) {
            field.second = value;
            return true;
        }
    }
    m_headerFields.emplace_back(name, value);
    return true;
}

} // namespace ostrel::platform
