#pragma once

// gzip compression and decompression of the operator API's bodies over zlib.
// Stateless; any thread.

#include <cstdint>
#include <optional>
#include <vector>

namespace ostrel::channel {

class CVGzipUtility {
public:
    using Bytes = std::vector<std::uint8_t>;

    // One gzip member at zlib's default level, or none (logged) for empty
    // input or when the output outgrows its fixed area (length × 1.01 + 21).
    static std::optional<Bytes> gzipData(const std::optional<Bytes>& data);
    // gzip or zlib data inflated whole; empty input comes back unchanged, none
    // stays none. Corrupt or truncated data gives none silently; output past
    // maxOutput gives none with a log line, having used no more than that.
    static std::optional<Bytes> uncompressZippedData(const std::optional<Bytes>& data, std::size_t maxOutput);
};

} // namespace ostrel::channel
