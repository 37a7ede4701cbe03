#pragma once

// The operator API's body codec. A request body is the parameter dictionary
// as compact JSON, in Base64 broken into lines of 64 characters with CR LF,
// each character (the line breaks too) shifted by the key alphabet entry of
// its position modulo 64 and written as a decimal, the numbers joined by "_"
// between "x" and "y", all of it gzipped. A reply is undone the same way but
// strictly: its Base64 may hold no line break or other stray character.
// The alphabet comes from ChannelSettings. Stateless; any thread.

#include "sdk/channel/core/state/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::channel {

struct ChannelSettings;

class DecodeGzipBase64 {
public:
    using Bytes = std::vector<std::uint8_t>;

    // Each reads the key alphabet and the inflation limit of the settings it is given.
    // The gzip body, or none (logged) when the value cannot be written as JSON.
    static std::optional<Bytes> codingJSON(const ChannelSettings& settings, const Value& parameters);
    // The reply's JSON value; nil for anything that does not decode. Only a
    // JSON reader error is logged; an empty or one-character reply is not.
    static Value decodingJSON(const ChannelSettings& settings, const std::optional<Bytes>& body);
    // gunzip and JSON only.
    static Value kvd_decodingJSON(const ChannelSettings& settings, const std::optional<Bytes>& body);

    // The key alphabet: 64 entries of one UTF-16 code unit each.
    static std::vector<std::u16string> getArray(const ChannelSettings& settings);
    // One entry per UTF-16 code unit of the UTF-8 text, in order.
    static std::vector<std::u16string> getArrayFromStr(const std::string& text);
};

} // namespace ostrel::channel
