#include "platform/foundation/UserDefaults.h"

#include "platform/app/Container.h"

#include <plist/plist.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unistd.h>

namespace ostrel::platform {

namespace {

plist_t dictionaryOf(void* dictionary)
{
    return static_cast<plist_t>(dictionary);
}

bool holdsNul(const std::string& text)
{
    return text.find('\0') != std::string::npos;
}

// Dictionary keys are C strings in the file format, so a key holding NUL is
// kept under an escaped form: U+FFFF (a noncharacter that game text has no
// use for) followed by the key with NUL written "%00" and "%" written "%25".
// Keys that begin with U+FFFF themselves are escaped too, so no two keys ever
// share a stored form; every other key is stored as it is, so suites written
// before still read.
const std::string kEscapedKeyMark = "\xEF\xBF\xBF";

bool startsWithMark(const std::string& text)
{
    return text.compare(0, kEscapedKeyMark.size(), kEscapedKeyMark) == 0;
}

std::string storedKey(const std::string& key)
{
    if (!holdsNul(key) && !startsWithMark(key))
        return key;
    std::string stored = kEscapedKeyMark;
    for (char c : key) {
        if (c == '\0')
            stored += "%00";
        else if (c == '%')
            stored += "%25";
        else
            stored += c;
    }
    return stored;
}

std::string shownKey(const std::string& stored)
{
    if (!startsWithMark(stored))
        return stored;
    std::string key;
    for (std::size_t i = kEscapedKeyMark.size(); i < stored.size(); ++i) {
        if (stored.compare(i, 3, "%00") == 0) {
            key += '\0';
            i += 2;
        } else if (stored.compare(i, 3, "%25") == 0) {
            key += '%';
            i += 2;
        } else {
            key += stored[i];
        }
    }
    return key;
}

plist_t readDictionary(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    plist_t root = nullptr;
    if (!bytes.empty() && bytes.size() <= UINT32_MAX)
        plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (root && plist_get_node_type(root) == PLIST_DICT)
        return root;
    // A missing, unreadable or foreign file starts the suite empty.
    if (root)
        plist_free(root);
    return plist_new_dict();
}

} // namespace

std::string UserDefaults::pathForSuite(const std::string& suiteName)
{
    std::string file;
    if (suiteName.empty()) {
        // '_' is always escaped in real names, so this cannot collide.
        file = "_standard";
    } else {
        static const char hex[] = "0123456789ABCDEF";
        for (unsigned char c : suiteName) {
            bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.'
                || c == '-';
            if (plain) {
                file += static_cast<char>(c);
            } else {
                file += '%';
                file += hex[c >> 4];
                file += hex[c & 15];
            }
        }
    }
    // The suffix keeps "." and ".." from naming directories.
    return Container::libraryDirectory() + "/Preferences/" + file + ".plist";
}

UserDefaults::UserDefaults(const std::string& suiteName)
    : m_path(pathForSuite(suiteName))
    , m_dictionary(readDictionary(m_path))
{
}

UserDefaults::~UserDefaults()
{
    plist_free(dictionaryOf(m_dictionary));
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const
{
    plist_t item = plist_dict_get_item(dictionaryOf(m_dictionary), storedKey(key).c_str());
    if (item && plist_get_node_type(item) == PLIST_DATA) {
        // Only setString writes data nodes: a string holding NUL.
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(item, &bytes, &length);
        std::string value(bytes ? bytes : "", bytes ? static_cast<std::size_t>(length) : 0);
        std::free(bytes);
        return value;
    }
    if (!item || plist_get_node_type(item) != PLIST_STRING)
        return std::nullopt;
    char* text = nullptr;
    plist_get_string_val(item, &text);
    if (!text)
        return std::nullopt;
    std::string value(text);
    std::free(text);
    return value;
}

bool UserDefaults::hasObjectForKey(const std::string& key) const
{
    return plist_dict_get_item(dictionaryOf(m_dictionary), storedKey(key).c_str());
}

void UserDefaults::setString(const std::string& key, const std::string& value)
{
    // A string node is a C string in the file; the bytes of a data node are kept whole.
    plist_t node = holdsNul(value) ? plist_new_data(value.data(), value.size()) : plist_new_string(value.c_str());
    plist_dict_set_item(dictionaryOf(m_dictionary), storedKey(key).c_str(), node);
}

std::optional<std::vector<std::string>> UserDefaults::stringArrayForKey(const std::string& key) const
{
    plist_t item = plist_dict_get_item(dictionaryOf(m_dictionary), storedKey(key).c_str());
    if (!item || plist_get_node_type(item) != PLIST_ARRAY)
        return std::nullopt;
    std::vector<std::string> values;
    uint32_t count = plist_array_get_size(item);
    for (uint32_t i = 0; i < count; ++i) {
        plist_t entry = plist_array_get_item(item, i);
        if (!entry || plist_get_node_type(entry) != PLIST_STRING)
            continue;
        char* text = nullptr;
        plist_get_string_val(entry, &text);
        if (text) {
            values.emplace_back(text);
            std::free(text);
        }
    }
    return values;
}

void UserDefaults::setStringArray(const std::string& key, const std::vector<std::string>& values)
{
    plist_t array = plist_new_array();
    for (const std::string& value : values)
        plist_array_append_item(array, plist_new_string(value.c_str()));
    plist_dict_set_item(dictionaryOf(m_dictionary), storedKey(key).c_str(), array);
}

void UserDefaults::removeObjectForKey(const std::string& key)
{
    if (hasObjectForKey(key))
        plist_dict_remove_item(dictionaryOf(m_dictionary), storedKey(key).c_str());
}

std::vector<std::string> UserDefaults::allKeys() const
{
    std::vector<std::string> keys;
    plist_t dictionary = dictionaryOf(m_dictionary);
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(dictionary, &iter);
    if (!iter)
        return keys;
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(dictionary, iter, &key, &value);
        if (!key)
            break;
        keys.push_back(shownKey(key));
        std::free(key);
    }
    std::free(iter);
    return keys;
}

bool UserDefaults::synchronize()
{
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(dictionaryOf(m_dictionary), &bytes, &length);
    if (!bytes)
        return false;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path(), ec);
    std::string temporary = m_path + ".tmp";
    bool written = false;
    if (std::FILE* file = std::fopen(temporary.c_str(), "wb")) {
        written = std::fwrite(bytes, 1, length, file) == length;
        written = std::fflush(file) == 0 && written;
        written = std::fclose(file) == 0 && written;
    }
    plist_to_bin_free(bytes);
    if (written && std::rename(temporary.c_str(), m_path.c_str()) == 0)
        return true;
    unlink(temporary.c_str());
    return false;
}

} // namespace ostrel::platform
