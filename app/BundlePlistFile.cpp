/*
 * Collects replacement values for one bundle property list and publishes a merged copy of it. set
 * only stores values in memory; install reads the bundle's file, lays the stored values over it,
 * writes the result as XML and registers it as the resource's override. Values set after install
 * therefore take effect only with another install. problem is independent of the stored values and
 * checks just the file that the bundle resolves.
 */
#include "app/BundlePlistFile.h"

#include "platform/app/Bundle.h"
#include "platform/app/Container.h"

#include <plist/plist.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <utility>

namespace ostrel::app {

namespace {

// The SDKs read no larger file: a settings file is small.
constexpr std::uintmax_t kMaxFileSize = 1 << 20;

// The result is never null and the caller must free it. A missing, empty, unparsable or
// non-dictionary file gives a new empty dictionary, so install can still write a file that holds
// the replaced values alone.
plist_t readBundleFile(const std::string& name)
{
    std::string path = platform::Bundle::main().pathForResource(name, "plist");
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    plist_t root = nullptr;
    if (!data.empty())
        plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &root);
    if (root && plist_get_node_type(root) != PLIST_DICT) {
        plist_free(root);
        root = nullptr;
    }
    return root ? root : plist_new_dict();
}

} // namespace

BundlePlistFile BundlePlistFile::gameInfo()
{
    // The list limits what set accepts, not what the file may hold: install keeps the file's other
    // entries as they are.
    return BundlePlistFile("GameInfo", {"vtGameId", "gameName", "productCode", "productKey"});
}

BundlePlistFile BundlePlistFile::channelConfig()
{
    return BundlePlistFile("CV", {"CORVANE_APPID", "CORVANE_GAMEID", "CORVANE_APPKEY", "CORVANE_AGENT"});
}

BundlePlistFile::BundlePlistFile(std::string name, std::vector<std::string> keys)
    : m_name(std::move(name))
    , m_keys(std::move(keys))
{
}

// For "CV.CORVANE_APPID" the first two characters match the name and the third is the dot. The
// size test comes first so that the index of the dot exists. Only the prefix is judged: "CV."
// passes here, and set then rejects it because no known key is empty.
bool BundlePlistFile::isKeyOf(const std::string& key) const
{
    return key.size() > m_name.size() && key.compare(0, m_name.size(), m_name) == 0 && key[m_name.size()] == '.';
}

bool BundlePlistFile::set(const std::string& key, const std::string& value)
{
    if (!isKeyOf(key))
        return false;
    std::string name = key.substr(m_name.size() + 1);
    for (const auto& known : m_keys) {
        if (name == known) {
            // Setting the same key again replaces the earlier value, so the last one wins.
            m_values[name] = value;
            return true;
        }
    }
    return false;
}

// The checks run from missing to unreadable to damaged, and the first that fails decides the
// message.
std::string BundlePlistFile::problem() const
{
    const std::string file = m_name + ".plist";
    std::string path = platform::Bundle::main().pathForResource(m_name, "plist");
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec))
        return "the bundle has no " + file + ": its values are missing";
    auto size = std::filesystem::file_size(path, ec);
    // The parentheses carry the system's message when the size query failed, otherwise the size
    // itself, so an empty file is reported as "0 bytes".
    if (ec || size == 0 || size > kMaxFileSize)
        return "the bundle's " + file + " cannot be read (" + (ec ? ec.message() : std::to_string(size) + " bytes")
            + "): its values are missing";
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return "the bundle's " + file + " cannot be read: its values are missing";
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    plist_t root = nullptr;
    plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &root);
    // The tree is parsed only for this verdict, so it is freed before either return. A failed
    // parse leaves root null and counts as damaged.
    bool dictionary = root && plist_get_node_type(root) == PLIST_DICT;
    if (root)
        plist_free(root);
    if (!dictionary)
        return "the bundle's " + file + " is damaged (not a property list of settings): its values are missing";
    return {};
}

bool BundlePlistFile::install() const
{
    if (m_values.empty())
        return true;
    plist_t root = readBundleFile(m_name);
    // The dictionary takes ownership of the new text node and drops any node it had under that
    // key, so freeing root later covers them all.
    for (const auto& [key, value] : m_values)
        plist_dict_set_item(root, key.c_str(), plist_new_string(value.c_str()));
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    plist_free(root);
    if (!xml)
        return false;
    std::filesystem::path path = std::filesystem::path(platform::Container::tmpDirectory()) / (m_name + ".plist");
    std::error_code ec;
    // The error is not examined here: if the directory is still missing, the stream cannot open
    // and written ends up false.
    std::filesystem::create_directories(path.parent_path(), ec);
    // Declared outside the block so that it outlives the stream, which is closed at the end of the
    // block, before the file is handed to the bundle.
    bool written = false;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(xml, length);
        written = static_cast<bool>(out);
    }
    std::free(xml);
    // It holds a key.
    ::chmod(path.c_str(), 0600);
    if (!written)
        return false;
    // Registered last and only after a successful write, so a failed install leaves the bundle's
    // answer unchanged.
    platform::Bundle::main().setResourceOverride(m_name, "plist", path.string());
    return true;
}

} // namespace ostrel::app
