#include "platform/foundation/UserDefaults.h"

#include "platform/app/Container.h"
#include "platform/foundation/DamagedFile.h"
#include "platform/foundation/PlistItems.h"

#include <plist/plist.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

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

// Each suite file once, whatever is wrong with it.
DamagedFileProblems g_problems;

// A string the file holds with a NUL byte inside: the XML form cannot carry one, the library
// keeps no byte after it, and it aborts when such a string is asked for as a C string. The string
// is kept up to the NUL, as the library read it, so it reads and writes back as a plain string.
// True when there was one.
bool cutStringsAtNul(plist_t dictionary)
{
    bool found = false;
    forEachItem(dictionary, [&](const char* key, plist_t value) {
        uint64_t length = 0;
        const char* text = plist_get_node_type(value) == PLIST_STRING ? plist_get_string_ptr(value, &length) : nullptr;
        if (text && std::memchr(text, 0, static_cast<std::size_t>(length))) {
            // Replaced in its place: the walk goes on to the next item.
            plist_dict_set_item(dictionary, key, plist_new_string(text));
            found = true;
        }
    });
    return found;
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
    , m_dictionary(nullptr)
{
    read();
}

void UserDefaults::read()
{
    std::string why;
    std::optional<std::string> bytes = readWholeFile(m_path, m_seen, why, UINT32_MAX);
    plist_t root = nullptr;
    if (bytes && bytes->empty())
        why = "it is empty";
    else if (bytes)
        plist_from_memory(bytes->data(), static_cast<uint32_t>(bytes->size()), &root);
    if (bytes && why.empty() && !root)
        why = "it cannot be read as a property list";
    if (root && plist_get_node_type(root) != PLIST_DICT) {
        why = "it holds no dictionary";
        plist_free(root);
        root = nullptr;
    }
    if (root) {
        if (cutStringsAtNul(root)) {
            g_problems.tell(m_path,
                            "UserDefaults: " + m_path
                                + " holds a string with a NUL byte, which its format cannot carry: the "
                                  "string is read up to it, and the rest of the suite as it is");
        }
        m_dictionary = root;
        return;
    }
    m_dictionary = plist_new_dict();
    if (why.empty())
        return;
    // The file is kept: a later synchronize sets it aside before writing the suite anew.
    m_unreadable = true;
    g_problems.tell(m_path,
                    "UserDefaults: " + m_path + " cannot be read (" + why
                        + "): the suite starts empty, and the file is kept");
}

void UserDefaults::setProblemSink(std::function<void(const std::string& line)> sink)
{
    g_problems.setSink(std::move(sink));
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
    return stringOf(item);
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
        if (std::optional<std::string> text = stringOf(plist_array_get_item(item, i)))
            values.push_back(std::move(*text));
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
    forEachItem(dictionaryOf(m_dictionary), [&keys](const char* key, plist_t) { keys.push_back(shownKey(key)); });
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
    // The file that could not be read is kept beside the new one, never written over.
    if (m_unreadable) {
        SetAside aside = setDamagedFileAside(m_path, m_seen);
        if (aside.outcome == SetAside::Failed) {
            plist_to_bin_free(bytes);
            return false;
        }
        m_unreadable = false;
        g_problems.forget(m_path);
    }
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
