/*
 * Finds the program's resource folder, reads its Info.plist and answers lookups of values and file
 * paths. The loading is lazy: the first call that needs the folder or a value runs loadLocked
 * under the mutex, and later calls use the stored result until a reset. A path lookup tries the
 * overrides first and only then the folder. When no folder is found, paths and values simply come
 * back empty.
 */
#include "platform/app/Bundle.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <plist/plist.h>
#include <system_error>

namespace ostrel::platform {

namespace {

namespace fs = std::filesystem;

bool isDirectory(const fs::path& path)
{
    // With the error code a missing or unreadable path counts as "no directory" instead of
    // throwing.
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// The first existing directory wins: the OSTREL_BUNDLE variable, then the places beside the
// executable, then the source tree. A variable that names no directory is passed over, not treated
// as an error.
std::string findBundle()
{
    if (const char* env = std::getenv("OSTREL_BUNDLE"); env && *env) {
        if (isDirectory(env))
            return fs::path(env).lexically_normal().string();
    }
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // For /opt/game/bin/player this tries /opt/game/bundle, then /opt/game/bin/bundle,
        // whatever the working directory is.
        fs::path dir = exe.parent_path();
        for (const fs::path& candidate : {dir / ".." / "bundle", dir / "bundle"}) {
            if (isDirectory(candidate))
                return candidate.lexically_normal().string();
        }
    }
    if (const char* source = std::getenv("OSTREL_SOURCE_DIR"); source && *source) {
        fs::path candidate = fs::path(source) / "resources" / "bundle";
        if (isDirectory(candidate))
            return candidate.lexically_normal().string();
    }
    return {};
}

// Info.plist is small; anything large is not ours and is not read.
constexpr std::uintmax_t maxInfoPlistSize = 1 << 20;

// Top-level entries of the property list, split by type; those that are neither a string nor an
// array are left out.
struct InfoValues {
    std::map<std::string, std::string> texts;
    std::map<std::string, std::vector<std::string>> arrays;
};

std::string stringOf(plist_t item)
{
    char* text = nullptr;
    // libplist allocates the text, so it is freed below once copied. It stays null when the node
    // is no string, which gives an empty value.
    plist_get_string_val(item, &text);
    std::string value = text ? text : "";
    free(text);
    return value;
}

InfoValues readInfoPlist(const fs::path& file)
{
    InfoValues values;
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    // A file of exactly 1048576 bytes is still read, one byte more is not. Each failure here
    // returns empty values, the same as a missing file.
    if (ec || size == 0 || size > maxInfoPlistSize)
        return values;
    std::ifstream in(file, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    plist_t root = nullptr;
    // Leaves root null when the data cannot be parsed.
    plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &root);
    if (!root)
        return values;
    if (plist_get_node_type(root) == PLIST_DICT) {
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(root, &it);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            // The key is a copy to free on each round, while the item still belongs to root. A
            // null key marks the end.
            plist_dict_next_item(root, it, &key, &item);
            if (!key)
                break;
            if (item && plist_get_node_type(item) == PLIST_STRING) {
                values.texts[key] = stringOf(item);
            } else if (item && plist_get_node_type(item) == PLIST_ARRAY) {
                // Makes the entry even when no string follows. Other elements are skipped: "a", 3,
                // "b" is kept as "a", "b".
                std::vector<std::string>& strings = values.arrays[key];
                for (uint32_t i = 0; i < plist_array_get_size(item); ++i) {
                    plist_t entry = plist_array_get_item(item, i);
                    if (entry && plist_get_node_type(entry) == PLIST_STRING)
                        strings.push_back(stringOf(entry));
                }
            }
            free(key);
        }
        // The iterator is an allocation of its own, which freeing root does not cover.
        free(it);
    }
    plist_free(root);
    return values;
}

} // namespace

Bundle& Bundle::main()
{
    static Bundle bundle;
    return bundle;
}

// The caller must hold m_mutex.
void Bundle::loadLocked()
{
    if (m_loaded)
        return;
    // Set before the search, so a failed one is remembered too and not repeated on each lookup.
    m_loaded = true;
    m_path = findBundle();
    if (!m_path.empty()) {
        InfoValues values = readInfoPlist(fs::path(m_path) / "Info.plist");
        m_info = std::move(values.texts);
        m_infoArrays = std::move(values.arrays);
    }
}

std::string Bundle::resourcePath()
{
    std::lock_guard lock(m_mutex);
    loadLocked();
    return m_path;
}

std::string Bundle::infoValue(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    loadLocked();
    auto it = m_info.find(key);
    return it == m_info.end() ? std::string() : it->second;
}

std::vector<std::string> Bundle::infoArray(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    loadLocked();
    auto it = m_infoArrays.find(key);
    return it == m_infoArrays.end() ? std::vector<std::string>() : it->second;
}

void Bundle::setResourceOverride(const std::string& name, const std::string& type, std::string path)
{
    std::lock_guard lock(m_mutex);
    // Name and type are joined into one key, so "icon" with "png" and "icon.png" with no type
    // share an override.
    std::string fileName = type.empty() ? name : name + "." + type;
    if (path.empty())
        m_overrides.erase(fileName);
    else
        m_overrides[fileName] = std::move(path);
}

std::string Bundle::pathForResource(const std::string& name, const std::string& type)
{
    {
        // The lock ends with this block because resourcePath below takes the same mutex. An
        // override is returned as it was set, without checking that the file exists or lies in the
        // bundle.
        std::lock_guard lock(m_mutex);
        auto found = m_overrides.find(type.empty() ? name : name + "." + type);
        if (found != m_overrides.end())
            return found->second;
    }
    std::string root = resourcePath();
    if (root.empty() || name.empty())
        return {};
    std::string fileName = type.empty() ? name : name + "." + type;
    fs::path relative(fileName);
    // The bundle is read-only program data; a name must not reach outside it.
    if (relative.is_absolute())
        return {};
    // Normalizing folds inner steps first: "a/../b.png" becomes "b.png" and passes,
    // "a/../../b.png" becomes "../b.png" and is refused.
    for (const auto& part : relative.lexically_normal()) {
        if (part == "..")
            return {};
    }
    fs::path full = (fs::path(root) / relative).lexically_normal();
    std::error_code ec;
    // Directories and missing files both give an empty path.
    if (!fs::is_regular_file(full, ec))
        return {};
    return full.string();
}

void Bundle::resetForTesting()
{
    std::lock_guard lock(m_mutex);
    // The next lookup searches again and so sees changed environment variables.
    m_loaded = false;
    m_path.clear();
    m_info.clear();
    m_infoArrays.clear();
    m_overrides.clear();
}

} // namespace ostrel::platform
