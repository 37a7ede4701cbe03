#include "platform/foundation/Keychain.h"

#include "platform/app/Container.h"

#include <plist/plist.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ostrel::platform {

namespace {

// Between threads of this process the file is read and replaced under one lock.
std::mutex& fileMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Items are few and short; a file past this is not ours and reads as empty.
constexpr std::uintmax_t kMaxFileSize = 4 << 20;

// One dictionary of services, each a dictionary of accounts to texts.
plist_t readItems(const std::string& path)
{
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    plist_t root = nullptr;
    if (!ec && size > 0 && size <= kMaxFileSize) {
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    }
    if (root && plist_get_node_type(root) != PLIST_DICT) {
        plist_free(root);
        root = nullptr;
    }
    return root ? root : plist_new_dict();
}

bool writeItems(const std::string& path, plist_t items)
{
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(items, &xml, &length);
    if (!xml)
        return false;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::string temporary = path + ".tmp";
    bool written = false;
    // Created 0600 from the start: the secrets are never readable by others, not even briefly.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        const char* cursor = xml;
        std::size_t left = length;
        written = true;
        while (left > 0) {
            ssize_t n = ::write(fd, cursor, left);
            if (n <= 0) {
                written = false;
                break;
            }
            cursor += n;
            left -= static_cast<std::size_t>(n);
        }
        written = ::fsync(fd) == 0 && written;
        written = ::close(fd) == 0 && written;
    }
    free(xml);
    if (written && std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    std::remove(temporary.c_str());
    return false;
}

} // namespace

std::string Keychain::path()
{
    return (std::filesystem::path(Container::libraryDirectory()) / "Keychain" / "items.plist").string();
}

std::optional<std::string> Keychain::get(const std::string& service, const std::string& account)
{
    std::lock_guard lock(fileMutex());
    plist_t items = readItems(path());
    std::optional<std::string> value;
    plist_t accounts = plist_dict_get_item(items, service.c_str());
    if (accounts && plist_get_node_type(accounts) == PLIST_DICT) {
        plist_t item = plist_dict_get_item(accounts, account.c_str());
        if (item && plist_get_node_type(item) == PLIST_STRING) {
            char* text = nullptr;
            plist_get_string_val(item, &text);
            if (text)
                value = text;
            free(text);
        }
    }
    plist_free(items);
    return value;
}

bool Keychain::set(const std::string& service, const std::string& account, const std::string& value)
{
    std::lock_guard lock(fileMutex());
    plist_t items = readItems(path());
    plist_t accounts = plist_dict_get_item(items, service.c_str());
    if (!accounts || plist_get_node_type(accounts) != PLIST_DICT) {
        accounts = plist_new_dict();
        plist_dict_set_item(items, service.c_str(), accounts);
    }
    plist_dict_set_item(accounts, account.c_str(), plist_new_string(value.c_str()));
    bool ok = writeItems(path(), items);
    plist_free(items);
    return ok;
}

bool Keychain::remove(const std::string& service, const std::string& account)
{
    std::lock_guard lock(fileMutex());
    plist_t items = readItems(path());
    plist_t accounts = plist_dict_get_item(items, service.c_str());
    bool ok = true;
    if (accounts && plist_get_node_type(accounts) == PLIST_DICT && plist_dict_get_item(accounts, account.c_str())) {
        plist_dict_remove_item(accounts, account.c_str());
        ok = writeItems(path(), items);
    }
    plist_free(items);
    return ok;
}

} // namespace ostrel::platform
