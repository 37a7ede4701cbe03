#pragma once

// Reads zip archives (game packages, fs.unzipFile) through minizip 1.x, from a
// file on disk or over bytes already in memory. Opening walks the central
// directory once and indexes every file entry by its stored name, so questions
// about an entry never touch the archive and reads go straight to it.
//
// One archive has one current-entry position inside minizip: reads of the
// same archive must not overlap (PackageList serialises them).

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "runtime/core/ByteBuffer.h"

namespace ostrel {

struct PackageEntryInfo {
    std::uint64_t size = 0;
    // The DOS date-time word as stored.
    std::uint64_t date = 0;
};

class ZipArchive {
public:
    // Entry sizes come from the archive and are untrusted: a read refuses an
    // entry larger than this, or larger than kMaxExpansion times the whole
    // archive, before allocating anything for it.
    static constexpr std::uint64_t kMaxEntrySize = 1ull << 30;
    static constexpr std::uint64_t kMaxExpansion = 1000;
    // The bytes being decompressed at once by every archive of the process together; room for
    // the largest entry a read accepts (and its NUL).
    static constexpr std::uint64_t kDefaultDecompressionBudget = kMaxEntrySize + 1;

    // A read waits until its entry fits in what the reads running elsewhere leave of the
    // budget; one larger than the whole budget fails.
    static void setDecompressionBudget(std::uint64_t bytes);
    static std::uint64_t decompressionBudget();
    // The most bytes decompressing at once since the budget was last set.
    static std::uint64_t peakBytesDecompressing();

    ZipArchive();
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool openFile(const std::string& path);
    // The bytes are not copied: the caller keeps them alive until close.
    bool openMemory(const void* bytes, std::uint64_t size);
    void close();

    bool isOpen() const { return m_handle != nullptr; }
    bool contains(const std::string& name) const;
    // The whole uncompressed entry followed by one NUL that the size does not
    // count (an empty entry is a one-byte block of size 0). False for an
    // absent or damaged entry (CRC mismatch, data shorter or longer than its
    // stored size, an unknown method); out is then empty.
    bool read(const std::string& name, ByteBuffer& out);
    PackageEntryInfo entryInfo(const std::string& name) const;

    // Indexed names, for walking every entry (in no defined order).
    template<typename Fn>
    void forEachName(Fn&& fn) const
    {
        for (const auto& [name, entry] : m_index)
            fn(name);
    }
    std::size_t entryCount() const { return m_index.size(); }
    // File entries left out of the index because their names would lead out of the directory
    // they are unpacked into; an unpacker refuses such an archive as a whole.
    std::size_t unsafeEntryCount() const { return m_unsafeEntries; }

private:
    struct MemorySource;
    struct Entry {
        std::uint64_t positionInDirectory = 0;
        std::uint64_t numberOfFile = 0;
        std::uint64_t size = 0;
        std::uint64_t date = 0;
    };

    void buildIndex();

    std::unique_ptr<MemorySource> m_memory;
    std::unordered_map<std::string, Entry> m_index;
    void* m_handle = nullptr;
    std::uint64_t m_archiveSize = 0;
    std::size_t m_unsafeEntries = 0;
};

} // namespace ostrel
