#pragma once

// An ordered list of mounted zip packages whose entries shadow the bundle's
// resources: mount order is lookup order. The global list lives in FileUtils;
// plugin loading keeps a private, short-lived one.
//
// Safe from any thread. The list's mutex guards only the list itself: a read
// picks its archives under it and decompresses under the archive's own lock,
// so a large entry never stalls lookups in other threads, and clear() while a
// read runs frees that archive when the read is done.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/core/ByteBuffer.h"
#include "runtime/core/ZipArchive.h"

namespace ostrel {

class PackageList {
public:
    PackageList() = default;
    ~PackageList();
    PackageList(const PackageList&) = delete;
    PackageList& operator=(const PackageList&) = delete;

    // A non-empty key means the file is RC4-enciphered whole. Without a key an
    // absolute path is read from disk entry by entry; otherwise the whole file
    // (a relative path is looked up in FileUtils' packages, then the bundle)
    // is held in memory while mounted. A failure leaves the list unchanged.
    bool mount(const std::string& path, const std::string& key);
    // As mount, and only when the archive itself holds `requiredEntry`: an entry found in
    // another mounted package does not count.
    bool mountHolding(const std::string& path, const std::string& key, const std::string& requiredEntry);
    bool mountWithoutKey(const std::string& path) { return mount(path, std::string()); }
    // As mountHolding, over a package's bytes already in memory (held while mounted).
    bool mountBytes(ByteBuffer bytes, const std::string& key, const std::string& requiredEntry);
    void clear();

    bool contains(const std::string& name) const;
    // The first archive in mount order that yields the entry's bytes wins;
    // they are followed by one NUL that the size does not count.
    bool read(const std::string& name, ByteBuffer& out) const;
    PackageEntryInfo stat(const std::string& name) const;
    std::size_t count() const;
    // Changes whenever a mount or a clear changes what the list holds, so a
    // cache of lookups can tell that its answers may be out of date.
    std::uint64_t generation() const { return m_generation.load(std::memory_order_acquire); }

private:
    struct Mounted;

    // Appends an opened archive, only when it holds `requiredEntry` (if one is named).
    bool addHolding(std::shared_ptr<Mounted> mounted, const std::string& requiredEntry);

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Mounted>> m_archives;
    std::atomic<std::uint64_t> m_generation {0};
};

// RC4 over the whole buffer in place, keystream from its first byte.
void rc4Decipher(std::uint8_t* bytes, std::uint64_t size, const std::string& key);

} // namespace ostrel
