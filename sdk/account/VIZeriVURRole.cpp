/*
 * Reports a role twice: first to the channel SDK, then as a form posted to the account server.
 * updateWithRoleInfo copies the host's role into the SDK's record and builds the form from that
 * same record, the SDK's user id and channel type, and the game info. synchronizeRoleParamDict
 * posts the form and logs how it went. Nothing is returned to the caller, and setVtUserId1 has to
 * come before the report for that id to be in the form.
 */
#include "sdk/account/VIZeriVURRole.h"

#include "platform/vendor/RelvoSDK.h"
#include "sdk/account/net/AccountHttpClient.h"
#include "sdk/account/values/AccountLog.h"
#include "sdk/account/values/AccountToast.h"
#include "sdk/account/values/GameInfo.h"
#include "sdk/account/values/TextValues.h"

namespace ostrel {

namespace {

constexpr const char* kRolePath = "/api/mix/memRoleInfo";

} // namespace

platform::RelvoSDKGameRoleInfo relvoRoleInfo(const VIZeriVURGameRoleInfo& role)
{
    platform::RelvoSDKGameRoleInfo record;
    record.serverId = role.serverId();
    record.serverName = role.serverName();
    record.gameRoleName = role.gameRoleName();
    record.gameRoleID = role.gameRoleID();
    record.gameUserBalance = role.gameUserBalance();
    record.vipLevel = role.vipLevel();
    record.gameUserLevel = role.gameUserLevel();
    record.partyName = role.partyName();
    record.creatTime = role.creatTime();
    record.fightPower = role.fightPower();
    record.profession = role.profession();
    return record;
}

VIZeriVURRole::VIZeriVURRole(std::optional<std::string> apiBaseUrl, AccountSettings settings)
    : m_apiBaseUrl(std::move(apiBaseUrl))
    , m_settings(std::move(settings))
{
}

void VIZeriVURRole::updateWithRoleInfo(const VIZeriVURGameRoleInfo& role)
{
    logStep("RelvoSDK开始同步角色数据");
    platform::RelvoSDKGameRoleInfo record = relvoRoleInfo(role);
    platform::RelvoSDK& sdk = platform::RelvoSDK::defaultInstance();
    // Every report counts as a new role, also for a role the channel already knows.
    sdk.updateRoleInfoWith(record, true);

    std::optional<std::string> userId = sdk.userId();
    // The channel number is joined to a fixed prefix: channel type 12 is sent as "RV12".
    std::string thirdType = "RV" + std::to_string(sdk.channelType());
    GameInfo gameInfo = GameInfo::read();

    AccountDictionary form;
    form.setValue("thirdType", thirdType);
    form.setValueIfSet("vtGameId", gameInfo.vtGameId);
    form.setValueIfSet("vtGameName", gameInfo.gameName);
    form.setValueIfSet("roleId", record.gameRoleID);
    form.setValueIfSet("roleName", record.gameRoleName);
    form.setValueIfSet("serverId", record.serverId);
    form.setValueIfSet("serverName", record.serverName);
    // The server calls the fight power "experience".
    form.setValueIfSet("experience", record.fightPower);
    form.setValue("attach", "");
    form.setValueIfSet("vtUserId", m_vtUserId1);
    form.setValueIfSet("thirdMemId", userId);
    form.setValueIfSet("level", record.gameUserLevel);
    logStep("VIZeriVUR原始同步角色数据请求参数", describeDictionary(form));
    synchronizeRoleParamDict(form);
}

void VIZeriVURRole::synchronizeRoleParamDict(const AccountDictionary& form)
{
    // The path starts with a slash and is appended as it is, so the base must not end in one.
    // Without a base the address is empty, not a bare path, and the post is still attempted so
    // that the outcome reaches the callback below.
    std::string url = m_apiBaseUrl ? *m_apiBaseUrl + kRolePath : std::string();
    // The callback captures nothing of this object, so the reply may arrive after the
    // VIZeriVURRole is gone.
    AccountHttpClient::postForm(url, form, m_settings.requestTimeoutSeconds, [](const HttpClientResult& result) {
        if (result.transportFailed) {
            logStep("VIZeriVUR同步角色数据失败", result.describe());
            return;
        }
        std::optional<std::string> code = result.text("code");
        if (result.reply && result.reply->isObject() && intValueOf(code) == 1) {
            logStep("VIZeriVUR同步角色数据成功", result.describe());
            return;
        }
        logStep("VIZeriVUR同步角色数据失败", result.describe());
        showAccountToast(result.text("msg"));
    });
}

} // namespace ostrel
