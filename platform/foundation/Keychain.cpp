#include "platform/foundation/Keychain.h"

#include "platform/app/Container.h"
#include "platform/foundation/DamagedFile.h"
#include "platform/foundation/PlistItems.h"

#include <plist/plist.h>

#include <cstring>
#include <filesystem>
#include <mutex>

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

// Each file once per reason: `file + " NUL"` tells a NUL apart from a file that cannot be read.
DamagedFileProblems g_problems;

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
    case PLIST_DICT:
        forEachItem(node, [&found](const char*, plist_t value) { found = cutTextsAtNul(value) || found; });
        break;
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
    std::string why;
    std::optional<std::string> bytes = readWholeFile(file, items.seen, why, kMaxFileSize);
    if (!bytes)
        return why;
    if (bytes->empty())
        return "it is empty";
    plist_t root = nullptr;
    plist_from_memory(bytes->data(), static_cast<uint32_t>(bytes->size()), &root);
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
            g_problems.tell(file + " NUL",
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
    g_problems.tell(file,
                    "Keychain: " + file + " cannot be read (" + why + "): it holds no items, and the file is kept");
}

bool save(const std::string& file, Items& items)
{
    if (items.unreadable) {
        if (setDamagedFileAside(file, items.seen).outcome == SetAside::Failed)
            return false;
        items.unreadable = false;
        g_problems.forget(file);
        g_problems.forget(file + " NUL");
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
    return stringOf(accounts ? plist_dict_get_item(accounts, account.c_str()) : nullptr);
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
    g_problems.setSink(std::move(sink));
}

} // namespace ostrel::platform
