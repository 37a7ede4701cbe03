#pragma once

// Reads a dictionary of texts out of a keyed archive (the property list with
// "$objects" and "$top" that the phone's keyed archiver writes), over libplist.
// Strings and numbers are kept as texts; every reference is checked against
// the object table, and an archive with a reference out of range, a key that
// is no text, or key and value lists of different lengths is refused whole.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::channel {

class KeyedArchiveReader {
public:
    // The archive's root dictionary; none when the bytes are no keyed archive of one.
    static std::optional<std::map<std::string, std::string>> rootDictionary(const std::vector<std::uint8_t>& bytes);
};

} // namespace ostrel::channel
