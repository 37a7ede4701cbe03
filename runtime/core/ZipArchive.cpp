#include "runtime/core/ZipArchive.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unzip.h>

namespace ostrel {

namespace {

struct MemoryBytes {
    const std::uint8_t* bytes;
    std::uint64_t size;
};

struct MemoryStream {
    const std::uint8_t* bytes;
    std::uint64_t size;
    std::uint64_t position;
};

voidpf ZCALLBACK memoryOpen(voidpf opaque, const void*, int mode)
{
    // Packages are read-only; a writer has no business here.
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
        return nullptr;
    auto* memory = static_cast<const MemoryBytes*>(opaque);
    return new (std::nothrow) MemoryStream {memory->bytes, memory->size, 0};
}

uLong ZCALLBACK memoryRead(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto* s = static_cast<MemoryStream*>(stream);
    std::uint64_t left = s->position < s->size ? s->size - s->position : 0;
    std::uint64_t count = size < left ? size : left;
    if (count)
        std::memcpy(buffer, s->bytes + s->position, count);
    s->position += count;
    return static_cast<uLong>(count);
}

uLong ZCALLBACK memoryWrite(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK memoryTell(voidpf, voidpf stream)
{
    return static_cast<MemoryStream*>(stream)->position;
}

long ZCALLBACK memorySeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* s = static_cast<MemoryStream*>(stream);
    std::uint64_t base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        base = 0;
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        base = s->position;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        base = s->size;
        break;
    default:
        return -1;
    }
    // Offsets come from the archive's own records: a seek past the end (or an
    // overflowing one) is damage, not a place to read from.
    if (offset > s->size || base > s->size - offset)
        return -1;
    s->position = base + offset;
    return 0;
}

int ZCALLBACK memoryClose(voidpf, voidpf stream)
{
    delete static_cast<MemoryStream*>(stream);
    return 0;
}

int ZCALLBACK memoryError(voidpf, voidpf)
{
    return 0;
}

// Names that would place a file outside the directory it is unpacked into are
// left out of the index, so no reader of entries can be led there: an absolute
// name, a ".." segment or a NUL inside the stored name.
bool isSafeEntryName(std::string_view name)
{
    if (name.front() == '/' || name.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        std::size_t end = slash == std::string_view::npos ? name.size() : slash;
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

// The bytes of a memory archive and the functions minizip reads them through.
// minizip opens its stream once per archive; the stream keeps the cursor.
struct ZipArchive::MemorySource {
    MemoryBytes span {};
    zlib_filefunc64_def functions {};
};

ZipArchive::ZipArchive() = default;

ZipArchive::~ZipArchive()
{
    close();
}

bool ZipArchive::openFile(const std::string& path)
{
    close();
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    m_archiveSize = static_cast<std::uint64_t>(info.st_size);
    m_handle = unzOpen64(path.c_str());
    if (!m_handle)
        return false;
    buildIndex();
    return true;
}

bool ZipArchive::openMemory(const void* bytes, std::uint64_t size)
{
    close();
    if (!bytes || !size)
        return false;
    m_memory = std::make_unique<MemorySource>();
    m_memory->span = {static_cast<const std::uint8_t*>(bytes), size};
    zlib_filefunc64_def& f = m_memory->functions;
    f.zopen64_file = memoryOpen;
    f.zread_file = memoryRead;
    f.zwrite_file = memoryWrite;
    f.ztell64_file = memoryTell;
    f.zseek64_file = memorySeek;
    f.zclose_file = memoryClose;
    f.zerror_file = memoryError;
    f.opaque = &m_memory->span;
    m_archiveSize = size;
    // minizip hands the "path" only to our open function, which ignores it.
    m_handle = unzOpen2_64("memory", &f);
    if (!m_handle) {
        close();
        return false;
    }
    buildIndex();
    return true;
}

void ZipArchive::close()
{
    m_index.clear();
    if (m_handle) {
        unzClose(static_cast<unzFile>(m_handle));
        m_handle = nullptr;
    }
    m_memory.reset();
    m_archiveSize = 0;
}

void ZipArchive::buildIndex()
{
    auto* handle = static_cast<unzFile>(m_handle);
    std::vector<char> name(2048);
    for (int status = unzGoToFirstFile(handle); status == UNZ_OK; status = unzGoToNextFile(handle)) {
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(handle, &info, name.data(), name.size(), nullptr, 0, nullptr, 0) != UNZ_OK)
            continue;
        if (info.size_filename > name.size()) {
            name.resize(info.size_filename);
            if (unzGetCurrentFileInfo64(handle, &info, name.data(), name.size(), nullptr, 0, nullptr, 0) != UNZ_OK)
                continue;
        }
        std::string_view stored(name.data(), info.size_filename);
        if (stored.empty() || stored.back() == '/' || !isSafeEntryName(stored))
            continue;
        unz64_file_pos position;
        if (unzGetFilePos64(handle, &position) != UNZ_OK)
            continue;
        Entry entry;
        entry.positionInDirectory = position.pos_in_zip_directory;
        entry.numberOfFile = position.num_of_file;
        entry.size = info.uncompressed_size;
        entry.date = static_cast<std::uint32_t>(info.dosDate);
        // The first entry of a name wins; later duplicates are ignored.
        m_index.try_emplace(std::string(stored), entry);
    }
}

bool ZipArchive::contains(const std::string& name) const
{
    return m_index.find(name) != m_index.end();
}

PackageEntryInfo ZipArchive::entryInfo(const std::string& name) const
{
    auto found = m_index.find(name);
    if (!m_handle || found == m_index.end())
        return {};
    return {found->second.size, found->second.date};
}

bool ZipArchive::read(const std::string& name, ByteBuffer& out)
{
    out.clear();
    auto found = m_index.find(name);
    if (!m_handle || found == m_index.end())
        return false;
    const Entry& entry = found->second;
    // Checked before allocating: the stored size is whatever the archive says.
    // An archive of a GiB or more already allows the absolute limit.
    if (entry.size > kMaxEntrySize || (m_archiveSize < kMaxEntrySize && entry.size > m_archiveSize * kMaxExpansion))
        return false;

    auto* handle = static_cast<unzFile>(m_handle);
    unz64_file_pos position {entry.positionInDirectory, entry.numberOfFile};
    if (unzGoToFilePos64(handle, &position) != UNZ_OK || unzOpenCurrentFile(handle) != UNZ_OK)
        return false;
    auto* block = static_cast<std::uint8_t*>(std::malloc(entry.size + 1));
    if (!block) {
        unzCloseCurrentFile(handle);
        return false;
    }
    int got = entry.size ? unzReadCurrentFile(handle, block, static_cast<unsigned>(entry.size)) : 0;
    // Closing checks the CRC; a short read means the stored size was a lie.
    bool crcOk = unzCloseCurrentFile(handle) == UNZ_OK;
    if (!crcOk || got < 0 || static_cast<std::uint64_t>(got) != entry.size) {
        std::free(block);
        return false;
    }
    block[entry.size] = 0;
    out.adopt(block, entry.size);
    return true;
}

} // namespace ostrel
