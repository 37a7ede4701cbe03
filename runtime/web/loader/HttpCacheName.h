#pragma once

// The file name under which the disk cache keeps a URL. The application shell
// looks files up by the same names, so the form is fixed: escapes keep only
// the low four bits of a byte and are never decoded back.

#include <cstddef>
#include <string>

namespace ostrel {

class Url;

struct HttpCacheName {
    // Relative to the work directory; empty for an invalid URL.
    std::string name;
    // The same name before the query part; the resource locator matches
    // preload, package and bundle files with it.
    std::string nameWithoutQuery;
};

HttpCacheName cacheFileName(const Url& url);

// 32 lower-case hexadecimal digits of the MD5 digest.
std::string md5Hex(const void* bytes, std::size_t length);

} // namespace ostrel
