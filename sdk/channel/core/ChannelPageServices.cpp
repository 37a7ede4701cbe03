/*
 * Turns the started services into the bundle of callables and fixed texts that the pages use.
 * Callables that read the store go to it at each call, while the values from the settings are
 * taken once, when the bundle is made. Requests go out through the login API or one of two
 * transports, and their answers pass through small adapters that reduce them to simple types and
 * skip a callback the page left empty. The bundle does not own the services, so they must outlive
 * it and its callables.
 */
#include "sdk/channel/core/ChannelPageServices.h"

#include "platform/device/Device.h"
#include "sdk/channel/core/ball/KVDHelperBtn.h"
#include "sdk/channel/core/login/CVLoginAPI.h"
#include "sdk/channel/core/net/CVApiConstants.h"
#include "sdk/channel/core/net/KVDTmqNetTool.h"
#include "sdk/channel/core/net/NetWorkManager.h"
#include "sdk/channel/core/state/ChannelServices.h"
#include "sdk/channel/core/state/ChannelSettings.h"
#include "sdk/channel/core/state/ShareVale.h"

namespace ostrel::channel {

namespace {

// An unset text and an empty one look the same to a page.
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

// A dictionary or a list reaches the page as it came (the gift list is a list); any other
// reply reaches it as an empty dictionary, as a nil reply reads as empty on the phone; so
// does one holding a real JSON cannot carry (a number past a double's range reads as
// infinite), which the pages have never been handed.
void deliver(const Value& reply, const std::function<void(const Value&)>& success)
{
    if (!success)
        return;
    // toJson() serves only as a test here: its result is dropped and the page gets the original
    // value.
    if ((reply.isDictionary() || reply.isArray()) && reply.toJson())
        success(reply);
    else
        success(Value::dictionary());
}

} // namespace

std::shared_ptr<const PageServices> channelPageServices(ChannelServices& channel)
{
    auto services = std::make_shared<PageServices>();
    services->channel = &channel;
    // Capturing this local reference by reference binds the store itself, so the lambdas stay
    // valid after this function returns, for as long as the store exists.
    ShareVale& share = channel.share;
    services->userName = [&share] { return textOr(share.userName()); };
    services->appID = [&share] { return textOr(share.appID()); };
    services->gameID = [&share] { return textOr(share.gameID()); };
    services->chanelid = [&share] { return textOr(share.chanelid()); };
    services->iosWapBoxUrl = [&share] { return textOr(share.iosWapBoxUrl); };
    services->phoneType = [&share] { return textOr(share.phoneType()); };
    services->setXiaohaoNickName = [&share](const std::string& name) { share.xiaohao_nickName = name; };
    // The chosen sub-account, as the gift requests send it; none chosen sends an empty value.
    services->xiaohaoId = [&share] {
        // An id of another type, such as null or a dictionary, counts as none chosen.
        const Value& id = share.xiaohao_id;
        return id.isString() || id.isNumber() ? id.description() : std::string();
    };
    services->advertisingIdentifier = [] { return platform::Device::advertisingIdentifier(); };
    // Taken now and not on each read, so a later change of the settings shows only in a newly made
    // bundle.
    services->apiBaseUrl = channel.settings.apiBaseUrl;
    services->boxDownloadUrl = CVApiConstants::boxDownloadPage(channel.settings);
    services->getSdkCode = [&channel](const std::string& number, const std::string& name, const std::string& type,
                                      std::function<void(const std::string&)> success, PageServices::Failure failed) {
        // The CVLoginAPI is a temporary that is gone once the call returns, so the callbacks hold
        // their own copies of the page's functions and nothing of this scope.
        CVLoginAPI(channel).getSdkCodeWithNumber(
            number, name, type,
            [success](const CVBaseResponse& response) {
                if (success)
                    success(response.mesage.description());
            },
            [failed](const Value& message) {
                // A failure message that is not a string reaches the page as an empty text.
                if (failed)
                    failed(message.string().value_or(std::string()));
            });
    };
    // The capture refers to the transport itself. Both outcomes are wrapped, so a page may pass an
    // empty function for either one.
    services->postCoupon = [&network = channel.network](const std::string& path, const PageServices::Params& params,
                                                        std::function<void(const Value&)> success,
                                                        std::function<void()> failure) {
        network.PostCouponURL(
            path, dictionaryOf(params), [success](const Value& reply) { deliver(reply, success); },
            [failure](const ChannelHttpError&) {
                // The HTTP error is dropped: the page learns that the request failed, but not why.
                if (failure)
                    failure();
            });
    };
    // Works as postCoupon does, with the same filtering of replies by deliver(), but over the form
    // transport.
    services->postForm =
        [&formNetwork = channel.formNetwork](const std::string& path, const PageServices::Params& params,
                                             std::function<void(const Value&)> success, std::function<void()> failure) {
            formNetwork.PostWithURLString(
                path, dictionaryOf(params), [success](const Value& reply) { deliver(reply, success); },
                [failure](const ChannelHttpError&) {
                    if (failure)
                        failure();
                });
        };
    services->postRealName = [&channel](const std::string& realName, const std::string& number,
                                        std::function<void(const RealNameValues&)> success,
                                        PageServices::Failure failed) {
        CVLoginAPI(channel).postRealNameToServerWithRealName(
            realName, number,
            [success](const rzResult& result) {
                // The result is copied into the page's own struct, with status and time limit as
                // texts, so the page does not depend on the login API's types.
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
    services->setIsRz = [&share](const std::string& status) { share.setIsRz(status); };
    // Reads the field that setXiaohaoNickName writes, so a name set by one page is seen by the
    // next.
    services->xiaohaoNickName = [&share] { return textOr(share.xiaohao_nickName); };
    services->isNotAutoLogin = [&share] { return share.isNotAutoLogin(); };
    services->setIsNotAutoLogin = [&share](bool value) { share.setIsNotAutoLogin(value); };
    services->isHideSuspend = [&share] { return share.isHideSuspend; };
    services->setIsHideSuspend = [&share](bool value) { share.isHideSuspend = value; };
    // Uses the services this bundle was made over and does not go back to the entry for them.
    services->showHelperBall = [&channel] { KVDHelperBtn::show(channel); };
    services->sdkVersion = std::string(CVApiConstants::kSdkVersion);
    services->taskPageKey = channel.settings.taskPageKey;
    services->serviceChatUrl = channel.settings.serviceChatUrl;
    return services;
}

} // namespace ostrel::channel
