#include "runtime/web/loader/HttpCacheName.h"

#include <cstdint>
#include <string_view>

#include <nettle/md5.h>

#include "runtime/core/Url.h"

namespace ostrel {

namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";
constexpr char kHexLower[] = "0123456789abcdef";

// Bytes that no file system of the platforms the shell runs on accepts.
bool alwaysEscaped(unsigned char c)
{
    switch (c) {
    case '"':
    case '*':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
    case 0x7F:
        return true;
    default:
        return c < 0x20;
    }
}

void appendEscape(std::string& out, unsigned char c)
{
    out += '#';
    out += '0';
    out += kHexUpper[c & 0x0F];
}

// Scheme, host and query: '/' is escaped too, and a blank or dot is escaped at
// either end so no component can read as "." or ".." or lose trailing blanks.
void appendSegment(std::string& out, std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool atEdge = i == 0 || i + 1 == text.size();
        if (alwaysEscaped(c) || c == '/' || ((c == ' ' || c == '.') && atEdge))
            appendEscape(out, c);
        else
            out += static_cast<char>(c);
    }
}

// The path keeps its '/' as directories, but an empty segment becomes "#/"
// and a blank or dot that starts or ends a segment is escaped, so no
// directory of the name is empty, "." or "..".
void appendPath(std::string& out, std::string_view path)
{
    bool segmentStart = true;
    for (std::size_t i = 0; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        bool segmentEnd = i + 1 == path.size() || path[i + 1] == '/';
        if (c == '/') {
            if (segmentStart)
                out += "#/";
            else
                out += '/';
            segmentStart = true;
            continue;
        }
        if (alwaysEscaped(c) || ((c == ' ' || c == '.') && (segmentStart || segmentEnd)))
            appendEscape(out, c);
        else
            out += static_cast<char>(c);
        segmentStart = false;
    }
}

} // namespace

HttpCacheName cacheFileName(const Url& url)
{
    HttpCacheName result;
    if (!url.isValid())
        return result;
    std::string& name = result.name;
    appendSegment(name, *url.scheme());
    name += '/';
    appendSegment(name, url.host().value_or(std::string()));
    name += '/';
    if (url.path() && !url.path()->empty())
        appendPath(name, *url.path());
    if (name.back() == '/')
        name += "#index";
    result.nameWithoutQuery = name;
    if (const auto& query = url.query()) {
        name += "#/";
        if (query->size() < 32)
            appendSegment(name, *query);
        else
            name += md5Hex(query->data(), query->size());
        if (name.back() == '/')
            name += "#null";
    }
    return result;
}

std::string md5Hex(const void* bytes, std::size_t length)
{
    md5_ctx context;
    md5_init(&context);
    if (bytes && length)
        md5_update(&context, length, static_cast<const std::uint8_t*>(bytes));
    std::uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&context, sizeof digest, digest);
    std::string hex;
    hex.reserve(2 * sizeof digest);
    for (std::uint8_t byte : digest) {
        hex += kHexLower[byte >> 4];
        hex += kHexLower[byte & 0x0F];
    }
    return hex;
}

} // namespace ostrel
