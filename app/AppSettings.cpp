/*
 * Turns a property list of texts into an AppSettings value and lets single values be replaced by
 * key afterwards. Two tables pair each key name with the member it fills, and both load and set
 * walk them, so reading and replacing accept the same names. load builds a fresh object, so a
 * replacement made with set has to come after it. payNotifyURL joins the fields as they stand at
 * the time of the call.
 */
#include "app/AppSettings.h"

#include "platform/app/Bundle.h"

#include <plist/plist.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace ostrel::app {

namespace {

// The file's keys, one table for reading the file and for --set.
struct Key {
    const char* name;
    // A pointer to member says which field, not whose: it is bound to an object only where it is
    // used, as in settings.*key.field or this->*known.field. A new setting needs a member and a
    // row here.
    std::string AppSettings::*field;
};
constexpr Key kKeys[] = {
    {"EntryPage", &AppSettings::entryPage},
    {"PackageNumber", &AppSettings::packageNumber},
    {"ProbeHost", &AppSettings::probeHost},
    {"AppId", &AppSettings::appId},
    {"AppKey", &AppSettings::appKey},
    {"PayNotifyHost", &AppSettings::payNotifyHost},
    {"PayNotifyToken", &AppSettings::payNotifyToken},
    {"PayNotifyServer", &AppSettings::payNotifyServer},
    {"PayNotifyProduct", &AppSettings::payNotifyProduct},
    {"NativeGLBatch", &AppSettings::nativeGLBatch},
    {"ChannelAPIBase", &AppSettings::channelApiBase},
    {"TrustedCertificates", &AppSettings::trustedCertificates},
};
struct AccountKey {
    const char* name;
    std::string AccountSettingsValues::*field;
};
constexpr AccountKey kAccountKeys[] = {
    {"APIBase", &AccountSettingsValues::apiBase},
    {"WebBase", &AccountSettingsValues::webBase},
    {"ForumHost", &AccountSettingsValues::forumHost},
    {"SigningKey", &AccountSettingsValues::signingKey},
    {"ProductCodeSuffix", &AccountSettingsValues::productCodeSuffix},
};
constexpr const char* kAccountDictionary = "AccountSettings";

// A settings file is small; anything large is not ours and is not read.
constexpr std::uintmax_t kMaxFileSize = 1 << 20;

// Gives an empty text both for a missing key and for a value of another type, so callers cannot
// tell these from a text that is really empty. The item still belongs to the dictionary and is not
// freed here.
std::string textOf(plist_t dictionary, const char* key)
{
    plist_t item = plist_dict_get_item(dictionary, key);
    if (!item || plist_get_node_type(item) != PLIST_STRING)
        return {};
    char* text = nullptr;
    // libplist hands out its own allocated copy, which is copied again into the string and then
    // released with free, not delete.
    plist_get_string_val(item, &text);
    std::string value = text ? text : "";
    free(text);
    return value;
}

} // namespace

std::optional<AppSettings> AppSettings::load(const std::string& path)
{
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    // The error code is tested first because the size means nothing after a failure. A file of
    // exactly 1048576 bytes still passes.
    if (ec || size == 0 || size > kMaxFileSize)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    plist_t root = nullptr;
    plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &root);
    if (!root)
        return std::nullopt;
    // A plist may have an array or a single text as its root; the key lookups below need a
    // dictionary.
    if (plist_get_node_type(root) != PLIST_DICT) {
        plist_free(root);
        return std::nullopt;
    }
    AppSettings settings;
    for (const Key& key : kKeys)
        settings.*key.field = textOf(root, key.name);
    plist_t account = plist_dict_get_item(root, kAccountDictionary);
    // The nested dictionary is optional: when it is absent or of another type, the account fields
    // stay empty and the load still succeeds.
    if (account && plist_get_node_type(account) == PLIST_DICT) {
        for (const AccountKey& key : kAccountKeys)
            settings.account.*key.field = textOf(account, key.name);
    }
    // This frees the whole tree, the account node included, so it must follow the last textOf. The
    // settings hold copies by then.
    plist_free(root);
    return settings;
}

std::optional<AppSettings> AppSettings::loadFromMainBundle()
{
    std::string path = platform::Bundle::main().pathForResource("AppSettings", "plist");
    if (path.empty())
        return std::nullopt;
    return load(path);
}

// Names must match exactly, case included, and an empty value is stored like any other.
// "AccountSettings.APIBase" matches no top-level key; after its 16-character prefix "APIBase" is
// left, which selects account.apiBase.
bool AppSettings::set(const std::string& key, const std::string& value)
{
    for (const Key& known : kKeys) {
        if (key == known.name) {
            this->*known.field = value;
            return true;
        }
    }
    const std::string prefix = std::string(kAccountDictionary) + ".";
    // A key shorter than the prefix compares unequal here, which also keeps the start position in
    // the loop below within the key, where compare would otherwise throw.
    if (key.compare(0, prefix.size(), prefix) == 0) {
        for (const AccountKey& known : kAccountKeys) {
            if (key.compare(prefix.size(), std::string::npos, known.name) == 0) {
                account.*known.field = value;
                return true;
            }
        }
    }
    return false;
}

std::string AppSettings::payNotifyURL() const
{
    // The scheme is put in front here, so payNotifyHost has to be a bare host without one.
    return "http://" + payNotifyHost + "/plenth/kd/newsdk/router/h/" + payNotifyToken + "/m/pay/s/" + payNotifyServer
        + "/p/" + payNotifyProduct + "/f/pay/";
}

} // namespace ostrel::app
