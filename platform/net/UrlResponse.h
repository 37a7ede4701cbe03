#pragma once

// The head of one HTTP response as a data task received it.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::platform {

struct UrlResponse {
    long statusCode = 0;
    // From Content-Length; -1 when the server did not say.
    std::int64_t expectedContentLength = -1;
    // In the order received, repeats kept, names and values trimmed.
    std::vector<std::pair<std::string, std::string>> headerFields;
};

} // namespace ostrel::platform
