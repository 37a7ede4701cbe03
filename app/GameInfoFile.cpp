/*
 * Keeps replacement values for the GameInfo property list and, on install, merges them into the
 * bundle's content and makes the written copy the resource's override. set fills m_values and
 * touches no file, so it has to run before install.
 */
#include "app/GameInfoFile.h"

#include "platform/app/Bundle.h"
#include "platform/app/Container.h"

#include <plist/plist.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace ostrel::app {

namespace {

// set refuses other names, while install carries over whatever else the bundle's file contains.
constexpr std::array<const char*, 4> kKeys {"vtGameId", "gameName", "productCode", "productKey"};

plist_t readBundleFile()
{
    std::string path = platform::Bundle::main().pathForResource("GameInfo", "plist");
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    plist_t root = nullptr;
    if (!data.empty())
        plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &root);
    if (root && plist_get_node_type(root) != PLIST_DICT) {
        plist_free(root);
        root = nullptr;
    }
    // A fresh dictionary stands in for unusable content, so install has something to fill and to
    // free in either case.
    return root ? root : plist_new_dict();
}

} // namespace

bool GameInfoFile::isGameInfoKey(const std::string& key)
{
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test without a scan of the whole key.
    return key.rfind(kPrefix, 0) == 0;
}

bool GameInfoFile::set(const std::string& key, const std::string& value)
{
    if (!isGameInfoKey(key))
        return false;
    // Cuts off the 9 characters of the prefix: "GameInfo.gameName" becomes "gameName".
    std::string name = key.substr(std::char_traits<char>::length(kPrefix));
    for (const char* known : kKeys) {
        if (name == known) {
            m_values[name] = value;
            return true;
        }
    }
    return false;
}

bool GameInfoFile::install() const
{
    if (m_values.empty())
        return true;
    plist_t root = readBundleFile();
    for (const auto& [key, value] : m_values)
        plist_dict_set_item(root, key.c_str(), plist_new_string(value.c_str()));
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    // The XML is a separate buffer, so the tree can go before the file is written.
    plist_free(root);
    if (!xml)
        return false;
    std::filesystem::path path = std::filesystem::path(platform::Container::tmpDirectory()) / "GameInfo.plist";
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    bool written = false;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(xml, length);
        written = static_cast<bool>(out);
    }
    // Freed ahead of the check on written, so the failure return does not leak it.
    std::free(xml);
    // It holds the product key.
    ::chmod(path.c_str(), 0600);
    if (!written)
        return false;
    platform::Bundle::main().setResourceOverride("GameInfo", "plist", path.string());
    return true;
}

} // namespace ostrel::app
