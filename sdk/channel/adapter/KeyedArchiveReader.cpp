/*
 * Reads a keyed archive, a property list whose objects sit in one flat array and refer to each
 * other by index, and returns its root dictionary as a map of text to text. The entry point at the
 * end parses the bytes and checks the outer layout, then hands the object array to a reader that
 * follows references, checks class names and converts scalars. Structural damage gives no result
 * at all, while well-formed values of unsupported kinds are only left out.
 */
#include "sdk/channel/adapter/KeyedArchiveReader.h"

#include <plist/plist.h>

#include <charconv>
#include <cstdlib>
#include <memory>

namespace ostrel::channel {

namespace {

using PlistPtr = std::unique_ptr<void, void (*)(plist_t)>;

std::optional<std::string> stringOf(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    // libplist hands back an allocated copy that the caller must free, so the text is copied into
    // the result first.
    char* text = nullptr;
    plist_get_string_val(node, &text);
    std::optional<std::string> value;
    if (text)
        value = text;
    free(text);
    return value;
}

// Borrows the object array from the parsed tree and frees nothing, so the tree must outlive the
// reader.
class Reader {
public:
    explicit Reader(plist_t objects)
        : m_objects(objects)
        , m_count(plist_array_get_size(objects))
    {
    }

    // The object a reference points at; null when the reference is bad.
    plist_t resolve(plist_t reference) const
    {
        if (!reference || plist_get_node_type(reference) != PLIST_UID)
            return nullptr;
        uint64_t index = 0;
        plist_get_uid_val(reference, &index);
        // The index comes from the input: with five objects, 0 to 4 resolve and 5 gives null.
        if (index >= m_count)
            return nullptr;
        return plist_array_get_item(m_objects, static_cast<uint32_t>(index));
    }

    std::optional<std::string> className(plist_t object) const
    {
        // "$class" is itself a reference, so the name is found in a second object of the same
        // array. The caller must pass a dictionary node.
        plist_t classObject = resolve(plist_dict_get_item(object, "$class"));
        if (!classObject || plist_get_node_type(classObject) != PLIST_DICT)
            return std::nullopt;
        return stringOf(plist_dict_get_item(classObject, "$classname"));
    }

    // A scalar as text: a string (or NSString object) or a number. None for anything else.
    std::optional<std::string> scalar(plist_t object, bool& bad) const
    {
        switch (plist_get_node_type(object)) {
        case PLIST_STRING:
            return stringOf(object);
        case PLIST_BOOLEAN: {
            uint8_t value = 0;
            plist_get_bool_val(object, &value);
            return std::string(value ? "1" : "0");
        }
        case PLIST_UINT: {
            uint64_t value = 0;
            plist_get_uint_val(object, &value);
            return std::to_string(value);
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(object, &value);
            char buffer[32];
            // Gives the shortest digits that read back as the same number, whatever the locale, so
            // 0.5 becomes "0.5". No terminator is written, hence the length taken from the result
            // pointer.
            auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
            return std::string(buffer, result.ptr);
        }
        case PLIST_DICT: {
            auto name = className(object);
            // An object without a readable class is damage and sets the flag; a known class other
            // than a string, such as an array, returns none with the flag untouched.
            if (!name) {
                bad = true;
                return std::nullopt;
            }
            if (*name == "NSString" || *name == "NSMutableString") {
                auto text = stringOf(plist_dict_get_item(object, "NS.string"));
                if (!text)
                    bad = true;
                return text;
            }
            return std::nullopt;
        }
        default:
            return std::nullopt;
        }
    }

    std::optional<std::map<std::string, std::string>> dictionary(plist_t object) const
    {
        if (!object || plist_get_node_type(object) != PLIST_DICT)
            return std::nullopt;
        auto name = className(object);
        if (!name || (*name != "NSDictionary" && *name != "NSMutableDictionary"))
            return std::nullopt;
        plist_t keys = plist_dict_get_item(object, "NS.keys");
        plist_t values = plist_dict_get_item(object, "NS.objects");
        if (!keys || !values || plist_get_node_type(keys) != PLIST_ARRAY || plist_get_node_type(values) != PLIST_ARRAY)
            return std::nullopt;
        uint32_t count = plist_array_get_size(keys);
        // Keys and values are paired by position, so unequal lengths leave no reliable pairing.
        if (count != plist_array_get_size(values))
            return std::nullopt;
        std::map<std::string, std::string> entries;
        for (uint32_t i = 0; i < count; ++i) {
            plist_t keyObject = resolve(plist_array_get_item(keys, i));
            plist_t valueObject = resolve(plist_array_get_item(values, i));
            if (!keyObject || !valueObject)
                return std::nullopt;
            bool bad = false;
            auto key = scalar(keyObject, bad);
            auto keyType = plist_get_node_type(keyObject);
            // Numbers also convert to text, so the node type is checked too: only a plain string
            // or a string object may be a key.
            if (bad || !key || (keyType != PLIST_STRING && keyType != PLIST_DICT))
                return std::nullopt;
            // Here none without the flag skips just this entry, while the flag rejects the whole
            // dictionary. If a key repeats, the later stored value wins.
            auto value = scalar(valueObject, bad);
            if (bad)
                return std::nullopt;
            // Nested containers and "$null" are not configuration values; they are left out.
            if (value && !(plist_get_node_type(valueObject) == PLIST_STRING && *value == "$null"))
                entries[*key] = *value;
        }
        return entries;
    }

private:
    plist_t m_objects;
    uint32_t m_count;
};

} // namespace

std::optional<std::map<std::string, std::string>>
KeyedArchiveReader::rootDictionary(const std::vector<std::uint8_t>& bytes)
{
    // The parser takes a 32-bit length, and a larger size would be cut short by the cast below.
    if (bytes.empty() || bytes.size() > UINT32_MAX)
        return std::nullopt;
    plist_t rootNode = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()), &rootNode);
    if (!rootNode)
        return std::nullopt;
    // Owns the whole tree from here on, so each later return frees it. The nodes fetched below are
    // borrowed from it, and the returned map holds its own string copies.
    PlistPtr root(rootNode, plist_free);
    if (plist_get_node_type(rootNode) != PLIST_DICT)
        return std::nullopt;
    plist_t objects = plist_dict_get_item(rootNode, "$objects");
    plist_t top = plist_dict_get_item(rootNode, "$top");
    if (!objects || plist_get_node_type(objects) != PLIST_ARRAY || !top || plist_get_node_type(top) != PLIST_DICT)
        return std::nullopt;
    Reader reader(objects);
    // Values are scalars, so the only object followed past the root is a
    // class description: no path can come back to where it started.
    return reader.dictionary(reader.resolve(plist_dict_get_item(top, "root")));
}

} // namespace ostrel::channel
