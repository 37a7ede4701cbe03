/*
 * Reads and stores the SDK's configuration and login state. Configuration and device values are
 * worked out on first read from the bundle, the plist or the device, then cached in members.
 * Persistent values go through readText and writeText, which send the keys in kSecretKeys to the
 * keychain and the others to the user defaults, so the accessors made by the macros need not know
 * where a value lives. The constructor moves old secrets out of the defaults before any accessor
 * can run, because readText looks for them in the keychain alone.
 */
#include "sdk/channel/core/state/ShareVale.h"

#include "platform/app/Bundle.h"
#include "platform/device/Device.h"
#include "platform/foundation/UserDefaults.h"
#include "sdk/channel/core/state/CVKeyChain.h"
#include "sdk/channel/core/state/URLEncode.h"

#include <plist/plist.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace ostrel::channel {

namespace {

// These texts are the stored keys themselves: after a change to one, values already saved under
// the old key are no longer found.
const char* kLoginStyle = "CV_LoginStyle";
const char* kUserName = "CV_username";
const char* kPassWord = "CV_pwd";
const char* kSid = "CV_sid";
const char* kIsRz = "CV_isRz";
const char* kSubUserName = "CV_subUserName";
const char* kLoginToken = "CV_loginToken";
const char* kIsNotAutoLogin = "CV_isNotAutoLogin";
const char* kNoticeId = "CV_noticeId";
const char* kPtbValue = "CV_ptbValue";
const char* kSuHomeCount = "CV_suHomeCount";
const char* kSuGiftCount = "CV_suGiftCount";
const char* kSuCouponCount = "CV_suCouponCount";

// The keys whose values are secrets: kept as keychain items of the same name.
const char* const kSecretKeys[] = {kPassWord, kLoginToken, kSid};

// "CV.plist" is a small configuration file; anything large is not it.
constexpr std::uintmax_t kMaxPlistSize = 1 << 20;

// Turns a present but empty text into none, so that chanelid goes on to its next source instead of
// caching an empty channel.
ShareVale::Text nonEmpty(ShareVale::Text text)
{
    if (text && text->empty())
        return std::nullopt;
    return text;
}

// Parses the whole plist again on each call, which the cached getters make only while their member
// is none. A key whose value is not a string is absent from the map and comes out as none too.
ShareVale::Text plistValue(const char* key)
{
    auto plist = ShareVale::getCVPlist();
    if (!plist)
        return std::nullopt;
    auto it = plist->find(key);
    if (it == plist->end())
        return std::nullopt;
    return it->second;
}

} // namespace

// The defaults must be built first, since the move reads and clears them.
ShareVale::ShareVale()
    : m_defaults(std::make_unique<platform::UserDefaults>(""))
{
    moveSecretsToKeychain();
}

// Defined here because the header only forward-declares UserDefaults, and unique_ptr needs the
// complete type to delete it.
ShareVale::~ShareVale() = default;

void ShareVale::moveSecretsToKeychain()
{
    bool moved = false;
    for (const char* key : kSecretKeys) {
        auto old = m_defaults->stringForKey(key);
        // Presence is tested apart from the text: if the key holds an object for which
        // stringForKey gives none, nothing is saved but the entry is still removed.
        if (!m_defaults->hasObjectForKey(key))
            continue;
        // A keychain item written since wins over the older plain copy.
        if (old && !CVKeyChain::load(key))
            CVKeyChain::save(key, *old);
        m_defaults->removeObjectForKey(key);
        moved = true;
    }
    // One synchronize covers all the removals, and a start that finds no old copies skips it.
    if (moved)
        m_defaults->synchronize();
}

// An unreadable, oversized or malformed file and a root that is no dictionary all give none, while
// an empty dictionary gives an empty map. Entries that are not strings are skipped.
std::optional<std::map<std::string, std::string>> ShareVale::getCVPlist()
{
    std::string path = platform::Bundle::main().pathForResource("CV.plist", "");
    if (path.empty())
        return std::nullopt;
    std::error_code ec;
    // The size is checked before the read, so a large file is not loaded into memory first.
    // Exactly 1048576 bytes is still accepted.
    auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxPlistSize)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    plist_t root = nullptr;
    // Failure is recognised by root staying null, not by the call's return value.
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root)
        return std::nullopt;
    std::optional<std::map<std::string, std::string>> values;
    if (plist_get_node_type(root) == PLIST_DICT) {
        values.emplace();
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(root, &it);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(root, it, &key, &item);
            // libplist marks the end of the iteration with a null key.
            if (!key)
                break;
            if (item && plist_get_node_type(item) == PLIST_STRING) {
                // The text and the key are allocated copies that the caller must free; the item
                // still belongs to root and must not be freed here.
                char* text = nullptr;
                plist_get_string_val(item, &text);
                (*values)[key] = text ? text : "";
                free(text);
            }
            free(key);
        }
        // The iterator is an allocation of its own, which plist_free(root) does not release.
        free(it);
    }
    plist_free(root);
    return values;
}

ShareVale::Text ShareVale::appID()
{
    if (!m_appID)
        m_appID = plistValue("CORVANE_APPID");
    return m_appID;
}

ShareVale::Text ShareVale::gameID()
{
    if (!m_gameID)
        m_gameID = plistValue("CORVANE_GAMEID");
    return m_gameID;
}

ShareVale::Text ShareVale::appKey()
{
    if (!m_appKey)
        m_appKey = plistValue("CORVANE_APPKEY");
    return m_appKey;
}

// Tries its sources in order: the first entry in the bundle's channel folder, the bundle's
// "channel" info value, then the plist's agent. A later source counts only when the earlier ones
// give nothing, and the result is cached.
ShareVale::Text ShareVale::chanelid()
{
    if (m_chanelid)
        return m_chanelid;
    namespace fs = std::filesystem;
    std::string bundle = platform::Bundle::main().resourcePath();
    if (!bundle.empty()) {
        fs::path folder = fs::path(bundle) / "CVAppInfo" / "Channel";
        std::error_code ec;
        if (fs::is_directory(folder, ec)) {
            // The file manager lists a folder's entries in name order.
            std::optional<std::string> first;
            // The iterator promises no order, so the smallest relative path is kept. Folders count
            // as entries: with "b" and "a/x" present the answer is "a". An error ends the walk,
            // leaving the smallest path found so far.
            for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                std::string relative = it->path().lexically_relative(folder).string();
                if (!first || relative < *first)
                    first = relative;
            }
            if (first && !first->empty()) {
                m_chanelid = first;
                return m_chanelid;
            }
        }
    }
    if (auto channel = nonEmpty(platform::Bundle::main().infoValue("channel"))) {
        m_chanelid = channel;
        return m_chanelid;
    }
    // Spaces and newlines are taken out wherever they stand, not just at the ends: "ab 12\n"
    // becomes "ab12".
    if (auto agent = plistValue("CORVANE_AGENT")) {
        std::string cleaned;
        for (char c : *agent) {
            if (c != ' ' && c != '\n')
                cleaned += c;
        }
        m_chanelid = cleaned;
    }
    return m_chanelid;
}

ShareVale::Text ShareVale::phoneType()
{
    if (!m_phoneType)
        m_phoneType = "3";
    return m_phoneType;
}

// The value comes from Device::systemVersion, so it is the version of the system, not of the
// application.
ShareVale::Text ShareVale::version()
{
    if (!m_version)
        m_version = platform::Device::systemVersion();
    return m_version;
}

// Without tracking permission the keychain-backed UUID takes the identifier's place. The choice is
// made when the value is first computed, so a later change of permission shows only after the
// cached value is cleared or a new store is made.
ShareVale::Text ShareVale::idfaStr()
{
    if (!m_idfaStr) {
        m_idfaStr = platform::Device::isAdvertisingTrackingEnabled() ? platform::Device::advertisingIdentifier()
                                                                     : URLEncode::createUUID();
    }
    return m_idfaStr;
}

// A secret key is looked up in the keychain alone; there is no fallback to the defaults.
ShareVale::Text ShareVale::readText(const char* key) const
{
    for (const char* secret : kSecretKeys) {
        // The string_view makes this compare characters; two bare pointers would compare
        // addresses.
        if (std::string_view(secret) == key)
            return CVKeyChain::load(key);
    }
    return m_defaults->stringForKey(key);
}

// The setters of persistent values all end here. A secret key returns before the defaults are
// touched, which keeps its value out of the defaults file. An empty text is stored as such; only
// none deletes.
void ShareVale::writeText(const char* key, const Text& value)
{
    for (const char* secret : kSecretKeys) {
        if (std::string_view(secret) == key) {
            if (value)
                CVKeyChain::save(key, *value);
            else
                CVKeyChain::deleteKeyData(key);
            return;
        }
    }
    if (value)
        m_defaults->setString(key, *value);
    else
        m_defaults->removeObjectForKey(key);
    m_defaults->synchronize();
}

// Parsed as a signed 64-bit number, so styles up to 9223372036854775807 read back as written. A
// missing key reads as 0.
std::uint64_t ShareVale::loginStyle() const
{
    auto text = readText(kLoginStyle);
    return text ? static_cast<std::uint64_t>(integerValueOf(*text)) : 0;
}

void ShareVale::setLoginStyle(std::uint64_t style)
{
    writeText(kLoginStyle, std::to_string(style));
}

// Each use defines a getter and setter pair bound to one key. The key alone decides the storage,
// so adding a secret means listing its key in kSecretKeys as well.
#define OSTREL_SHAREVALE_TEXT(getter, setter, key)                                                                     \
    ShareVale::Text ShareVale::getter() const                                                                          \
    {                                                                                                                  \
        return readText(key);                                                                                          \
    }                                                                                                                  \
    void ShareVale::setter(Text value)                                                                                 \
    {                                                                                                                  \
        writeText(key, value);                                                                                         \
    }

OSTREL_SHAREVALE_TEXT(userName, setUserName, kUserName)
OSTREL_SHAREVALE_TEXT(passWord, setPassWord, kPassWord)
OSTREL_SHAREVALE_TEXT(sid, setSid, kSid)
OSTREL_SHAREVALE_TEXT(isRz, setIsRz, kIsRz)
OSTREL_SHAREVALE_TEXT(subUserName, setSubUserName, kSubUserName)
OSTREL_SHAREVALE_TEXT(loginToken, setLoginToken, kLoginToken)
OSTREL_SHAREVALE_TEXT(noticeId, setNoticeId, kNoticeId)
OSTREL_SHAREVALE_TEXT(ptbValue, setPtbValue, kPtbValue)

#undef OSTREL_SHAREVALE_TEXT

bool ShareVale::isNotAutoLogin() const
{
    // A missing flag reads as false. Besides the "1" that the setter writes, boolValueOf takes
    // texts such as "YES" or "true".
    auto text = readText(kIsNotAutoLogin);
    return text && boolValueOf(*text);
}

void ShareVale::setIsNotAutoLogin(bool value)
{
    writeText(kIsNotAutoLogin, value ? "1" : "0");
}

// Counts are kept as decimal texts, so -3 is stored as "-3" and parsed back. A missing key, or a
// text that does not begin with a number, reads as 0.
#define OSTREL_SHAREVALE_COUNT(getter, setter, key)                                                                    \
    std::int64_t ShareVale::getter() const                                                                             \
    {                                                                                                                  \
        auto text = readText(key);                                                                                     \
        return text ? integerValueOf(*text) : 0;                                                                       \
    }                                                                                                                  \
    void ShareVale::setter(std::int64_t value)                                                                         \
    {                                                                                                                  \
        writeText(key, std::to_string(value));                                                                         \
    }

OSTREL_SHAREVALE_COUNT(suHomeCount, setSuHomeCount, kSuHomeCount)
OSTREL_SHAREVALE_COUNT(suGiftCount, setSuGiftCount, kSuGiftCount)
OSTREL_SHAREVALE_COUNT(suCouponCount, setSuCouponCount, kSuCouponCount)

#undef OSTREL_SHAREVALE_COUNT

} // namespace ostrel::channel
