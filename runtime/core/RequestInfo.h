#pragma once

// One request as a caller describes it to the network. Declared here, below
// every library that makes requests (page scripts, script resource loading,
// the file system's transfers), so all of them can reach the network through
// the context.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/ByteBuffer.h"

namespace ostrel {

struct RequestInfo {
    // Method codes; 0 and 1 are answered as a file, the rest as bytes.
    enum Method : std::int32_t {
        GetCached = 0,
        Download = 1,
        GetInMemory = 2,
        Head = 3,
        Post = 4,
        Upload = 5,
        Put = 6,
        Other = 7,
    };

    std::string url;
    std::int32_t method = GetCached;
    // The method text a caller was given, sent as it stands (upper-cased) for
    // code Other, so DELETE or PATCH go out as themselves.
    std::string methodName;
    // Each a name, a colon and the value.
    std::vector<std::string> headers;
    ByteBuffer body;
    std::int32_t binary = 0;
    // Milliseconds without progress; 0 means the network's default.
    std::uint32_t timeout = 0;
    // Milliseconds from the request's start within which its whole answer must arrive, however
    // steadily bytes come; 0 means none. A page's own timeout, which it means that way.
    std::uint32_t deadline = 0;
    std::string targetPath;
    std::string formName;
    // Set by the network on the file answer of a cacheable GET: the charset of the content type
    // the cache holds for the body delivered, so the reader of the text need not look it up
    // again; empty when there is none.
    std::string charset;

    // Each member of a JSON object text becomes a header line "name: value";
    // string values as they are, numbers and booleans as their JSON text,
    // anything else is skipped. Text that is not a JSON object adds nothing.
    // A name that is not an HTTP token or a value holding CR, LF or NUL is
    // refused, so a page cannot forge header lines of its own.
    void addHeadersFromJson(std::string_view json);
};

} // namespace ostrel
