#include "runtime/core/ZipArchive.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unzip.h>
#include <zlib.h>

namespace ostrel {

namespace {

// The bytes being decompressed at once, over every archive of the process. Each entry's
// limits bound one read; without a shared bound, the same archive read by several threads at
// once (a package and fs.unzipFile, say) multiplies them. A read that does not fit waits for
// the reads before it to finish; one larger than the whole budget fails at once.
class DecompressionBudget {
public:
    bool acquire(std::uint64_t bytes)
    {
        std::unique_lock lock(m_mutex);
        if (bytes > m_limit)
            return false;
        m_released.wait(lock, [&] { return m_inUse + bytes <= m_limit || bytes > m_limit; });
        if (bytes > m_limit)
            return false;
        m_inUse += bytes;
        m_peak = std::max(m_peak, m_inUse);
        return true;
    }
    void release(std::uint64_t bytes)
    {
        {
            std::lock_guard lock(m_mutex);
            m_inUse -= bytes;
        }
        m_released.notify_all();
    }
    void setLimit(std::uint64_t bytes)
    {
        {
            std::lock_guard lock(m_mutex);
            m_limit = bytes;
            m_peak = m_inUse;
        }
        m_released.notify_all();
    }
    std::uint64_t limit()
    {
        std::lock_guard lock(m_mutex);
        return m_limit;
    }
    std::uint64_t peak()
    {
        std::lock_guard lock(m_mutex);
        return m_peak;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    std::uint64_t m_limit = ZipArchive::kDefaultDecompressionBudget;
    std::uint64_t m_inUse = 0;
    std::uint64_t m_peak = 0;
};

DecompressionBudget& budget()
{
    static DecompressionBudget shared;
    return shared;
}

class BudgetReservation {
public:
    explicit BudgetReservation(std::uint64_t bytes)
        : m_bytes(bytes)
        , m_held(budget().acquire(bytes))
    {
    }
    ~BudgetReservation()
    {
        if (m_held)
            budget().release(m_bytes);
    }
    BudgetReservation(const BudgetReservation&) = delete;
    BudgetReservation& operator=(const BudgetReservation&) = delete;
    explicit operator bool() const { return m_held; }

private:
    std::uint64_t m_bytes;
    bool m_held;
};

// minizip counts in unsigned ints.
constexpr std::uint64_t kReadChunk = 1u << 30;

// A stored entry: exactly `size` raw bytes.
bool readStored(unzFile handle, std::uint8_t* block, std::uint64_t size)
{
    std::uint64_t done = 0;
    while (done < size) {
        int got = unzReadCurrentFile(handle, block + done, static_cast<unsigned>(std::min(size - done, kReadChunk)));
        if (got <= 0)
            return false;
        done += static_cast<std::uint64_t>(got);
    }
    return true;
}

// A deflated entry, inflated here rather than by minizip, which stops at the stored size and
// never tells whether the stream went on: the stream must end exactly at `size` bytes. The
// block has room for one byte more, so a stream that runs longer shows itself.
bool inflateEntry(unzFile handle, std::uint8_t* block, std::uint64_t size)
{
    z_stream stream {};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    std::vector<std::uint8_t> input(64 << 10);
    std::uint64_t produced = 0;
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        if (stream.avail_in == 0) {
            int got = unzReadCurrentFile(handle, input.data(), static_cast<unsigned>(input.size()));
            // Out of input before the stream ended: truncated or damaged.
            if (got <= 0)
                break;
            stream.next_in = input.data();
            stream.avail_in = static_cast<uInt>(got);
        }
        std::uint64_t room = size + 1 - produced;
        stream.next_out = block + produced;
        stream.avail_out = static_cast<uInt>(std::min<std::uint64_t>(room, kReadChunk));
        uInt before = stream.avail_out;
        result = inflate(&stream, Z_NO_FLUSH);
        produced += before - stream.avail_out;
        if ((result != Z_OK && result != Z_STREAM_END) || produced > size)
            break;
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END && produced == size;
}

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
    m_unsafeEntries = 0;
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
        if (stored.empty() || stored.back() == '/')
            continue;
        if (!isSafeEntryName(stored)) {
            ++m_unsafeEntries;
            continue;
        }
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

void ZipArchive::setDecompressionBudget(std::uint64_t bytes)
{
    budget().setLimit(bytes);
}

std::uint64_t ZipArchive::decompressionBudget()
{
    return budget().limit();
}

std::uint64_t ZipArchive::peakBytesDecompressing()
{
    return budget().peak();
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
    unz_file_info64 info {};
    if (unzGoToFilePos64(handle, &position) != UNZ_OK
        || unzGetCurrentFileInfo64(handle, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    // A stored entry is its own size; anything else is damage, and would read short or long.
    if (info.compression_method != Z_DEFLATED && (info.compression_method != 0 || info.compressed_size != entry.size))
        return false;

    BudgetReservation reservation(entry.size + 1);
    if (!reservation)
        return false;
    // Raw: the bytes as stored, so that the end of the stream and the CRC are checked here.
    int method = 0;
    int level = 0;
    if (unzOpenCurrentFile2(handle, &method, &level, 1) != UNZ_OK)
        return false;
    auto* block = static_cast<std::uint8_t*>(std::malloc(entry.size + 1));
    bool whole = block
        && (method == Z_DEFLATED ? inflateEntry(handle, block, entry.size) : readStored(handle, block, entry.size));
    unzCloseCurrentFile(handle);
    if (whole) {
        uLong crc = crc32(0, nullptr, 0);
        for (std::uint64_t done = 0; done < entry.size;) {
            auto chunk = static_cast<uInt>(std::min(entry.size - done, kReadChunk));
            crc = crc32(crc, block + done, chunk);
            done += chunk;
        }
        whole = crc == info.crc;
    }
    if (!whole) {
        std::free(block);
        return false;
    }
    block[entry.size] = 0;
    out.adopt(block, entry.size);
    return true;
}

} // namespace ostrel
