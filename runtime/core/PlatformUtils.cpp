/*
 * Gives the runtime its helpers for text conversion, file access, device facts, photo saving and
 * small view changes. Text functions take raw bytes or UTF-16 units and return owned strings, with
 * bad input shown as an empty result or nullopt. File functions build on a few shared helpers
 * here, statPath, openFile and writeFully among them, and a new file that could not be written in
 * full is removed again. Device, bundle and window facts are passed on from the platform classes.
 * The state kept between calls is the cached system version code and the counter behind temporary
 * file names.
 */
#include "runtime/core/PlatformUtils.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/app/Application.h"
#include "platform/app/Bundle.h"
#include "platform/app/Container.h"
#include "platform/device/Device.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "runtime/core/ScreenAdapter.h"
#include "runtime/core/Utf8.h"

namespace ostrel {

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// -1 for every byte outside the alphabet, so the decoder can skip it.
struct Base64DecodeTable {
    // Index it with an unsigned byte: a plain char above 127 could be negative and read outside
    // the table.
    std::int8_t value[256];
    constexpr Base64DecodeTable()
        : value()
    {
        for (int i = 0; i < 256; ++i)
            value[i] = -1;
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<std::int8_t>(i);
    }
};
constexpr Base64DecodeTable kBase64Decode;

// The first half of a UTF-16 pair; a low surrogate has to follow for the two to form one
// character.
bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Marks that attach to the character before them. No Unicode database is
// linked into the runtime, so this covers the blocks that text input meets in
// practice: accents, variation selectors, emoji skin tones and the joiner.
bool isCombiningMark(char32_t c)
{
    static constexpr struct {
        char32_t first, last;
    } kRanges[] = {
        {0x0300, 0x036F},   {0x0483, 0x0489},   {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
        {0x05C4, 0x05C5},   {0x05C7, 0x05C7},   {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
        {0x06D6, 0x06DC},   {0x06DF, 0x06E4},   {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0E31, 0x0E31},
        {0x0E34, 0x0E3A},   {0x0E47, 0x0E4E},   {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200D, 0x200D},
        {0x20D0, 0x20FF},   {0x3099, 0x309A},   {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0x1F3FB, 0x1F3FF},
        {0xE0020, 0xE007F}, {0xE0100, 0xE01EF},
    };
    // Both ends of a range are included, so a single code point such as 0x200D is listed with
    // equal ends.
    for (const auto& range : kRanges) {
        if (c >= range.first && c <= range.last)
            return true;
    }
    return false;
}

// Charset names come from HTTP headers and meta tags; iconv also reads
// "//TRANSLIT"-style suffixes and arbitrary module names, so only the
// characters IANA names use are let through.
bool isPlainCharsetName(const char* name)
{
    std::size_t length = std::strlen(name);
    // The empty name is refused as well, because iconv can take it to mean the charset of the
    // current locale.
    if (length == 0 || length > 64)
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
            || c == '.' || c == ':' || c == '+' || c == '(' || c == ')';
        if (!ok)
            return false;
    }
    return true;
}

// Links are followed, so the callers judge the file a link names and not the link. On false,
// `info` must not be read.
bool statPath(const std::string& path, struct stat& info)
{
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

// Takes over the file: it is closed even when the write came up short, so callers must not use or
// close it afterwards.
bool writeAndClose(std::FILE* file, const void* bytes, std::size_t length)
{
    bool written = length == 0 || std::fwrite(bytes, 1, length, file) == length;
    // Closing flushes the buffer, so a full disk shows up here too.
    bool closed = std::fclose(file) == 0;
    return written && closed;
}

// Writes every byte at the descriptor's position; with O_APPEND, `start` (when given) receives
// where the first of them landed, or -1 when none did.
bool writeFully(int fd, const void* bytes, std::size_t length, off_t* start = nullptr)
{
    const char* next = static_cast<const char*>(bytes);
    if (start)
        *start = -1;
    while (length > 0) {
        // One write may take fewer bytes than asked, so the loop goes on from where it stopped. A
        // signal that arrives before any byte is written only means trying again.
        ssize_t written = ::write(fd, next, length);
        if (written < 0 && errno == EINTR)
            continue;
        // A write that takes nothing counts as failure too, or the loop might never end.
        if (written <= 0)
            return false;
        // With O_APPEND the kernel picks the offset at the write itself, so it is known only
        // afterwards: a position of 150 after writing 50 bytes means they began at 100.
        if (start && *start < 0)
            *start = ::lseek(fd, 0, SEEK_CUR) - written;
        next += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

// 0 means not worked out yet; see systemVersionCode.
std::atomic<std::uint32_t> s_systemVersionCode {0};

} // namespace

// Turns every 3 bytes into 4 characters and pads the last group with '='. One byte "M" gives
// "TQ==" and two bytes "Ma" give "TWE=".
std::string base64Encode(const void* bytes, std::size_t length)
{
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    std::string out;
    if (!in || length == 0)
        return out;
    // The exact final size: 4 input bytes make 4 * ((4 + 2) / 3) = 8 characters.
    out.reserve(4 * ((length + 2) / 3));
    std::size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        std::uint32_t group = in[i] << 16 | in[i + 1] << 8 | in[i + 2];
        out += kBase64Alphabet[group >> 18 & 63];
        out += kBase64Alphabet[group >> 12 & 63];
        out += kBase64Alphabet[group >> 6 & 63];
        out += kBase64Alphabet[group & 63];
    }
    std::size_t rest = length - i;
    if (rest == 1) {
        std::uint32_t group = in[i] << 16;
        out += kBase64Alphabet[group >> 18 & 63];
        out += kBase64Alphabet[group >> 12 & 63];
        out += "==";
    } else if (rest == 2) {
        std::uint32_t group = in[i] << 16 | in[i + 1] << 8;
        out += kBase64Alphabet[group >> 18 & 63];
        out += kBase64Alphabet[group >> 12 & 63];
        out += kBase64Alphabet[group >> 6 & 63];
        out += '=';
    }
    return out;
}

// Reads leniently: characters outside the alphabet, line breaks and '=' included, are skipped
// without ending the group, so padding is optional and input is never rejected.
std::vector<std::uint8_t> base64Decode(const char* text, std::size_t length)
{
    std::vector<std::uint8_t> out;
    if (!text || length == 0)
        return out;
    out.reserve(3 * ((length + 3) / 4));
    std::uint32_t group = 0;
    int count = 0;
    for (std::size_t i = 0; i < length; ++i) {
        int value = kBase64Decode.value[static_cast<unsigned char>(text[i])];
        if (value < 0)
            continue;
        // Four characters bring 24 bits, which fit the 32-bit group because it is reset after each
        // fourth one.
        group = group << 6 | static_cast<std::uint32_t>(value);
        if (++count == 4) {
            out.push_back(static_cast<std::uint8_t>(group >> 16));
            out.push_back(static_cast<std::uint8_t>(group >> 8));
            out.push_back(static_cast<std::uint8_t>(group));
            group = 0;
            count = 0;
        }
    }
    // What is left over holds 18 bits for three characters or 12 for two, and the spare low bits
    // are dropped: "TQ" is 19 << 6 | 16 = 1232, and 1232 >> 4 = 77, the letter M. A single
    // character has only 6 bits, too few for a byte, and is ignored.
    if (count == 3) {
        out.push_back(static_cast<std::uint8_t>(group >> 10));
        out.push_back(static_cast<std::uint8_t>(group >> 2));
    } else if (count == 2) {
        out.push_back(static_cast<std::uint8_t>(group >> 4));
    }
    return out;
}

// A negative count means the text ends at its first zero unit; with a count given, zero units are
// converted like others. A high surrogate without its partner is dropped, also at the end of the
// text, while a lone low one goes to utf8EncodeChar as it is.
std::string utf16ToUtf8(const char16_t* units, std::ptrdiff_t count)
{
    if (!units)
        return {};
    if (count < 0) {
        count = 0;
        while (units[count])
            ++count;
    }
    // Two passes over the same rules: measure, then fill without reallocating.
    auto walk = [&](auto&& emit) {
        char16_t held = 0;
        for (std::ptrdiff_t i = 0; i < count; ++i) {
            char16_t unit = units[i];
            if (held) {
                char16_t high = held;
                held = 0;
                if (isLowSurrogate(unit)) {
                    // The pair 0xD83D, 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    emit(0x10000 + (static_cast<char32_t>(high - 0xD800) << 10) + (unit - 0xDC00));
                    continue;
                }
            }
            // A high surrogate waits for the next unit. This is also reached when the one before
            // it found no partner, so of two in a row the second can still pair.
            if (isHighSurrogate(unit))
                held = unit;
            else
                emit(static_cast<char32_t>(unit));
        }
    };
    std::size_t size = 0;
    walk([&](char32_t c) { size += static_cast<std::size_t>(utf8EncodeChar(c)); });
    std::string out(size, '\0');
    std::size_t at = 0;
    // This pass writes straight into the string, so it must emit exactly the characters that the
    // first pass measured.
    walk([&](char32_t c) { at += static_cast<std::size_t>(utf8EncodeChar(c, out.data() + at)); });
    return out;
}

std::string cfStringToUtf8(std::u16string_view text)
{
    // A view need not end in a zero unit, so its size is passed on and the search for a terminator
    // is not used.
    if (text.empty())
        return {};
    return utf16ToUtf8(text.data(), static_cast<std::ptrdiff_t>(text.size()));
}

// Converts all of the input or nothing: one invalid or cut-off sequence gives nullopt and drops
// the text converted so far.
std::optional<std::string> convertCharsetToUtf8(const void* bytes, std::size_t length, const char* charset)
{
    if (!bytes || !charset || !isPlainCharsetName(charset))
        return std::nullopt;
    iconv_t cd = iconv_open("UTF-8", charset);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;

    // Only a first guess, doubled on demand. The added 16 keeps it above zero for empty input,
    // where doubling would otherwise get nowhere.
    std::string out(length * 2 + 16, '\0');
    char* in = const_cast<char*>(static_cast<const char*>(bytes));
    std::size_t inLeft = length;
    std::size_t used = 0;
    bool ok = true;
    // A last call with no input flushes any pending shift state.
    bool flushing = false;
    while (true) {
        // Worked out anew on each turn, because growing the string may move its buffer.
        char* outPtr = out.data() + used;
        std::size_t outLeft = out.size() - used;
        std::size_t result = flushing ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft)
                                      : iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        // iconv moves its pointers even when it stops with an error, so the progress is saved
        // before the result is looked at. After E2BIG the next call then goes on with the
        // remaining input.
        used = static_cast<std::size_t>(outPtr - out.data());
        if (result != static_cast<std::size_t>(-1)) {
            if (flushing)
                break;
            flushing = true;
            continue;
        }
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ: bytes that are not text in this charset; EINVAL: cut off at the end.
        ok = false;
        break;
    }
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    // Every character, NULs too: the text reaches script whole, as a browser decodes it.
    out.resize(used);
    return out;
}

// Cuts the text at `index` without splitting a character: when the index falls inside a surrogate
// pair or on a mark, the whole character goes. For "e", U+0301, "x", index 2 keeps the accented
// letter, while index 1 gives an empty string.
std::u16string truncateToCharacterIndex(std::u16string_view text, std::size_t index)
{
    if (index >= text.size())
        return std::u16string(text);
    auto codePointStart = [&](std::size_t at) {
        // On the second half of a pair, the character starts one unit earlier.
        if (at > 0 && isLowSurrogate(text[at]) && isHighSurrogate(text[at - 1]))
            return at - 1;
        return at;
    };
    auto codePointAt = [&](std::size_t at) -> char32_t {
        if (isHighSurrogate(text[at]) && at + 1 < text.size() && isLowSurrogate(text[at + 1]))
            return 0x10000 + (static_cast<char32_t>(text[at] - 0xD800) << 10) + (text[at + 1] - 0xDC00);
        return text[at];
    };
    std::size_t start = codePointStart(index);
    // Step back over marks to the base character they sit on.
    while (start > 0 && isCombiningMark(codePointAt(start)))
        start = codePointStart(start - 1);
    return std::u16string(text.substr(0, start));
}

// Compact JSON without added white space. The string is copied out because the buffer is gone once
// this returns.
std::string jsonToString(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::FILE* openFile(const char* path, const char* mode)
{
    if (!path || !mode)
        return nullptr;
    return std::fopen(path, mode);
}

// Returns the buffer still empty when the file can't be opened, measured or given memory.
ByteBuffer readWholeFile(const std::string& path)
{
    ByteBuffer result;
    std::FILE* file = openFile(path, "rb");
    if (!file)
        return result;
    struct stat info;
    if (::fstat(fileno(file), &info) != 0 || info.st_size < 0) {
        std::fclose(file);
        return result;
    }
    auto size = static_cast<std::size_t>(info.st_size);
    // The extra byte is for the closing NUL and also keeps the request above zero for an empty
    // file. The block is not freed here, as adopt receives it below.
    auto* block = static_cast<std::uint8_t*>(std::malloc(size + 1));
    if (!block) {
        std::fclose(file);
        return result;
    }
    // The size is what was really read, which is less than measured if the file shrank in between.
    std::size_t got = size ? std::fread(block, 1, size, file) : 0;
    // Callers that treat the content as text may rely on the NUL after it.
    block[got] = 0;
    std::fclose(file);
    result.adopt(block, got);
    return result;
}

std::string getBundleResourcePath()
{
    return platform::Bundle::main().resourcePath();
}

ByteBuffer readBundleFile(const std::string& relativePath)
{
    return readWholeFile(getBundleResourcePath() + "/" + relativePath);
}

bool bundleFileExists(const std::string& relativePath)
{
    return isRegularFile(getBundleResourcePath() + "/" + relativePath);
}

bool bundleDirectoryExists(const std::string& relativePath)
{
    return isDirectoryPath(getBundleResourcePath() + "/" + relativePath);
}

// False for a missing path, a directory or a device; a link to a regular file counts as one.
bool isRegularFile(const std::string& path)
{
    struct stat info;
    return statPath(path, info) && S_ISREG(info.st_mode);
}

bool isDirectoryPath(const std::string& path)
{
    struct stat info;
    return statPath(path, info) && S_ISDIR(info.st_mode);
}

bool isAbsolutePath(std::string_view path)
{
    return !path.empty() && path.front() == '/';
}

// A null path counts as not absolute, so callers can pass an optional path unchecked.
bool isAbsolutePathCStr(const char* path)
{
    return path && isAbsolutePath(std::string_view(path));
}

// Replaces the file's content in one step or reports false. Null bytes are accepted with a length
// of 0, which leaves an empty file; the parent directory must already exist.
bool writeWholeFile(const std::string& path, const void* bytes, std::size_t length)
{
    if (path.empty() || (!bytes && length != 0))
        return false;
    // A link is written through: the file it names is the one replaced.
    std::string target = path;
    struct stat link;
    // lstat looks at the link itself, where stat would already follow it. A link whose target is
    // missing makes realpath fail, and nothing is written.
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char* real = ::realpath(path.c_str(), nullptr);
        if (!real)
            return false;
        target = real;
        std::free(real);
    }
    // The new content goes beside the file and replaces it in one rename: a write the disk
    // refuses half-way leaves the old content, not a part of the new.
    static std::atomic<std::uint64_t> counter {0};
    // Process id and counter keep names apart between processes and threads, and the same
    // directory keeps the rename within one file system.
    std::string temp = target + ".write-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    struct stat old;
    // The rename puts a new file in the old one's place, so the old permissions are carried over
    // first. fchmod sets them without the umask that open applies.
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);
    bool ok = writeFully(fd, bytes, length);
    // close stands first so that it runs even after a failed write, and its own error counts as
    // well.
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

bool appendToFile(const std::string& path, const void* bytes, std::size_t length)
{
    if (path.empty() || (!bytes && length != 0) || !isAbsolutePath(path))
        return false;
    bool made = false;
    // Opened first without O_CREAT, so that `made` can tell a file created by this call, to be
    // removed on failure, from one that was there before and is only cut back.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        made = fd >= 0;
    }
    if (fd < 0)
        return false;
    off_t start = -1;
    bool ok = writeFully(fd, bytes, length, &start);
    if (!ok) {
        // A failed append leaves the file as it was: a retry must not find part of it there.
        if (made)
            ::unlink(path.c_str());
        else if (start >= 0 && ::ftruncate(fd, start) != 0)
            ok = false;
    }
    ok = ::close(fd) == 0 && ok;
    return ok;
}

bool removeFile(const std::string& path)
{
    // remove also deletes a directory when it is empty.
    return !path.empty() && std::remove(path.c_str()) == 0;
}

bool renameFile(const std::string& from, const std::string& to)
{
    // An existing file at `to` is replaced; moving between file systems fails.
    return !from.empty() && !to.empty() && std::rename(from.c_str(), to.c_str()) == 0;
}

// Makes each missing directory of the path, like mkdir -p, and is true when the directory exists
// at the end. For "/a/b/c" with only "/a" present, the backward search stops at "/a", then "/a/b"
// and "/a/b/c" are made in that order. Directories made before a failure stay.
bool makeDirectories(const std::string& path)
{
    if (isDirectoryPath(path))
        return true;
    std::string target = path;
    if (!target.empty() && target.back() == '/')
        target.pop_back();
    if (target.empty())
        return false;

    // Find the deepest existing ancestor; "/" itself is taken to exist.
    std::size_t existing = target.size();
    while (true) {
        std::size_t slash = target.rfind('/', existing - 1);
        // A relative path gets here when none of its leading parts exists, and is refused.
        if (slash == std::string::npos)
            return false;
        if (slash == 0) {
            existing = 0;
            break;
        }
        if (isDirectoryPath(target.substr(0, slash))) {
            existing = slash;
            break;
        }
        existing = slash;
    }

    std::size_t at = existing;
    while (at < target.size()) {
        std::size_t next = target.find('/', at + 1);
        if (next == std::string::npos)
            next = target.size();
        // Doubled slashes leave an empty component, which is skipped.
        if (next > at + 1) {
            std::string component = target.substr(0, next);
            // Another thread may make the same directory at the same moment.
            if (::mkdir(component.c_str(), 0777) != 0 && !(errno == EEXIST && isDirectoryPath(component)))
                return false;
        }
        at = next;
    }
    return isDirectoryPath(target);
}

bool makeParentDirectories(const std::string& path)
{
    if (path.empty())
        return false;
    std::string_view view = path;
    if (view.size() > 1 && view.back() == '/')
        view.remove_suffix(1);
    std::size_t slash = view.rfind('/');
    // With no slash, or only the one at the start, the parent is the current directory or the
    // root, and there is nothing to make.
    if (slash == std::string_view::npos || slash == 0)
        return true;
    return makeDirectories(std::string(view.substr(0, slash)));
}

// In whole seconds since the epoch; 0 also stands for a file that can't be examined.
std::int64_t getFileModificationTime(const std::string& path)
{
    struct stat info;
    if (!statPath(path, info))
        return 0;
    return static_cast<std::int64_t>(info.st_mtime);
}

std::string getDocumentsDirectory()
{
    return platform::Container::documentsDirectory();
}

// Packs a version into one number: "17.4.1" becomes (17 << 24) + (4 << 16) + 1 = 285474817.
// Missing parts count as 0, so "17" and "17.0.0" are equal. Codes compare in version order as long
// as the second part stays below 256 and the third below 65536.
std::uint32_t systemVersionCodeOf(std::string_view version)
{
    std::uint32_t parts[3] = {0, 0, 0};
    std::size_t at = 0;
    for (int part = 0; part < 3; ++part) {
        if (part > 0) {
            // Exactly one separator after the previous number, whatever it is.
            if (at >= version.size())
                break;
            ++at;
        }
        std::uint32_t value = 0;
        while (at < version.size() && version[at] >= '0' && version[at] <= '9') {
            value = value * 10 + static_cast<std::uint32_t>(version[at] - '0');
            ++at;
        }
        parts[part] = value;
    }
    return (parts[0] << 24) + (parts[1] << 16) + parts[2];
}

std::uint32_t systemVersionCode()
{
    // Relaxed order is enough: threads that find 0 together each compute the same code, and no
    // other data depends on this value.
    std::uint32_t code = s_systemVersionCode.load(std::memory_order_relaxed);
    if (code == 0) {
        code = systemVersionCodeOf(platform::Device::systemVersion());
        s_systemVersionCode.store(code, std::memory_order_relaxed);
    }
    return code;
}

const char* getCpuArchName()
{
    return "arm64";
}

void setThreadName(const char* name)
{
    if (!name)
        return;
    // Linux allows a thread name 15 characters and a NUL and refuses longer ones, so the name is
    // cut instead of being lost. strncpy adds no NUL when it fills its limit, hence the next step.
    char cut[16];
    std::strncpy(cut, name, sizeof cut - 1);
    cut[sizeof cut - 1] = 0;
    pthread_setname_np(pthread_self(), cut);
}

bool isDevelopmentBuild()
{
    // The device layer reads the bundle's provisioning profile (or its test setting).
    return platform::Device::isDevelopmentBuild();
}

const char* getDeviceBrand()
{
    return "Apple";
}

std::string getDeviceModel()
{
    return platform::Device::machineModel();
}

std::string getOsNameAndVersion()
{
    return platform::Device::systemName() + " " + platform::Device::systemVersion();
}

const char* getPlatformName()
{
    return "ios";
}

int getCutoutWidth()
{
    return 0;
}

float getPortraitWidth()
{
    return ScreenAdapter::portraitWidth();
}

float getPortraitHeight()
{
    return ScreenAdapter::portraitHeight();
}

bool isNotchUsed()
{
    return ScreenAdapter::notchUsed();
}

float getCutoutHeight()
{
    return ScreenAdapter::notchInset();
}

// Sets "idfv" in the object, replacing an earlier value. The allocator must be the one of the
// document that owns the object.
void addVendorIdToJson(rapidjson::Value& object, rapidjson::Document::AllocatorType& allocator)
{
    if (!object.IsObject())
        return;
    std::string id = platform::Device::identifierForVendor();
    // Passing the allocator makes rapidjson copy the text; otherwise the value would point into
    // the local string.
    rapidjson::Value value(id.c_str(), static_cast<rapidjson::SizeType>(id.size()), allocator);
    auto existing = object.FindMember("idfv");
    // AddMember does not look for duplicates, so a second call would leave two "idfv" members
    // without this check.
    if (existing != object.MemberEnd())
        existing->value = value;
    else
        object.AddMember("idfv", value, allocator);
}

std::string photosAlbumDirectory()
{
    return platform::Container::rootDirectory() + "/Photos";
}

// Recognises PNG and JPEG by their first bytes and saves the image under the next free number.
// Other data, and any failure, ends the call without a report.
void saveImageToPhotosAlbum(const void* bytes, std::size_t length)
{
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    static constexpr std::uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    if (!in)
        return;
    const char* extension = nullptr;
    // The length must exceed the signature, so data made of nothing but a signature is not saved.
    if (length > sizeof kPng && std::memcmp(in, kPng, sizeof kPng) == 0)
        extension = "png";
    else if (length > sizeof kJpeg && std::memcmp(in, kJpeg, sizeof kJpeg) == 0)
        extension = "jpg";
    if (!extension)
        return;

    std::string directory = photosAlbumDirectory();
    if (!makeDirectories(directory))
        return;
    // Photos are never replaced: take the number after the highest one there.
    unsigned long next = 1;
    // If the directory can't be listed, counting begins at 1 and the loop below steps past names
    // already taken.
    if (DIR* dir = ::opendir(directory.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            unsigned long number = 0;
            // Both extensions share one numbering: with IMG_0007.png present, the next photo is
            // number 8 even if it is a JPEG.
            if (std::sscanf(entry->d_name, "IMG_%lu.", &number) == 1 && number >= next)
                next = number + 1;
        }
        ::closedir(dir);
    }
    // Each name already taken moves on by one number, and after 16 such collisions the photo is
    // given up.
    for (int attempt = 0; attempt < 16; ++attempt, ++next) {
        char name[64];
        std::snprintf(name, sizeof name, "/IMG_%04lu.%s", next, extension);
        // "x": another save that picked the same number keeps its file.
        std::string photo = directory + name;
        std::FILE* file = openFile(photo, "wbx");
        if (!file) {
            if (errno == EEXIST)
                continue;
            return;
        }
        // A photo the disk took only part of is no photo.
        if (!writeAndClose(file, in, length))
            std::remove(photo.c_str());
        return;
    }
}

// Null when the application has no window, so callers must check.
std::shared_ptr<platform::Window> getFirstWindow()
{
    auto windows = platform::Application::shared().windows();
    return windows.empty() ? nullptr : windows.front();
}

int getInterfaceOrientationCode()
{
    // Indexes into the orientation names the script sees: 3 and 1 are the two
    // landscape sides, 0 every portrait.
    switch (platform::Application::shared().statusBarOrientation()) {
    case platform::Application::Orientation::LandscapeLeft:
        return 3;
    case platform::Application::Orientation::LandscapeRight:
        return 1;
    // Any value other than the two landscape sides ends up here, not only the portrait ones.
    default:
        return 0;
    }
}

void setViewFrameY(platform::View* view, double y)
{
    if (!view)
        return;
    // The frame is read, changed and set as a whole, so x and the size stay as they were.
    platform::Rect frame = view->frame();
    frame.origin.y = y;
    view->setFrame(frame);
}

void setViewFrameHeight(platform::View* view, double height)
{
    if (!view)
        return;
    // Only the height changes; the origin and the width are written back unaltered.
    platform::Rect frame = view->frame();
    frame.size.height = height;
    view->setFrame(frame);
}

} // namespace ostrel
