#include "platform/foundation/Keychain.h"

#include "platform/app/Container.h"

#include <plist/plist.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// The whole file as a dictionary of services, each a dictionary of accounts to texts; an
// empty dictionary when the file is missing or unreadable.
plist_t load(const std::string& file)
{
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    plist_t root = nullptr;
    if (!ec && size > 0 && size <= kMaxFileSize) {
        std::ifstream in(file, std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &root);
    }
    if (root && plist_get_node_type(root) != PLIST_DICT) {
        plist_free(root);
        root = nullptr;
    }
    return root ? root : plist_new_dict();
}

bool save(const std::string& file, plist_t root)
{
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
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

} // namespace

std::string Keychain::path()
{
    return (std::filesystem::path(Container::libraryDirectory()) / "Keychain" / "items.plist").string();
}

std::optional<std::string> Keychain::item(const std::string& service, const std::string& account)
{
    std::lock_guard lock(keychainMutex());
    plist_t root = load(path());
    std::optional<std::string> text;
    plist_t accounts = plist_dict_get_item(root, service.c_str());
    plist_t value = accounts && plist_get_node_type(accounts) == PLIST_DICT
        ? plist_dict_get_item(accounts, account.c_str())
        : nullptr;
    if (value && plist_get_node_type(value) == PLIST_STRING) {
        char* chars = nullptr;
        plist_get_string_val(value, &chars);
        if (chars) {
            text = std::string(chars);
            std::free(chars);
        }
    }
    plist_free(root);
    return text;
}

bool Keychain::setItem(const std::string& service, const std::string& account, const std::string& text)
{
    std::lock_guard lock(keychainMutex());
    plist_t root = load(path());
    plist_t accounts = plist_dict_get_item(root, service.c_str());
    if (!accounts || plist_get_node_type(accounts) != PLIST_DICT) {
        accounts = plist_new_dict();
        plist_dict_set_item(root, service.c_str(), accounts);
    }
    plist_dict_set_item(accounts, account.c_str(), plist_new_string(text.c_str()));
    bool saved = save(path(), root);
    plist_free(root);
    return saved;
}

bool Keychain::removeItem(const std::string& service, const std::string& account)
{
    std::lock_guard lock(keychainMutex());
    plist_t root = load(path());
    plist_t accounts = plist_dict_get_item(root, service.c_str());
    bool saved = true;
    if (accounts && plist_get_node_type(accounts) == PLIST_DICT && plist_dict_get_item(accounts, account.c_str())) {
        plist_dict_remove_item(accounts, account.c_str());
        saved = save(path(), root);
    }
    plist_free(root);
    return saved;
}

} // namespace ostrel::platform
