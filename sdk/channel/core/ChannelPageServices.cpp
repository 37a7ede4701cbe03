#include "sdk/channel/core/ChannelPageServices.h"

#include "platform/device/Device.h"
#include "sdk/channel/core/state/ChannelSettings.h"
#include "sdk/channel/core/ball/KVDHelperBtn.h"
#include "sdk/channel/core/state/ShareVale.h"
#include "sdk/channel/core/net/CVApiConstants.h"
#include "sdk/channel/core/login/CVLoginAPI.h"
#include "sdk/channel/core/net/KVDTmqNetTool.h"
#include "sdk/channel/core/net/NetWorkManager.h"

namespace ostrel::channel {

namespace {

std::string textOr(const ShareVale::Text& text)
{
    return text.value_or(std::string());
}

Value dictionaryOf(const PageServices::Params& params)
{
    Value dictionary = Value::dictionary();
    for (const auto& [key, value] : params)
        dictionary.set(key, value);
    return dictionary;
}

// A reply that is no dictionary reaches the pages as an empty one, as a nil reply reads as
// empty on the phone; so does one holding a real JSON cannot carry (a number past a double's
// range reads as infinite), which the pages have never been handed.
void deliver(const Value& reply, const std::function<void(const Value&)>& success)
{
    if (!success)
        return;
    if (reply.isDictionary() && reply.toJson())
        success(reply);
    else
        success(Value::dictionary());
}

} // namespace

std::shared_ptr<const PageServices> channelPageServices()
{
    auto services = std::make_shared<PageServices>();
    services->userName = [] { return textOr(ShareVale::sharedInstance().userName()); };
    services->appID = [] { return textOr(ShareVale::sharedInstance().appID()); };
    services->gameID = [] { return textOr(ShareVale::sharedInstance().gameID()); };
    services->chanelid = [] { return textOr(ShareVale::sharedInstance().chanelid()); };
    services->iosWapBoxUrl = [] { return textOr(ShareVale::sharedInstance().iosWapBoxUrl); };
    services->phoneType = [] { return textOr(ShareVale::sharedInstance().phoneType()); };
    services->setXiaohaoNickName = [](const std::string& name) { ShareVale::sharedInstance().xiaohao_nickName = name; };
    // The chosen sub-account, as the gift requests send it; none chosen sends an empty value.
    services->xiaohaoId = [] {
        const Value& id = ShareVale::sharedInstance().xiaohao_id;
        return id.isString() || id.isNumber() ? id.description() : std::string();
    };
    services->advertisingIdentifier = [] { return platform::Device::advertisingIdentifier(); };
    services->apiBaseUrl = ChannelSettings::shared().apiBaseUrl;
    services->boxDownloadUrl = CVApiConstants::boxDownloadPage();
    services->getSdkCode = [](const std::string& number, const std::string& name, const std::string& type,
                              std::function<void(const std::string&)> success, PageServices::Failure failed) {
        CVLoginAPI::getSdkCodeWithNumber(
            number, name, type,
            [success](const CVBaseResponse& response) {
                if (success)
                    success(response.mesage.description());
            },
            [failed](const Value& message) {
                if (failed)
                    failed(message.string().value_or(std::string()));
            });
    };
    services->postCoupon = [](const std::string& path, const PageServices::Params& params,
                              std::function<void(const Value&)> success, std::function<void()> failure) {
        NetWorkManager::sharedInstance().PostCouponURL(
            path, dictionaryOf(params), [success](const Value& reply) { deliver(reply, success); },
            [failure](const ChannelHttpError&) {
                if (failure)
                    failure();
            });
    };
    services->postForm = [](const std::string& path, const PageServices::Params& params,
                            std::function<void(const Value&)> success, std::function<void()> failure) {
        KVDTmqNetTool::sharedTool().PostWithURLString(
            path, dictionaryOf(params), [success](const Value& reply) { deliver(reply, success); },
            [failure](const ChannelHttpError&) {
                if (failure)
                    failure();
            });
    };
    services->postRealName = [](const std::string& realName, const std::string& number,
                                std::function<void(const RealNameValues&)> success, PageServices::Failure failed) {
        CVLoginAPI::postRealNameToServerWithRealName(
            realName, number,
            [success](const rzResult& result) {
                RealNameValues values;
                values.rzStatus = descriptionOrEmpty(result.rzStatus);
                values.isMustRZ = result.isMustRZ;
                values.lmitTime = descriptionOrEmpty(result.lmitTime);
                if (success)
                    success(values);
            },
            [failed](const Value& message) {
                if (failed)
                    failed(message.string().value_or(std::string()));
            });
    };
    services->setIsRz = [](const std::string& status) { ShareVale::sharedInstance().setIsRz(status); };
    services->xiaohaoNickName = [] { return textOr(ShareVale::sharedInstance().xiaohao_nickName); };
    services->isNotAutoLogin = [] { return ShareVale::sharedInstance().isNotAutoLogin(); };
    services->setIsNotAutoLogin = [](bool value) { ShareVale::sharedInstance().setIsNotAutoLogin(value); };
    services->isHideSuspend = [] { return ShareVale::sharedInstance().isHideSuspend; };
    services->setIsHideSuspend = [](bool value) { ShareVale::sharedInstance().isHideSuspend = value; };
    services->showHelperBall = [] { KVDHelperBtn::show(); };
    services->sdkVersion = std::string(CVApiConstants::kSdkVersion);
    services->taskPageKey = ChannelSettings::shared().taskPageKey;
    services->serviceChatUrl = ChannelSettings::shared().serviceChatUrl;
    return services;
}

} // namespace ostrel::channel
