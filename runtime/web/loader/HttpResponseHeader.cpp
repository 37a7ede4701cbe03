/*
 * Collects response header lines into one ordered list of pairs and reads typed values back out of
 * it: numbers, dates, cache directives, charset, JSON. Lines from a transfer and from a stored
 * sidecar take the same route through addLine and add, so both are trimmed alike. Every by-name
 * read goes through find, so they all agree on which of several repeated names counts. Numbers and
 * dates are parsed afresh from the stored text at each call, so a changed pair shows at once and
 * nothing has to be kept in step.
 */
#include "runtime/web/loader/HttpResponseHeader.h"

#include "platform/foundation/AsciiCase.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <unordered_map>

#include <curl/curl.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace ostrel {

namespace {

using platform::equalsIgnoringAsciiCase;
using platform::toLowerAscii;

bool isSpace(char c)
{
    // isspace is undefined for negative values, which a plain char holding a byte above 0x7F can
    // be; hence the cast.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool breaksLines(std::string_view text)
{
    // The length 3 is given because the NUL is part of the set; taken as a C string, the literal
    // would end before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Decimal digits after optional blanks and sign; none when there are no digits. Too many
// digits saturate: a sidecar edited on disk must read as a time out of range, not wrap.
std::optional<std::int64_t> parseDecimal(std::string_view text)
{
    text = trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        // Checked before multiplying: at the bound, value * 10 + 9 still fits in 64 bits.
        // Saturating at INT64_MAX also keeps the negation below from overflowing.
        if (value > (INT64_MAX - 9) / 10) {
            value = INT64_MAX;
            break;
        }
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// max-age argument: blanks skipped, negative counts as 0, large values clamp.
std::int32_t parseMaxAge(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        // Clamping after each digit keeps value small enough that the next multiplication cannot
        // overflow, however many digits follow. "60abc" gives 60, "-5" gives 0 and "99999999999"
        // gives 2147483647.
        if (value > INT32_MAX) {
            value = INT32_MAX;
            break;
        }
    }
    return negative ? 0 : static_cast<std::int32_t>(value);
}

} // namespace

std::optional<std::int64_t> parseHttpDate(std::string_view text)
{
    // curl_getdate wants a NUL-terminated string, which a view does not promise, so the text is
    // copied. A NUL inside would make it parse only the front part, so such text is refused.
    std::string copy(trim(text));
    if (copy.empty() || copy.find('\0') != std::string::npos)
        return std::nullopt;
    time_t parsed = curl_getdate(copy.c_str(), nullptr);
    if (parsed == static_cast<time_t>(-1))
        return std::nullopt;
    return static_cast<std::int64_t>(parsed);
}

HttpResponseHeader HttpResponseHeader::fromSidecar(const void* bytes, std::size_t length)
{
    HttpResponseHeader result;
    if (!bytes)
        return result;
    std::string_view text(static_cast<const char*>(bytes), length);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t cr = text.find('\r', start);
        if (cr == std::string_view::npos)
            break;
        if (cr > start)
            result.addLine(text.substr(start, cr - start));
        // Steps over CR and the byte after it. This may land one past the end when CR is the last
        // byte; the loop condition then stops before substr is called with it.
        start = cr + 2;
    }
    return result;
}

std::string HttpResponseHeader::toSidecar() const
{
    std::string text;
    for (const Pair& pair : m_pairs) {
        if (breaksLines(pair.first) || breaksLines(pair.second))
            continue;
        text += pair.first;
        text += ": ";
        text += pair.second;
        text += "\r\n";
    }
    return text;
}

void HttpResponseHeader::addLine(const char* text, std::size_t length)
{
    if (!text)
        return;
    std::string_view line(text, length);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return;
    // Only the first colon divides the line, so "Host: a:80" keeps "a:80" as its value.
    add(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
}

void HttpResponseHeader::add(std::string name, std::string value)
{
    m_pairs.emplace_back(std::move(name), std::move(value));
}

void HttpResponseHeader::set(std::string_view name, std::optional<std::string_view> value)
{
    for (auto it = m_pairs.begin(); it != m_pairs.end(); ++it) {
        if (!equalsIgnoringAsciiCase(it->first, name))
            continue;
        // The new string is built before the old one is replaced, so value may be a view into this
        // very pair. After erase the iterator is invalid, which the return below makes harmless.
        if (value)
            it->second = std::string(*value);
        else
            m_pairs.erase(it);
        return;
    }
    if (value)
        add(std::string(name), std::string(*value));
}

void HttpResponseHeader::setAll(const HttpResponseHeader& other, std::size_t maxBytes)
{
    // Indexed by name: a server may send tens of thousands of headers, and a lookup per pair
    // would cost their count squared.
    auto key = [](const std::string& name) {
        std::string lowered = name;
        for (char& c : lowered)
            c = toLowerAscii(c);
        return lowered;
    };
    // The 4 is for ": " and "\r\n" as toSidecar writes them: "Age" with "10" counts 3 + 2 + 4 = 9
    // bytes.
    auto sidecarSize = [](const Pair& pair) { return pair.first.size() + pair.second.size() + 4; };
    std::unordered_map<std::string, std::size_t> first;
    first.reserve(m_pairs.size() + other.m_pairs.size());
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < m_pairs.size(); ++i) {
        // try_emplace leaves an existing key alone, so a repeated name stays mapped to its first
        // pair, the one set would change.
        first.try_emplace(key(m_pairs[i].first), i);
        bytes += sidecarSize(m_pairs[i]);
    }
    for (const Pair& pair : other.m_pairs) {
        // The index offered is the place the pair will have if it is appended below. A name
        // repeated within other therefore finds the pair just added and overwrites its value.
        auto [found, added] = first.try_emplace(key(pair.first), m_pairs.size());
        if (!added) {
            m_pairs[found->second].second = pair.second;
            continue;
        }
        if (bytes + sidecarSize(pair) > maxBytes) {
            // The entry must go, since no pair was appended at its index: a later repeat of the
            // name would otherwise write past the end or into another pair. Later, smaller pairs
            // may still fit.
            first.erase(found);
            continue;
        }
        m_pairs.push_back(pair);
        bytes += sidecarSize(pair);
    }
}

// The pointer leads into m_pairs and is good only until the list is next changed.
const HttpResponseHeader::Pair* HttpResponseHeader::find(std::string_view name) const
{
    for (const Pair& pair : m_pairs) {
        if (equalsIgnoringAsciiCase(pair.first, name))
            return &pair;
    }
    return nullptr;
}

bool HttpResponseHeader::has(std::string_view name) const
{
    return find(name) != nullptr;
}

std::string HttpResponseHeader::get(std::string_view name, bool lowerCase) const
{
    const Pair* pair = find(name);
    if (!pair)
        return {};
    std::string value = pair->second;
    if (lowerCase) {
        for (char& c : value)
            c = toLowerAscii(c);
    }
    return value;
}

std::string HttpResponseHeader::toJson() const
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const Pair& pair : m_pairs) {
        // Lengths are passed explicitly, so a NUL inside a name or value is escaped by the writer
        // instead of ending the string.
        writer.Key(pair.first.data(), static_cast<rapidjson::SizeType>(pair.first.size()));
        writer.String(pair.second.data(), static_cast<rapidjson::SizeType>(pair.second.size()));
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

int HttpResponseHeader::responseCode() const
{
    std::optional<std::int64_t> code = parseDecimal(get("Ostrel-Response-Code"));
    // Text without leading digits and numbers outside int also fall back to 200; "404 Not Found"
    // gives 404.
    if (!code || *code < INT_MIN || *code > INT_MAX)
        return 200;
    return static_cast<int>(*code);
}

std::optional<std::int64_t> HttpResponseHeader::dateOf(std::string_view name) const
{
    const Pair* pair = find(name);
    if (!pair)
        return std::nullopt;
    return parseHttpDate(pair->second);
}

std::optional<std::int64_t> HttpResponseHeader::secondsOf(std::string_view name) const
{
    const Pair* pair = find(name);
    if (!pair || pair->second.empty())
        return std::nullopt;
    // A present value that is not a number counts as 0, the start of 1970, while an absent or
    // empty one gives none. Callers can thus tell a damaged time from a missing one.
    return parseDecimal(pair->second).value_or(0);
}

CacheControl HttpResponseHeader::cacheControl() const
{
    CacheControl result;
    // Lowered once here, so the directive names below compare exactly. The views taken from value
    // need it to stay alive and unchanged through the loop.
    std::string value = get("cache-control", true);
    if (value.empty()) {
        if (equalsIgnoringAsciiCase(get("pragma"), "no-cache"))
            result.flags |= CachePragmaNoCache;
        return result;
    }
    std::string_view rest(value);
    while (true) {
        std::size_t comma = rest.find(',');
        // Without a further comma, npos makes substr take all that is left. "Max-Age=60, no-cache"
        // yields flags 0x11 and maxAge 60; for a repeated max-age the last one wins.
        std::string_view directive = trim(rest.substr(0, comma));
        std::size_t equals = directive.find('=');
        std::string_view name = trim(directive.substr(0, equals));
        if (name == "max-age" && equals != std::string_view::npos) {
            result.flags |= CacheMaxAge;
            result.maxAge = parseMaxAge(directive.substr(equals + 1));
        } else if (name == "must-revalidate") {
            result.flags |= CacheMustRevalidate;
        } else if (name == "no-cache") {
            result.flags |= CacheNoCache;
        } else if (name == "no-store") {
            result.flags |= CacheNoStore;
        }
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return result;
}

std::string HttpResponseHeader::charset() const
{
    std::string value = get("content-type");
    std::size_t semicolon = value.find(';');
    if (semicolon == std::string::npos)
        return {};
    // Skips the media type before the first semicolon. The value was fetched without lowering, so
    // "text/html; Charset=UTF-8" returns "UTF-8" in its own case.
    std::string_view rest = std::string_view(value).substr(semicolon + 1);
    while (true) {
        std::size_t next = rest.find(';');
        std::string_view parameter = rest.substr(0, next);
        std::size_t equals = parameter.find('=');
        if (equals != std::string_view::npos && equalsIgnoringAsciiCase(trim(parameter.substr(0, equals)), "charset"))
            return std::string(trim(parameter.substr(equals + 1)));
        if (next == std::string_view::npos)
            return {};
        rest.remove_prefix(next + 1);
    }
}

} // namespace ostrel
