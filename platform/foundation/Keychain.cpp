#include "platform/foundation/Keychain.h"

#include "platform/app/Container.h"
#include "platform/foundation/DamagedFile.h"

#include <plist/plist.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::platform {

namespace {

// The items of one process are few and short; a larger file is not ours.
constexpr std::uintmax_t kMaxFileSize = 1 << 20;

std::mutex& keychainMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The files told to the problem sink (or waiting for one), and the lines still waiting.
std::mutex g_problemLock;
std::function<void(const std::string&)> g_problemSink;
std::set<std::string> g_toldFiles;
std::vector<std::string> g_waitingLines;

// Once per file and reason: `what` tells a NUL apart from a file that cannot be read at all.
void tellProblem(const std::string& what, const std::string& line)
{
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard lock(g_problemLock);
        if (!g_toldFiles.insert(what).second)
            return;
        if (!g_problemSink) {
            g_waitingLines.push_back(line);
            return;
        }
        sink = g_problemSink;
    }
    sink(line);
}

// Once set aside, a file damaged again later is told again.
void forgetProblems()
{
    std::lock_guard lock(g_problemLock);
    g_toldFiles.clear();
}

// A text with a NUL byte inside, which only a damaged or foreign file holds: the library aborts
// the process when such a text is asked for as a C string. It is cut at the NUL in its place,
// so it reads, and writes back, as a plain text. True when there was one.
bool cutTextsAtNul(plist_t node)
{
    bool found = false;
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        if (text && std::memchr(text, 0, static_cast<std::size_t>(length))) {
            // A copy: the node's own bytes go when its value is replaced.
            std::string cut(text);
            plist_set_string_val(node, cut.c_str());
            found = true;
        }
        break;
    }
    case PLIST_DICT: {
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        if (!iter)
            break;
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            if (!key)
                break;
            found = cutTextsAtNul(value) || found;
            std::free(key);
        }
        std::free(iter);
        break;
    }
    case PLIST_ARRAY:
        for (uint32_t i = 0, count = plist_array_get_size(node); i < count; ++i)
            found = cutTextsAtNul(plist_array_get_item(node, i)) || found;
        break;
    default:
        break;
    }
    return found;
}

// The file's items. A file that is there but cannot be read as them gives no items and is
// marked unreadable, with `seen` describing it, so that only that file is ever set aside.
struct Items {
    plist_t root = nullptr;
    bool unreadable = false;
    struct stat seen { };

    Items() = default;
    Items(const Items&) = delete;
    Items& operator=(const Items&) = delete;
    ~Items() { plist_free(root); }
};

// Why the file cannot be read as the items' dictionary; empty when it can, or is not there.
std::string readItems(const std::string& file, Items& items)
{
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        std::string why = std::strerror(errno);
        ::lstat(file.c_str(), &items.seen);
        return why;
    }
    std::string why;
    std::string bytes;
    if (::fstat(fd, &items.seen) != 0) {
        why = std::strerror(errno);
    } else if (S_ISDIR(items.seen.st_mode)) {
        why = "a directory stands in its place";
    } else if (static_cast<std::uintmax_t>(items.seen.st_size) > kMaxFileSize) {
        why = "it is too large";
    } else {
        char buffer[65536];
        for (;;) {
            ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                why = std::strerror(errno);
            if (got <= 0 || bytes.size() > kMaxFileSize)
                break;
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    if (!why.empty())
        return why;
    if (bytes.empty())
        return "it is empty";
    if (bytes.size() > kMaxFileSize)
        return "it is too large";
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root)
        return "it cannot be read as a property list";
    if (plist_get_node_type(root) != PLIST_DICT) {
        plist_free(root);
        return "it holds no dictionary";
    }
    items.root = root;
    return {};
}

void load(const std::string& file, Items& items)
{
    std::string why = readItems(file, items);
    if (items.root) {
        if (cutTextsAtNul(items.root)) {
            tellProblem(file + " NUL",
                        "Keychain: " + file
                            + " holds a text with a NUL byte, which its format cannot carry: the text is read "
                              "up to it, and the other items as they are");
        }
        return;
    }
    items.root = plist_new_dict();
    if (why.empty())
        return;
    // Kept: the next write sets it aside before it writes the items anew.
    items.unreadable = true;
    tellProblem(file, "Keychain: " + file + " cannot be read (" + why + "): it holds no items, and the file is kept");
}

bool save(const std::string& file, Items& items)
{
    if (items.unreadable) {
        if (setDamagedFileAside(file, items.seen).outcome == SetAside::Failed)
            return false;
        items.unreadable = false;
        forgetProblems();
    }
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(items.root, &bytes, &length);
    if (!bytes)
        return false;
    std::error_code ec;
    std::filesystem::path directory = std::filesystem::path(file).parent_path();
    std::filesystem::create_directories(directory, ec);
    chmod(directory.c_str(), 0700);
    std::string temporary = file + ".tmp";
    unlink(temporary.c_str());
    // Made with the final mode, so the secrets are never readable by others, not even briefly.
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool written = false;
    if (fd >= 0) {
        fchmod(fd, 0600);
        std::size_t done = 0;
        while (done < length) {
            ssize_t n = write(fd, bytes + done, length - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        written = done == length && fsync(fd) == 0;
        written = close(fd) == 0 && written;
    }
    plist_to_bin_free(bytes);
    if (written && std::rename(temporary.c_str(), file.c_str()) == 0)
        return true;
    unlink(temporary.c_str());
    return false;
}

plist_t accountsOf(plist_t root, const std::string& service)
{
    plist_t accounts = plist_dict_get_item(root, service.c_str());
    return accounts && plist_get_node_type(accounts) == PLIST_DICT ? accounts : nullptr;
}

} // namespace

std::string Keychain::path()
{
    return (std::filesystem::path(Container::libraryDirectory()) / "Keychain" / "items.plist").string();
}

std::optional<std::string> Keychain::item(const std::string& service, const std::string& account)
{
    std::lock_guard lock(keychainMutex());
    Items items;
    load(path(), items);
    plist_t accounts = accountsOf(items.root, service);
    plist_t value = accounts ? plist_dict_get_item(accounts, account.c_str()) : nullptr;
    if (!value || plist_get_node_type(value) != PLIST_STRING)
        return std::nullopt;
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(value, &length);
    if (!text)
        return std::nullopt;
    return std::string(text, strnlen(text, static_cast<std::size_t>(length)));
}

bool Keychain::setItem(const std::string& service, const std::string& account, const std::string& text)
{
    if (text.find('\0') != std::string::npos)
        return false;
    std::lock_guard lock(keychainMutex());
    Items items;
    load(path(), items);
    plist_t accounts = accountsOf(items.root, service);
    if (!accounts) {
        accounts = plist_new_dict();
        plist_dict_set_item(items.root, service.c_str(), accounts);
    }
    plist_dict_set_item(accounts, account.c_str(), plist_new_string(text.c_str()));
    return save(path(), items);
}

bool Keychain::removeItem(const std::string& service, const std::string& account)
{
    std::lock_guard lock(keychainMutex());
    Items items;
    load(path(), items);
    plist_t accounts = accountsOf(items.root, service);
    if (!accounts || !plist_dict_get_item(accounts, account.c_str()))
        return true;
    plist_dict_remove_item(accounts, account.c_str());
    return save(path(), items);
}

void Keychain::setProblemSink(std::function<void(const std::string& line)> sink)
{
    std::vector<std::string> waiting;
    {
        std::lock_guard lock(g_problemLock);
        g_problemSink = sink;
        if (sink)
            waiting.swap(g_waitingLines);
    }
    for (const std::string& line : waiting)
        sink(line);
}

} // namespace ostrel::platform
