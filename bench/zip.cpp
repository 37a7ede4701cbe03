// Reading every entry of a 2,000-entry package held in memory: ZipArchive
// (index lookup by name, per-entry buffer, CRC and size checks) and the
// mounted-package path through PackageList, against a plain minizip loop over
// the same bytes (go to next, open, read into one reused buffer, close).
// Prints MB/s of uncompressed content for each and the ratios to the bare loop.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <unzip.h>
#include <zip.h>

#include "runtime/core/PackageList.h"
#include "runtime/core/ZipArchive.h"

namespace {

constexpr int kEntries = 2000;

struct Package {
    std::string bytes;
    // In the order the entries were written; the two readers that look entries up by name walk
    // this list.
    std::vector<std::string> names;
    // Sum of all uncompressed sizes, against which measure() checks every pass.
    std::uint64_t contentBytes = 0;
};

// Text-like content of 2-32 KiB per entry, deflated at the default level.
const Package& package()
{
    // Built once, on first use, and shared by all readers. The archive goes through a temporary
    // file only because it is written by path; the benchmarks work from the bytes read back.
    static Package built = [] {
        Package result;
        std::filesystem::path path = std::filesystem::temp_directory_path() / "ostrel-bench-zip.zip";
        zipFile writer = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
        if (!writer) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::exit(1);
        }
        static const char* words[] = {"sprite", "atlas", "frame",  "level",  "score", "player", "enemy",
                                      "tile",   "sound", "shader", "vertex", "font",  "glyph",  "scene"};
        // A fixed seed gives the same names, sizes and text on every run, so figures of different
        // runs can be compared.
        std::mt19937 random(2024);
        for (int i = 0; i < kEntries; ++i) {
            // Spreads the entries over 40 directories of 50 each: entry 83 becomes
            // res/3/entry83.json. The running number keeps names unique.
            std::string name = "res/" + std::to_string(i % 40) + "/entry" + std::to_string(i) + ".json";
            // The remainder is at most 30,719, so sizes run from 2,048 to 32,767 bytes.
            std::size_t size = 2048 + random() % (30 * 1024);
            std::string content;
            while (content.size() < size) {
                content += words[random() % std::size(words)];
                // About four words in five are followed by a space, the rest by a digit.
                content += random() % 5 ? ' ' : static_cast<char>('0' + random() % 10);
            }
            // The last word usually overshoots, so the text is cut to the exact size drawn.
            content.resize(size);
            zip_fileinfo info {};
            zipOpenNewFileInZip64(writer, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION, 0);
            zipWriteInFileInZip(writer, content.data(), static_cast<unsigned>(content.size()));
            zipCloseFileInZip(writer);
            result.names.push_back(name);
            result.contentBytes += content.size();
        }
        // Writes the central directory, without which the file is no readable archive, so it must
        // come before the read back.
        zipClose(writer, nullptr);
        std::ifstream in(path, std::ios::binary);
        result.bytes.assign(std::istreambuf_iterator<char>(in), {});
        std::filesystem::remove(path);
        return result;
    }();
    return built;
}

// The bare loop's memory source: the least minizip needs to read from bytes.
struct BareStream {
    // Not owned: points at the shared package bytes.
    const std::string* bytes;
    std::uint64_t position;
};

// The opaque pointer is the package string placed in the function table. The file name is ignored,
// and each open gets its own position.
voidpf ZCALLBACK bareOpen(voidpf opaque, const void*, int)
{
    return new BareStream {static_cast<const std::string*>(opaque), 0};
}

uLong ZCALLBACK bareRead(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto* s = static_cast<BareStream*>(stream);
    std::uint64_t left = s->bytes->size() - s->position;
    // A request past the end is cut short: with 10 bytes left, asking for 4,096 copies and returns
    // 10.
    uLong count = size < left ? size : static_cast<uLong>(left);
    std::memcpy(buffer, s->bytes->data() + s->position, count);
    s->position += count;
    return count;
}

uLong ZCALLBACK bareWrite(voidpf, voidpf, const void*, uLong)
{
    return 0;
}
ZPOS64_T ZCALLBACK bareTell(voidpf, voidpf stream)
{
    return static_cast<BareStream*>(stream)->position;
}

// Any origin other than start or current counts from the end. An offset of 0 from there, followed
// by bareTell, yields the archive's length, which is how minizip finds it.
long ZCALLBACK bareSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* s = static_cast<BareStream*>(stream);
    std::uint64_t base = origin == ZLIB_FILEFUNC_SEEK_SET ? 0
        : origin == ZLIB_FILEFUNC_SEEK_CUR                ? s->position
                                                          : s->bytes->size();
    s->position = base + offset;
    return 0;
}

int ZCALLBACK bareClose(voidpf, voidpf stream)
{
    // Frees what bareOpen allocated; unzClose leads here.
    delete static_cast<BareStream*>(stream);
    return 0;
}

int ZCALLBACK bareError(voidpf, voidpf)
{
    return 0;
}

// Each is set by a completed measure() and stays 0 for a benchmark that was filtered out or
// skipped. The library may run a benchmark several times while it settles the iteration count; the
// last run's figure remains.
double g_archiveMBps = 0;
double g_packageListMBps = 0;
double g_bareMBps = 0;

// Times whole passes over the package. The body reads every entry and returns the bytes it got; it
// signals a failed entry simply by not adding its size.
template<typename Body>
void measure(benchmark::State& state, double& figure, Body body)
{
    const Package& p = package();
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::uint64_t read = body(p);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A short total stops the benchmark before figure is assigned, so a reader that skips
        // entries cannot look fast.
        if (read != p.contentBytes) {
            state.SkipWithError("an entry did not read whole");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.contentBytes));
    // Decimal megabytes: 10 passes over 35,000,000 bytes in 2 s give 175 MB/s.
    figure = double(state.iterations()) * double(p.contentBytes) / seconds / 1e6;
}

void BM_ZipArchiveReadAll(benchmark::State& state)
{
    // Opened outside measure(), so indexing the archive is not part of the figure.
    ostrel::ZipArchive archive;
    if (!archive.openMemory(package().bytes.data(), package().bytes.size())) {
        state.SkipWithError("the package did not open");
        return;
    }
    measure(state, g_archiveMBps, [&archive](const Package& p) {
        std::uint64_t total = 0;
        ostrel::ByteBuffer out;
        for (const std::string& name : p.names) {
            if (archive.read(name, out))
                total += out.size();
        }
        return total;
    });
}

// Mounted with a key, so the list holds the deciphered bytes in memory.
void BM_PackageListReadAll(benchmark::State& state)
{
    const std::string key = "bench-key";
    std::string enciphered = package().bytes;
    // RC4 XORs the data with a key stream, so deciphering plain bytes enciphers them. It works in
    // place, hence the copy of the shared package.
    ostrel::rc4Decipher(reinterpret_cast<std::uint8_t*>(enciphered.data()), enciphered.size(), key);
    std::filesystem::path path = std::filesystem::temp_directory_path() / "ostrel-bench-zip.pkg";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is mounted.
    std::ofstream(path, std::ios::binary) << enciphered;
    ostrel::PackageList list;
    bool mounted = list.mount(path.string(), key);
    std::filesystem::remove(path);
    if (!mounted) {
        state.SkipWithError("the package did not mount");
        return;
    }
    measure(state, g_packageListMBps, [&list](const Package& p) {
        std::uint64_t total = 0;
        ostrel::ByteBuffer out;
        for (const std::string& name : p.names) {
            if (list.read(name, out))
                total += out.size();
        }
        return total;
    });
}

void BM_BareMinizipLoop(benchmark::State& state)
{
    // The opaque field takes a non-const pointer; bareOpen casts it back to const and the
    // callbacks only read through it.
    zlib_filefunc64_def functions {bareOpen, bareRead,  bareWrite, bareTell,
                                   bareSeek, bareClose, bareError, const_cast<std::string*>(&package().bytes)};
    unzFile handle = unzOpen2_64("memory", &functions);
    if (!handle) {
        state.SkipWithError("the package did not open");
        return;
    }
    // Larger than the largest entry, so the buffer never limits a read to part of an entry.
    std::vector<char> buffer(64 * 1024);
    measure(state, g_bareMBps, [&](const Package&) {
        std::uint64_t total = 0;
        // Follows the archive's own order with no lookup by name. Any status but UNZ_OK ends the
        // walk, whether the end of the list or an error; measure() tells them apart by the total.
        for (int status = unzGoToFirstFile(handle); status == UNZ_OK; status = unzGoToNextFile(handle)) {
            if (unzOpenCurrentFile(handle) != UNZ_OK)
                continue;
            int got;
            // Zero means the end of the entry and a negative value an error; both end the loop.
            while ((got = unzReadCurrentFile(handle, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0)
                total += static_cast<std::uint64_t>(got);
            unzCloseCurrentFile(handle);
        }
        return total;
    });
    unzClose(handle);
}

} // namespace

BENCHMARK(BM_ZipArchiveReadAll)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PackageListReadAll)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareMinizipLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Builds the package here, before the first benchmark, so that its sizes can be printed ahead
    // of the results.
    const Package& p = package();
    std::printf("package: %d entries, %.1f MB content, %.1f MB archive\n", kEntries, p.contentBytes / 1e6,
                p.bytes.size() / 1e6);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The bare loop is registered last, so the ratios can only be worked out once all benchmarks
    // have run. Without a bare figure they print as 0.
    std::printf("\n%-28s %10s %8s\n", "reader", "MB/s", "ratio");
    std::printf("%-28s %10.1f %8.3f\n", "ZipArchive::read", g_archiveMBps,
                g_bareMBps > 0 ? g_archiveMBps / g_bareMBps : 0.0);
    std::printf("%-28s %10.1f %8.3f\n", "PackageList::read (keyed)", g_packageListMBps,
                g_bareMBps > 0 ? g_packageListMBps / g_bareMBps : 0.0);
    std::printf("%-28s %10.1f %8.3f\n", "bare minizip loop", g_bareMBps, 1.0);
    return 0;
}
