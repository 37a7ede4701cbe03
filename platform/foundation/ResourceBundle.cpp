/*
 * Finds resource directories and reads files and texts from them. A search by identifier parses
 * the Info.plist of each entry under Frameworks until one matches; a found bundle holds only its
 * path, and later lookups go back to the disk. Missing or unreadable files count as absent, so a
 * lookup ends in an empty result or a fallback.
 */
#include "platform/foundation/ResourceBundle.h"

#include "platform/app/Bundle.h"

#include <plist/plist.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace ostrel::platform {

namespace {

// Null when the file cannot be opened or parsed. The caller owns the returned root and frees it.
plist_t readPlist(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return nullptr;
    std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    plist_t root = nullptr;
    plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &root);
    return root;
}

std::optional<std::string> stringFor(plist_t dictionary, const std::string& key)
{
    if (!dictionary || plist_get_node_type(dictionary) != PLIST_DICT)
        return std::nullopt;
    plist_t item = plist_dict_get_item(dictionary, key.c_str());
    if (!item || plist_get_node_type(item) != PLIST_STRING)
        return std::nullopt;
    // The library hands out an allocated copy, which is freed here once the string has its own.
    char* text = nullptr;
    plist_get_string_val(item, &text);
    if (!text)
        return std::nullopt;
    std::string value(text);
    std::free(text);
    return value;
}

// True for a single path component. A slash or ".." could lead out of the bundle, and a NUL would
// cut the path short when it reaches the system.
bool isPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

} // namespace

std::optional<ResourceBundle> ResourceBundle::bundleWithIdentifier(const std::string& identifier)
{
    std::string main = Bundle::main().resourcePath();
    if (main.empty())
        return std::nullopt;
    std::error_code error;
    std::filesystem::directory_iterator it(std::filesystem::path(main) / "Frameworks", error);
    // With the error code nothing throws: a missing Frameworks directory skips the loop, and a
    // failed step ends it. The order is unspecified, so of two frameworks with the same identifier
    // either may be found.
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        plist_t info = readPlist(it->path() / "Info.plist");
        std::optional<std::string> found = stringFor(info, "CFBundleIdentifier");
        plist_free(info);
        if (found && *found == identifier)
            return ResourceBundle(it->path().string());
    }
    return std::nullopt;
}

std::optional<ResourceBundle> ResourceBundle::bundleWithPath(const std::string& path)
{
    std::error_code error;
    if (path.empty() || !std::filesystem::is_directory(path, error))
        return std::nullopt;
    return ResourceBundle(path);
}

std::string ResourceBundle::pathForResource(const std::string& name, const std::string& type) const
{
    // Joined before the check, so a slash in either part is refused, and so is ".." with an empty
    // type.
    std::string file = type.empty() ? name : name + "." + type;
    if (!isPlainName(file))
        return {};
    std::filesystem::path path = std::filesystem::path(m_path) / file;
    std::error_code error;
    return std::filesystem::exists(path, error) ? path.string() : std::string();
}

std::string ResourceBundle::localizedString(const std::string& key, const std::string& value,
                                            const std::string& table) const
{
    std::optional<std::string> text;
    if (isPlainName(table + ".strings")) {
        plist_t strings = readPlist(std::filesystem::path(m_path) / (table + ".strings"));
        text = stringFor(strings, key);
        plist_free(strings);
    }
    // A text found in the table is returned even when it is empty; only an empty `value` gives way
    // to the key.
    if (text)
        return *text;
    return value.empty() ? key : value;
}

} // namespace ostrel::platform
