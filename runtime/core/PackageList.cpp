/*
 * Keeps zip archives in mount order and answers lookups by entry name from the first one that
 * holds it. Each mount builds a Mounted off to the side, from disk or from deciphered bytes, and
 * addHolding alone puts it on the list, so a failed mount changes nothing. Lookups share the
 * list's mutex, while read also copies shared pointers to the archives so that it can decompress
 * after letting that mutex go. The generation counter moves under the same mutex as the list.
 */
#include "runtime/core/PackageList.h"

#include <utility>

#include "runtime/core/FileUtils.h"
#include "runtime/core/PlatformUtils.h"

namespace ostrel {

// The bytes are declared before the archive so that the archive, which reads
// them, is destroyed first.
struct PackageList::Mounted {
    ByteBuffer bytes;
    ZipArchive archive;
    // A read moves the archive's current entry: one read at a time.
    std::mutex readMutex;
};

// The cipher XORs a keystream, so the same call both enciphers and deciphers. An empty key leaves
// the bytes as they are, which is how plain packages pass through mountBytes.
void rc4Decipher(std::uint8_t* bytes, std::uint64_t size, const std::string& key)
{
    if (key.empty() || !bytes)
        return;
    std::uint8_t state[256];
    for (int i = 0; i < 256; ++i)
        state[i] = static_cast<std::uint8_t>(i);
    std::uint8_t j = 0;
    for (std::size_t i = 0; i < 256; ++i) {
        // The casts keep the sum modulo 256, and the key repeats when it is shorter than 256
        // bytes.
        j = static_cast<std::uint8_t>(j + state[i] + static_cast<std::uint8_t>(key[i % key.size()]));
        std::swap(state[i], state[j]);
    }
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    for (std::uint64_t n = 0; n < size; ++n) {
        a = static_cast<std::uint8_t>(a + 1);
        b = static_cast<std::uint8_t>(b + state[a]);
        std::swap(state[a], state[b]);
        bytes[n] ^= state[static_cast<std::uint8_t>(state[a] + state[b])];
    }
}

PackageList::~PackageList()
{
    clear();
}

bool PackageList::mount(const std::string& path, const std::string& key)
{
    return mountHolding(path, key, std::string());
}

bool PackageList::mountHolding(const std::string& path, const std::string& key, const std::string& requiredEntry)
{
    // An enciphered file must be read whole, because the keystream runs from its first byte; a
    // relative path needs the lookup in FileUtils.
    if (!key.empty() || !isAbsolutePath(path))
        return mountBytes(FileUtils::readFile(path, true), key, requiredEntry);
    auto mounted = std::make_shared<Mounted>();
    if (!mounted->archive.openFile(path))
        return false;
    return addHolding(std::move(mounted), requiredEntry);
}

bool PackageList::mountBytes(ByteBuffer bytes, const std::string& key, const std::string& requiredEntry)
{
    auto mounted = std::make_shared<Mounted>();
    mounted->bytes = std::move(bytes);
    if (mounted->bytes.empty())
        return false;
    // Deciphering comes before opening, since the archive reads this same buffer for as long as it
    // is mounted.
    rc4Decipher(mounted->bytes.data(), mounted->bytes.size(), key);
    if (!mounted->archive.openMemory(mounted->bytes.data(), mounted->bytes.size()))
        return false;
    return addHolding(std::move(mounted), requiredEntry);
}

bool PackageList::addHolding(std::shared_ptr<Mounted> mounted, const std::string& requiredEntry)
{
    // No lock is needed yet: until the push below, no other thread can reach this archive.
    if (!requiredEntry.empty() && !mounted->archive.contains(requiredEntry))
        return false;
    std::lock_guard lock(m_mutex);
    m_archives.push_back(std::move(mounted));
    m_generation.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

void PackageList::clear()
{
    std::vector<std::shared_ptr<Mounted>> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_archives);
        // Clearing an empty list keeps the generation, so cached lookups stay valid.
        if (!dropped.empty())
            m_generation.fetch_add(1, std::memory_order_acq_rel);
    }
    // Archives are closed outside the lock; one still being read closes when
    // its reader lets go.
}

bool PackageList::contains(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& mounted : m_archives) {
        if (mounted->archive.contains(name))
            return true;
    }
    return false;
}

bool PackageList::read(const std::string& name, ByteBuffer& out) const
{
    out.clear();
    // The shared pointers keep these archives alive if clear() runs before the read ends.
    std::vector<std::shared_ptr<Mounted>> holders;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& mounted : m_archives) {
            // The index is fixed once the archive is mounted: no read lock needed.
            if (mounted->archive.contains(name))
                holders.push_back(mounted);
        }
    }
    for (const auto& mounted : holders) {
        std::lock_guard readLock(mounted->readMutex);
        // An entry that fails to read here is tried in the next archive that has it.
        if (mounted->archive.read(name, out))
            return true;
    }
    return false;
}

PackageEntryInfo PackageList::stat(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& mounted : m_archives) {
        if (mounted->archive.contains(name))
            return mounted->archive.entryInfo(name);
    }
    return {};
}

std::size_t PackageList::count() const
{
    std::lock_guard lock(m_mutex);
    return m_archives.size();
}

} // namespace ostrel
