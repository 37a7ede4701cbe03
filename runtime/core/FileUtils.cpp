/*
 * Routes each file request to the disk, the mounted packages or the bundle, and turns raw bytes
 * into UTF-8 text. Reads and existence checks take the same order: an empty path or one with a NUL
 * is refused, an absolute path goes to the disk, and a relative one is tried in the packages
 * before the bundle. The work directory and the package key share one mutex-guarded state.
 * Mounting reads the key from there, so it has to be set before a package that needs it is
 * mounted.
 */
#include "runtime/core/FileUtils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "runtime/core/Log.h"
#include "runtime/core/PackageList.h"
#include "runtime/core/PlatformUtils.h"
#include "runtime/core/Utf8.h"

namespace ostrel {

namespace {

// The mutex guards both strings; take it for every access to either.
struct State {
    std::mutex mutex;
    std::string workDirectory;
    std::string packageKey;
};

State& state()
{
    // Built on the first call, so it is ready however early another static object asks for it.
    static State instance;
    return instance;
}

// Disk calls that take C strings stop at the first NUL, so "a.txt\0.png" would pass as one name
// and open another.
bool hasNul(std::string_view text)
{
    return text.find('\0') != std::string_view::npos;
}

// Only `a` is lowered, and only its ASCII letters, so `b` must be given in lower case: "UTF-8"
// matches "utf-8", but not the other way round.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i])
            return false;
    }
    return true;
}

// Text readers may rely on a NUL after the content, as whole-file reads give.
ByteBuffer textBuffer(const void* bytes, std::size_t size)
{
    ByteBuffer result;
    if (!size)
        return result;
    // The extra byte holds the NUL and stays out of the adopted size: three bytes of text take a
    // block of four. A failed allocation gives an empty buffer.
    auto* block = static_cast<std::uint8_t*>(std::malloc(size + 1));
    if (!block)
        return result;
    std::memcpy(block, bytes, size);
    block[size] = 0;
    result.adopt(block, size);
    return result;
}

// The bundle path of a resource name, or empty when the name would leave the
// bundle or there is no bundle (an empty root would turn the name absolute).
std::string bundlePathOf(const std::string& name)
{
    std::string plain;
    if (!FileUtils::normaliseRelativePath(name, plain))
        return {};
    std::string root = getBundleResourcePath();
    if (root.empty())
        return {};
    return root + "/" + plain;
}

// The first two bytes are taken to be the mark and skipped, so `size` must be at least 2 or the
// subtraction wraps. An odd last byte is dropped: 7 bytes give (7 - 2) / 2 = 2 units.
ByteBuffer utf16ToUtf8(const std::uint8_t* bytes, std::size_t size, bool bigEndian)
{
    std::size_t count = (size - 2) / 2;
    if (!count)
        return {};
    std::vector<std::uint16_t> units(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t first = bytes[2 + 2 * i];
        std::uint8_t second = bytes[3 + 2 * i];
        // Assembling units from single bytes works on any host order and alignment: 41 00 after a
        // little-endian mark becomes 0x0041.
        units[i] = bigEndian ? static_cast<std::uint16_t>(first << 8 | second)
                             : static_cast<std::uint16_t>(second << 8 | first);
    }
    std::size_t length = 0;
    std::unique_ptr<char[]> text = utf16ToUtf8Buffer(units.data(), static_cast<std::int64_t>(count), &length);
    return text ? textBuffer(text.get(), length) : ByteBuffer();
}

// Byte-order marks go first, and a mark overrides the charset the caller names.
ByteBuffer textTreatment(ByteBuffer bytes, const char* charset, const std::string& path)
{
    std::string effective = charset && *charset ? charset : "utf-8";
    const std::uint8_t* b = bytes.data();
    std::uint64_t size = bytes.size();
    if (!b || !size)
        return {};
    bool utf16Le = size >= 2 && b[0] == 0xFF && b[1] == 0xFE;
    bool utf16Be = size >= 2 && b[0] == 0xFE && b[1] == 0xFF;
    // A bare mark is an empty text. The branch below starts at three bytes, so without this the
    // two mark bytes would come back as content.
    if (size == 2 && (utf16Le || utf16Be))
        return {};
    if (size >= 3) {
        if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
            // `b` points into `bytes`: the copy is complete before the assignment replaces the
            // buffer, and `b` must not be used after it.
            bytes = textBuffer(b + 3, size - 3);
            effective = "utf-8";
        } else if (utf16Le || utf16Be) {
            bytes = utf16ToUtf8(b, size, utf16Be);
            effective = "utf-8";
        }
    }
    // Reached with nothing left when only a mark was there or when the UTF-16 conversion failed.
    if (bytes.empty())
        return {};
    if (equalsIgnoringCase(effective, "utf-8") || equalsIgnoringCase(effective, "utf8"))
        return bytes;
    std::optional<std::string> converted = convertCharsetToUtf8(bytes.data(), bytes.size(), effective.c_str());
    if (!converted) {
        nativeLog(LogLevel::Error, "File %s Covert to charset \"%s\" failed", path.c_str(), effective.c_str());
        // The content is still handed over after a failed conversion, in its original charset.
        return bytes;
    }
    return textBuffer(converted->data(), converted->size());
}

} // namespace

PackageList& FileUtils::packages()
{
    static PackageList list;
    return list;
}

// Mounted packages stay mounted; unmountAll drops those.
void FileUtils::reset()
{
    std::lock_guard lock(state().mutex);
    state().workDirectory.clear();
    state().packageKey.clear();
}

void FileUtils::setWorkDirectory(const std::string& path)
{
    // Every start sets it: a step of a normal run, not a fault.
    nativeLog(LogLevel::Info, "work directory: %s", path.c_str());
    std::lock_guard lock(state().mutex);
    // An empty path stays empty: "/" would make the whole disk the game's root.
    state().workDirectory = path;
    if (!path.empty() && path.back() != '/')
        state().workDirectory += '/';
}

std::string FileUtils::getWorkDirectory()
{
    std::lock_guard lock(state().mutex);
    return state().workDirectory;
}

void FileUtils::setPackageKey(const std::string& key)
{
    std::lock_guard lock(state().mutex);
    state().packageKey = key;
}

// Splits at "/" and keeps a stack of segments, where ".." pops one: "a//b/../c" gives "a/c", while
// "a/../../b" fails at the second "..". An empty path succeeds with an empty result. `out` is
// cleared first, so it stays empty on failure and `path` must not be a view of it.
bool FileUtils::normaliseRelativePath(std::string_view path, std::string& out)
{
    out.clear();
    if (hasNul(path) || (!path.empty() && path.front() == '/'))
        return false;
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        std::string_view segment = path.substr(start, end - start);
        if (segment == "..") {
            if (segments.empty())
                return false;
            segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        // With no slash left, `end` is the path's size, so this steps past it and ends the loop.
        start = end + 1;
    }
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i)
            out += '/';
        out += segments[i];
    }
    return true;
}

ByteBuffer FileUtils::readFile(const std::string& path, bool raw, const char* charset)
{
    if (path.empty() || hasNul(path))
        return {};
    ByteBuffer bytes;
    if (isAbsolutePath(path)) {
        bytes = readWholeFile(path);
    } else {
        // Packaged files come back exactly as stored, whatever raw says.
        if (packages().read(path, bytes))
            return bytes;
        std::string bundlePath = bundlePathOf(path);
        if (bundlePath.empty())
            return {};
        bytes = readWholeFile(bundlePath);
    }
    if (raw)
        return bytes;
    return textTreatment(std::move(bytes), charset, path);
}

ByteBuffer FileUtils::decodeText(ByteBuffer bytes, const char* charset, const std::string& name)
{
    return textTreatment(std::move(bytes), charset, name);
}

ByteBuffer FileUtils::readFromPackages(const std::string& name)
{
    ByteBuffer bytes;
    packages().read(name, bytes);
    return bytes;
}

bool FileUtils::fileExists(const std::string& path)
{
    if (path.empty() || hasNul(path))
        return false;
    if (isAbsolutePath(path))
        return isRegularFile(path);
    if (packages().contains(path))
        return true;
    std::string bundlePath = bundlePathOf(path);
    return !bundlePath.empty() && isRegularFile(bundlePath);
}

bool FileUtils::packageContains(const std::string& name)
{
    return packages().contains(name);
}

// Unlike fileExists, this does not ask the packages about a relative path; only the bundle's
// directories count.
bool FileUtils::isDirectory(const std::string& path)
{
    if (path.empty() || hasNul(path))
        return false;
    if (isAbsolutePath(path))
        return isDirectoryPath(path);
    std::string bundlePath = bundlePathOf(path);
    return !bundlePath.empty() && isDirectoryPath(bundlePath);
}

// The path is passed on as given, with no work directory put before it; the same holds for the
// append, remove and rename calls below.
bool FileUtils::writeFile(const std::string& path, const void* bytes, std::size_t length)
{
    return !hasNul(path) && writeWholeFile(path, bytes, length);
}

bool FileUtils::appendFile(const std::string& path, const void* bytes, std::size_t length)
{
    return !hasNul(path) && appendToFile(path, bytes, length);
}

bool FileUtils::removeFile(const std::string& path)
{
    // The qualifier picks the free function; a plain removeFile here would name this method and
    // call itself.
    return !hasNul(path) && ostrel::removeFile(path);
}

bool FileUtils::renameFile(const std::string& from, const std::string& to)
{
    return !hasNul(from) && !hasNul(to) && ostrel::renameFile(from, to);
}

bool FileUtils::makeDirectories(const std::string& path)
{
    return !hasNul(path) && ostrel::makeDirectories(path);
}

bool FileUtils::createParentDirectory(const std::string& filePath)
{
    std::size_t slash = filePath.rfind('/');
    // Refuses "a.txt" and "/a.txt"; "/d/e/f.txt" goes on with "/d/e".
    if (slash == std::string::npos || slash == 0)
        return false;
    std::string directory = filePath.substr(0, slash);
    if (isDirectoryPath(directory))
        return true;
    return makeDirectories(directory);
}

bool FileUtils::mountPackage(const std::string& path, const std::string& requiredEntry)
{
    std::string key;
    {
        // The key is copied in a scope of its own, so the lock is released before the package is
        // opened and other threads can still read the work directory meanwhile.
        std::lock_guard lock(state().mutex);
        key = state().packageKey;
    }
    return packages().mountHolding(path, key, requiredEntry);
}

bool FileUtils::mountPackageBytes(ByteBuffer bytes, const std::string& requiredEntry)
{
    std::string key;
    {
        std::lock_guard lock(state().mutex);
        key = state().packageKey;
    }
    return packages().mountBytes(std::move(bytes), key, requiredEntry);
}

void FileUtils::unmountAll()
{
    packages().clear();
}

PackageEntryInfo FileUtils::statInPackages(const std::string& name)
{
    return packages().stat(name);
}

// Compares whole path components, so "/data/game2/x" is not below "/data/game" as a plain string
// prefix would have it. `realPath` is compared as it stands, which is why it must be resolved
// beforehand.
bool FileUtils::isInsideDirectory(const std::string& realPath, const std::string& root)
{
    if (root.empty())
        return false;
    std::error_code ec;
    std::filesystem::path realRoot = std::filesystem::canonical(root, ec);
    if (ec)
        return false;
    std::filesystem::path file(realPath);
    auto [rootEnd, fileAt] = std::mismatch(realRoot.begin(), realRoot.end(), file.begin(), file.end());
    // The root has to be used up and something of the file left over, so the root itself does not
    // count as inside.
    return rootEnd == realRoot.end() && fileAt != file.end();
}

} // namespace ostrel
