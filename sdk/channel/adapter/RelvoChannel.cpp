/*
 * Connects the aggregation SDK's adapter calls to CorvaneSDK and turns the SDK's callbacks into
 * notifications. A login or logout becomes a record that the cooperater stores and posts; payment
 * results are posted from here without changing the login state. The helper's hasShowLogin flag
 * lets one login request run at a time and must be cleared on each outcome that leaves no login
 * window. initWithDictionary comes first, because it stores the configuration and registers the
 * scenes that later calls rely on. The channel code and bundled configuration come from a fallback
 * chain of handed-in values, a plain property list and an enciphered archive.
 */
#include "sdk/channel/adapter/RelvoChannel.h"

#include "platform/app/Bundle.h"
#include "sdk/channel/adapter/KeyedArchiveReader.h"
#include "sdk/channel/adapter/RelvoChannelCooperater.h"
#include "sdk/channel/adapter/RelvoChannelHelper.h"
#include "sdk/channel/adapter/RelvoChannelSettings.h"
#include "sdk/channel/core/ChannelPageServices.h"
#include "sdk/channel/core/CorvaneSDK.h"
#include "sdk/channel/core/state/ChannelLog.h"
#include "sdk/channel/core/state/ChannelServices.h"
#include "sdk/channel/core/state/Value.h"
#include "sdk/channel/core/ui/SceneFactory.h"
#include "sdk/channel/ucenter/tabbar/UserCentreScenes.h"

#include <nettle/des.h>
#include <plist/plist.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace ostrel::channel {

namespace {

// Equals the name a login record gives for state 1, so a refused login reaches the same observers
// as a successful one. They tell the two apart by "error", which is "0" on success.
const char* kLoginNotification = "kRelvoQCLoginNotification";

// The configuration file is small; anything large is not it.
constexpr std::uintmax_t kMaxConfigSize = 1 << 20;

// A missing, oversized or empty file gives an empty vector, so the caller can't tell these cases
// apart.
std::vector<std::uint8_t> readFile(const std::string& path)
{
    // With an error code passed in, a missing file sets ec instead of throwing. A file of exactly
    // 1048576 bytes still passes the size check.
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxConfigSize)
        return {};
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A plain property-list dictionary's scalar entries as texts.
std::map<std::string, std::string> plistDictionary(const std::vector<std::uint8_t>& bytes)
{
    std::map<std::string, std::string> entries;
    if (bytes.empty())
        return entries;
    plist_t root = nullptr;
    // The narrowing to 32 bits loses nothing, since readFile lets through at most 1 MiB. Bytes
    // that are no property list leave root null.
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()), &root);
    if (!root)
        return entries;
    // A keyed archive is a property list too, but not a plain configuration.
    if (plist_get_node_type(root) == PLIST_DICT && !plist_dict_get_item(root, "$objects")) {
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(root, &it);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            // The library allocates a key for each entry, and the loop frees it at the end of the
            // pass. A null key marks the end of the dictionary.
            plist_dict_next_item(root, it, &key, &item);
            if (!key)
                break;
            // Entries of other types, such as reals, dates, data or nested containers, are
            // dropped. A dictionary holding only those reads as empty, and findConfigDict then
            // goes on to try the enciphered form.
            if (item && plist_get_node_type(item) == PLIST_STRING) {
                char* text = nullptr;
                // The text is the library's allocated copy: it is copied into the map, then freed.
                plist_get_string_val(item, &text);
                entries[key] = text ? text : "";
                free(text);
            } else if (item && plist_get_node_type(item) == PLIST_UINT) {
                uint64_t number = 0;
                plist_get_uint_val(item, &number);
                entries[key] = std::to_string(number);
            } else if (item && plist_get_node_type(item) == PLIST_BOOLEAN) {
                uint8_t flag = 0;
                plist_get_bool_val(item, &flag);
                entries[key] = flag ? "1" : "0";
            }
            free(key);
        }
        // The iterator is a separate allocation that plist_free on the root doesn't release.
        free(it);
    }
    plist_free(root);
    return entries;
}

// Null for a result without a text; the caller then logs the bare number, so 5 is logged as "5".
const char* roleReportText(int result)
{
    switch (result) {
    case 0:
        return "服务连接失败";
    case 1:
        return "提交成功";
    case 2:
        return "信息不全";
    default:
        return nullptr;
    }
}

} // namespace

// Shared by logout() and the SDK's own logged-out callback, so both leave the same state. The "0"
// status makes realNameInfo answer unverified with age -1 from here on.
void RelvoChannel::reportLoggedOut()
{
    RelvoChannelHelper& helper = *m_helper;
    helper.hasShowLogin = false;
    helper.rzStatus = "0";
    RelvoChannelCooperater::defaultCooperater().isLogin = false;
    // info() fills in empty texts, so passing the record on also blanks the cooperater's user id,
    // nick and session.
    auto record = RelvoChanneLoginNotifyInfo::info();
    record.state = 2;
    RelvoChannelCooperater::defaultCooperater().loginStateChange(record);
}

RelvoChannel& RelvoChannel::defaultChannel()
{
    static RelvoChannel channel;
    return channel;
}

RelvoChannel::RelvoChannel()
    : m_helper(new RelvoChannelHelper())
{
    // Local statics are destroyed in reverse order of their completed construction. Creating the
    // cooperater inside this constructor makes it outlive the adapter.
    RelvoChannelCooperater::defaultCooperater();
}

// Defined here because the header only forward-declares the helper, and the unique_ptr needs the
// full type to delete it.
RelvoChannel::~RelvoChannel() = default;

void RelvoChannel::initWithDictionary(const platform::ChannelDictionary& config, platform::Application&,
                                      const platform::ChannelDictionary*)
{
    // Kept before anything else runs, since channelCode looks here first.
    RelvoChannelCooperater::defaultCooperater().channelCfgDic = config;
    // The SDK's core reaches the user centre's screens only through the scene factory; this
    // layer sits above both, so it registers them before the SDK can open any.
    ChannelServices& services = CorvaneSDK::services();
    registerUserCentreScenes(services.scenes, channelPageServices(services));
    CorvaneSDK::didFinishLaunching();
    // None of the steps above hands back a failure, so the record posted is the success one.
    auto record = RelvochannelInitNotifyInfo::successInfo();
    platform::NotificationCenter::defaultCenter().post(record.getNotifyName(), nullptr, record.getNotifyDic());
}

// Looks in the handed-in configuration first, then in the bundled file, then takes the fixed code.
std::optional<std::string> RelvoChannel::channelCode()
{
    const auto& handedIn = RelvoChannelCooperater::defaultCooperater().channelCfgDic;
    if (auto it = handedIn.find("channel_type"); it != handedIn.end())
        return it->second;
    // The file is read and possibly deciphered on each call that gets this far. A file that was
    // read but lacks "channel_type" answers none; the fixed code is used only when the file gave
    // no entries at all.
    auto config = findConfigDict();
    if (!config.empty()) {
        auto it = config.find("channel_type");
        return it == config.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    return m_settings.fixedTypeCode;
}

// Returns 0 whether a window was requested or the call was ignored; the outcome arrives as a
// notification.
int RelvoChannel::login()
{
    RelvoChannelHelper& helper = *m_helper;
    if (helper.hasShowLogin)
        return 0;
    // Set before the SDK call, so that a callback run from inside it can clear the flag. Set
    // afterwards, it would overwrite that and block later logins.
    helper.hasShowLogin = true;
    // The adapter lives as long as the process: the blocks may hold it.
    CorvaneSDK::loadLoginViewResultSuccess(
        [this](const std::string&, const std::string& userName, const std::string& sign, const std::string& rzStatus) {
            // The flag and status change before the record is passed on, so an observer of the
            // login notification that asks realNameInfo gets this user's status. The user name
            // serves as both id and nick.
            RelvoChannelHelper& helper = *m_helper;
            helper.hasShowLogin = false;
            helper.rzStatus = rzStatus;
            auto record = RelvoChanneLoginNotifyInfo::info();
            record.uid = userName;
            record.userNick = userName;
            record.sessionId = sign;
            record.state = 1;
            RelvoChannelCooperater::defaultCooperater().loginStateChange(record);
        },
        [this](const CorvaneLoginFailure& failure) {
            switch (failure.kind) {
            case CorvaneLoginFailure::Kind::LoggedOut:
                reportLoggedOut();
                return;
            case CorvaneLoginFailure::Kind::UpdateNeeded:
                // The update prompt stands and no window opened: without this the
                // flag would stay set and every later login would be ignored
                // without a word. The aggregation SDK hears of the refusal.
                m_helper->hasShowLogin = false;
                // Posted directly, because loginStateChange would overwrite the user's values and
                // a login record always writes "error" as "0" for state 1.
                platform::NotificationCenter::defaultCenter().post(kLoginNotification, nullptr,
                                                                   {{"error", std::to_string(failure.code)},
                                                                    {"msg", failure.message}});
                return;
            case CorvaneLoginFailure::Kind::RegistrationFailed:
            case CorvaneLoginFailure::Kind::Refused:
                // Attempts inside the login window, which stays open and shows the
                // server's text: whatever code a server answers, it is no outcome of the
                // SDK's own, and the one window stays the only one.
                return;
            }
        });
    return 0;
}

// Reports the logout at once after telling the SDK, without waiting for a callback.
int RelvoChannel::logout()
{
    CorvaneSDK::LoginOut();
    reportLoggedOut();
    return 0;
}

// The block runs before this returns; the answer goes through it and not through the return value.
int RelvoChannel::isLogined(const std::function<void(bool)>& block)
{
    if (block)
        block(RelvoChannelCooperater::defaultCooperater().isLogin);
    return 0;
}

std::string RelvoChannel::userId()
{
    return RelvoChannelCooperater::defaultCooperater().userId;
}

std::string RelvoChannel::userNick()
{
    const auto& cooperater = RelvoChannelCooperater::defaultCooperater();
    return cooperater.userNick.empty() ? cooperater.userId : cooperater.userNick;
}

std::string RelvoChannel::sessionId()
{
    return RelvoChannelCooperater::defaultCooperater().sessionId;
}

// The age is derived from the status and is not the user's real one. No status or 0 gives
// unverified and -1, "2" gives verified and 10, and another non-zero number such as "1" gives
// verified and 20.
platform::RealNameInfo RelvoChannel::realNameInfo()
{
    const auto& status = m_helper->rzStatus;
    int value = status ? intValueOf(*status) : 0;
    platform::RealNameInfo info;
    info.realName = value != 0;
    info.age = value == 2 ? 10 : value != 0 ? 20 : -1;
    info.realResumeGame = true;
    info.other = "";
    return info;
}

// A value that is no text, or an empty one, leaves the stored id as it is. Nothing is posted and
// isLogin doesn't change.
void RelvoChannel::updateUserId(const platform::ChannelObject& object)
{
    const auto* text = std::get_if<std::string>(&object.value);
    if (text && !text->empty())
        RelvoChannelCooperater::defaultCooperater().userId = *text;
}

void RelvoChannel::updateUserNick(const platform::ChannelObject& object)
{
    const auto* text = std::get_if<std::string>(&object.value);
    if (text && !text->empty())
        RelvoChannelCooperater::defaultCooperater().userNick = *text;
}

void RelvoChannel::updateUserDict(const platform::ChannelDictionary& userDict)
{
    RelvoChannelCooperater::defaultCooperater().userDict = userDict;
}

void RelvoChannel::updatePayDict(const platform::ChannelDictionary& payDict)
{
    RelvoChannelCooperater::defaultCooperater().payDict = payDict;
}

// Keeps the order, product and role in the cooperater before the payment page is requested. The 0
// returned says nothing about the payment, whose result is posted later.
int RelvoChannel::buyOrderId(const std::string& orderId, const platform::RelvoProductInfo& product,
                             const platform::RelvoRoleInfo& role)
{
    RelvoChannelCooperater& cooperater = RelvoChannelCooperater::defaultCooperater();
    cooperater.orderId = orderId;
    cooperater.productInfo = product;
    cooperater.roleInfo = role;
    char money[64];
    // Two decimals are always written, so an amount of 6 becomes "6.00".
    std::snprintf(money, sizeof money, "%.2f", static_cast<double>(product.amount));
    // Holds its own copies of both order ids, because a result can come after this method has
    // returned and after a later order has replaced the cooperater's values.
    auto record = [orderId, cpOrderID = product.productOrderID](int state) {
        auto info = RelvoChannelRechargeNotiInfo::info();
        info.relvoSDKOrderID = orderId;
        info.cpOrderID = cpOrderID;
        info.state = state;
        platform::NotificationCenter::defaultCenter().post(info.getNotifyName(), nullptr, info.getNotifyDic());
    };
    // Missing role or product texts go out empty. Success posts state 1, a cancel 2, an unknown
    // outcome 4 and other failures 3, which the record writes as "error" "0", "-32", "-33" and
    // "-31".
    CorvaneSDK::loadToPayVCWithroleid(
        role.gameRoleID.value_or(""), money, role.serverId.value_or(""), product.productName.value_or(""),
        product.productDesc.value_or(""), orderId, [record](const std::string&, const std::string&) { record(1); },
        [record](const std::string&, int code, const std::string&) {
            // A centre closed without a payment is a cancel, which the game tells apart from a
            // refusal; an outcome the channel does not know is neither.
            record(code == kPayCancelled ? 2 : code == kPayOutcomeUnknown ? 4 : 3);
        });
    return 0;
}

// The unnamed flag is not used, so a created role and an updated one are sent alike. The result is
// only logged and not reported to the game.
void RelvoChannel::updateRoleInfoWith(const platform::RelvoRoleInfo& role, bool)
{
    CorvaneSDK::SetUserInfoDataWithRoleId(role.gameRoleID.value_or(""), role.gameRoleName.value_or(""),
                                          role.gameUserLevel.value_or(""), role.serverId.value_or(""),
                                          role.serverName.value_or(""), "", [](int result) {
                                              const char* text = roleReportText(result);
                                              channelLog(std::string("RVLog:渠道上传角色信息：")
                                                         + (text ? text : std::to_string(result)));
                                          });
}

void RelvoChannel::updateRoleInfoWith(const platform::RelvoRoleInfo& role)
{
    updateRoleInfoWith(role, false);
}

// This form goes to the SDK's handleOpenURL, the two longer ones to its openURL. All three return
// 0 whatever the SDK makes of the link.
int RelvoChannel::openURL(const std::string& url, platform::Application& application)
{
    CorvaneSDK::handleOpenURL(&application, url);
    return 0;
}

int RelvoChannel::openURL(const std::string& url, const std::optional<std::string>& sourceApplication,
                          platform::Application& application, const std::string& annotation)
{
    CorvaneSDK::openURL(&application, url, sourceApplication, annotation);
    return 0;
}

int RelvoChannel::openURL(const std::string& url, platform::Application& application,
                          const platform::ChannelDictionary& options)
{
    CorvaneSDK::openURL(&application, url, options);
    return 0;
}

unsigned
RelvoChannel::applicationSupportedInterfaceOrientationsForWindow(platform::Application& application,
                                                                 const std::shared_ptr<platform::Window>& window)
{
    return CorvaneSDK::supportedInterfaceOrientationsForWindow(&application, window);
}

std::map<std::string, std::string> RelvoChannel::findConfigDict()
{
    std::string path = platform::Bundle::main().pathForResource("relvoChannel", "cfg");
    if (path.empty())
        return {};
    std::vector<std::uint8_t> bytes = readFile(path);
    // The raw bytes are tried as a plain list first. Enciphered bytes, and a keyed archive too,
    // give no entries here and go on to the decipher step.
    auto entries = plistDictionary(bytes);
    if (!entries.empty())
        return entries;
    std::optional<std::map<std::string, std::string>> archived;
    // This method is static, so the key comes from the one adapter's settings, which creates the
    // adapter if it doesn't exist yet.
    if (auto plain = DES128DecryptData(bytes, defaultChannel().settings().configKey))
        archived = KeyedArchiveReader::rootDictionary(*plain);
    // Wrong length, bad padding, no archive and an empty archive all end in this one log line and
    // an empty map. A missing file returned earlier without logging.
    if (!archived || archived->empty())
        channelLog("RVLog:参数配置文件读取失败");
    return archived.value_or(std::map<std::string, std::string>());
}

std::optional<std::vector<std::uint8_t>> RelvoChannel::DES128DecryptData(const std::vector<std::uint8_t>& data,
                                                                         const std::string& key)
{
    // Also keeps plain.back() below from running on an empty vector.
    if (data.empty() || data.size() % DES_BLOCK_SIZE != 0)
        return std::nullopt;
    // Starts zeroed, so a key of "abc" becomes those three bytes and five zeros; bytes after the
    // eighth are ignored.
    std::uint8_t keyBytes[DES_KEY_SIZE] = {};
    for (std::size_t i = 0; i < DES_KEY_SIZE && i < key.size(); ++i)
        keyBytes[i] = static_cast<std::uint8_t>(key[i]);
    des_ctx context;
    // Weak keys are refused by nettle but still set; the cipher works as with any key.
    des_set_key(&context, keyBytes);
    std::vector<std::uint8_t> plain(data.size());
    des_decrypt(&context, data.size(), plain.data(), data.data());
    // The last byte tells how many bytes to strip. With 16 bytes ending in 3, 3, 3, the last three
    // are checked and 13 remain. The limit of one block also keeps the subtraction below from
    // going under zero.
    std::uint8_t padding = plain.back();
    if (padding == 0 || padding > DES_BLOCK_SIZE)
        return std::nullopt;
    for (std::size_t i = plain.size() - padding; i < plain.size(); ++i) {
        if (plain[i] != padding)
            return std::nullopt;
    }
    // A single block made up of padding alone gives an empty vector, which is a success and
    // differs from none.
    plain.resize(plain.size() - padding);
    return plain;
}

// A repeated key keeps its last value, and nothing is percent-decoded. Empty text, or a trailing
// "&", adds an entry with an empty key and value.
std::map<std::string, std::string> RelvoChannel::praramsDicFromAtEqualStr(const std::string& text)
{
    std::map<std::string, std::string> entries;
    std::size_t start = 0;
    for (;;) {
        auto end = text.find('&', start);
        std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        auto first = piece.find('=');
        auto last = piece.rfind('=');
        // "a=b=c" gives key "a" and value "c", and the middle part is dropped. Without "=", first
        // is npos and the key is the whole piece.
        std::string key = piece.substr(0, first);
        entries[key] = first == std::string::npos ? piece : piece.substr(last + 1);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return entries;
}

} // namespace ostrel::channel
