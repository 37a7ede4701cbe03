/*
 * Builds the whole archive in memory, then writes it in one go. Each entry's local header, name
 * and body go to one string while its central directory record gathers in a second. The directory
 * and the end record are appended last, since they need the final offsets, sizes and count.
 */
#pragma once

// A zip of stored (uncompressed) entries written by the test itself: the package form the
// player runs a mini-game from.

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::test {

namespace storedzip {

inline std::uint32_t crc32Of(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    // Unsigned, so a byte of 0x80 or more isn't sign-extended into the upper bits.
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // The mask is all ones when the low bit is set, else zero, so the polynomial applies only
        // then.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void put16(std::string& out, std::uint32_t value)
{
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

// Low half first: 0x04034b50 comes out as the bytes 50 4b 03 04.
inline void put32(std::string& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

} // namespace storedzip

inline void writeStoredZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string out, directory;
    for (const auto& [name, body] : entries) {
        // Taken before the header is appended: after a first entry with a 5-byte name and 10-byte
        // body, the next offset is 30 + 5 + 10 = 45.
        std::uint32_t offset = std::uint32_t(out.size()), crc = storedzip::crc32Of(body),
                      size = std::uint32_t(body.size());
        storedzip::put32(out, 0x04034b50);
        storedzip::put16(out, 10);
        storedzip::put16(out, 0);
        storedzip::put16(out, 0);
        storedzip::put32(out, 0);
        storedzip::put32(out, crc);
        // Compressed and uncompressed sizes, equal for stored data.
        storedzip::put32(out, size);
        storedzip::put32(out, size);
        storedzip::put16(out, std::uint32_t(name.size()));
        storedzip::put16(out, 0);
        out += name + body;
        storedzip::put32(directory, 0x02014b50);
        storedzip::put16(directory, 20);
        storedzip::put16(directory, 10);
        storedzip::put16(directory, 0);
        storedzip::put16(directory, 0);
        storedzip::put32(directory, 0);
        storedzip::put32(directory, crc);
        storedzip::put32(directory, size);
        storedzip::put32(directory, size);
        storedzip::put16(directory, std::uint32_t(name.size()));
        storedzip::put32(directory, 0); // no extra field, no comment
        storedzip::put32(directory, 0); // disk 0, no internal attributes
        storedzip::put32(directory, 0); // no external attributes
        storedzip::put32(directory, offset);
        directory += name;
    }
    // Must be read before the directory is appended.
    std::uint32_t directoryOffset = std::uint32_t(out.size());
    out += directory;
    storedzip::put32(out, 0x06054b50);
    storedzip::put32(out, 0);
    storedzip::put16(out, std::uint32_t(entries.size()));
    storedzip::put16(out, std::uint32_t(entries.size()));
    storedzip::put32(out, std::uint32_t(directory.size()));
    storedzip::put32(out, directoryOffset);
    storedzip::put16(out, 0);
    std::ofstream(path, std::ios::binary) << out;
}

} // namespace ostrel::test
