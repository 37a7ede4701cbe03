#pragma once

// The head of one HTTP response as a data task received it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::platform {

struct UrlResponse {
    // Header bytes one transfer takes, interim heads and trailers included; past them the task
    // ends with BadServerResponse.
    static constexpr std::size_t kMaxHeaderBytes = 256 * 1024;

    long statusCode = 0;
    // From Content-Length; -1 when the server did not say.
    std::int64_t expectedContentLength = -1;
    // In the order received, repeats kept, names and values trimmed.
    std::vector<std::pair<std::string, std::string>> headerFields;
};

} // namespace ostrel::platform
