#pragma once

// The response header list of a transfer and of a cache sidecar: ordered
// (name, value) pairs, names compared without regard to ASCII case, a name
// may repeat (lookups take the first). The sidecar form is one
// "name: value\r\n" line per pair.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel {

// Cache-Control flags.
enum : std::uint32_t {
    CacheNoCache = 0x01,
    CacheNoStore = 0x02,
    CacheMaxAge = 0x10,
    CacheMustRevalidate = 0x20,
    CachePragmaNoCache = 0x40,
};

struct CacheControl {
    std::uint32_t flags = 0;
    // 0 to INT32_MAX; meaningful only with CacheMaxAge.
    std::int32_t maxAge = 0;
};

// Seconds since 1970 of an HTTP date in any of the forms servers send;
// none when the text does not parse.
std::optional<std::int64_t> parseHttpDate(std::string_view text);

class HttpResponseHeader {
public:
    using Pair = std::pair<std::string, std::string>;

    // Parses sidecar bytes: lines end in CR (the byte after it is skipped);
    // empty lines and a last line without CR are dropped.
    static HttpResponseHeader fromSidecar(const void* bytes, std::size_t length);
    // Pairs whose name or value holds CR, LF or NUL are left out: they would
    // forge lines of their own when read back.
    std::string toSidecar() const;

    // "name: value"; both trimmed; a line without ':' is ignored.
    void addLine(const char* text, std::size_t length);
    void addLine(std::string_view line) { addLine(line.data(), line.size()); }
    void add(std::string name, std::string value);
    // The first pair of that name gets the value, or is removed without one;
    // an absent name is appended when there is a value.
    void set(std::string_view name, std::optional<std::string_view> value);
    // set for each pair of other, in one pass over both lists. Names not yet present are
    // appended only while the sidecar form stays within maxBytes; values are always updated.
    void setAll(const HttpResponseHeader& other, std::size_t maxBytes = SIZE_MAX);
    void clear() { m_pairs.clear(); }

    bool has(std::string_view name) const;
    // "" when absent; lowerCase lowers ASCII letters of the value.
    std::string get(std::string_view name, bool lowerCase = false) const;
    // Compact JSON object, one member per pair in order (repeats included).
    std::string toJson() const;

    // "Ostrel-Response-Code" as a number; 200 when absent or empty.
    int responseCode() const;
    std::string location() const { return get("Location"); }
    std::optional<std::int64_t> date() const { return dateOf("Date"); }
    std::optional<std::int64_t> expires() const { return dateOf("Expires"); }
    std::optional<std::int64_t> lastModified() const { return dateOf("Last-Modified"); }
    std::optional<std::int64_t> saveTime() const { return secondsOf("Ostrel-Save-Time"); }
    std::optional<std::int64_t> responseTime() const { return secondsOf("Ostrel-Response-Time"); }
    CacheControl cacheControl() const;
    // The charset parameter of "content-type", trimmed, quotes kept; "" when none.
    std::string charset() const;

    const std::vector<Pair>& pairs() const { return m_pairs; }
    bool empty() const { return m_pairs.empty(); }

private:
    const Pair* find(std::string_view name) const;
    std::optional<std::int64_t> dateOf(std::string_view name) const;
    std::optional<std::int64_t> secondsOf(std::string_view name) const;

    std::vector<Pair> m_pairs;
};

} // namespace ostrel
