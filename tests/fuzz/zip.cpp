// Fuzz target: each input is a zip archive opened from memory, as a deciphered game package
// is: the central directory is indexed, and every indexed entry is looked up and read. A read
// that succeeds gives exactly the entry's recorded size. The seeds in corpus/zip are small
// archives with stored and deflated entries, a directory entry and a damaged CRC.

#include "runtime/core/ZipArchive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ostrel::ZipArchive archive;
    if (!archive.openMemory(data, size))
        return 0;
    std::vector<std::string> names;
    archive.forEachName([&names](const std::string& name) { names.push_back(name); });
    if (names.size() != archive.entryCount())
        std::abort();
    for (const std::string& name : names) {
        if (!archive.contains(name))
            std::abort();
        ostrel::PackageEntryInfo info = archive.entryInfo(name);
        ostrel::ByteBuffer bytes;
        if (archive.read(name, bytes) && static_cast<std::uint64_t>(bytes.size()) != info.size)
            std::abort();
    }
    archive.close();
    return 0;
}
