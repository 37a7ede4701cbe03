/*
 * Reads four optional texts from a property list in the main bundle. read finds the file and
 * readFile checks its size, parses it and copies the values out through stringValue; any failure
 * on the way yields an info with its values unset.
 */
#include "sdk/account/values/GameInfo.h"

#include "platform/app/Bundle.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <plist/plist.h>

namespace ostrel {

namespace {

// The file holds four short texts; anything large is not it.
constexpr std::uintmax_t kMaxSize = 1 << 20;

std::optional<std::string> stringValue(plist_t dictionary, const char* key)
{
    // The item still belongs to the dictionary and is not freed here; the text fetched below is a
    // separate allocation that this function must free.
    plist_t item = plist_dict_get_item(dictionary, key);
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

} // namespace

GameInfo GameInfo::read()
{
    std::string path = platform::Bundle::main().pathForResource("GameInfo", "plist");
    return path.empty() ? GameInfo {} : readFile(path);
}

GameInfo GameInfo::readFile(const std::string& path)
{
    GameInfo info;
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    // Checked before reading, so a huge file never reaches memory.
    if (ec || size == 0 || size > kMaxSize)
        return info;
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    plist_t root = nullptr;
    plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &root);
    // root stays null when the data does not parse.
    if (!root)
        return info;
    if (plist_get_node_type(root) == PLIST_DICT) {
        info.vtGameId = stringValue(root, "vtGameId");
        info.gameName = stringValue(root, "gameName");
        info.productCode = stringValue(root, "productCode");
        info.productKey = stringValue(root, "productKey");
    }
    // Frees the whole tree; the values were copied before.
    plist_free(root);
    return info;
}

} // namespace ostrel
