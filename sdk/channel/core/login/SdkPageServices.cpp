/*
 * Connects the pages to the SDK's shared state and network calls through a set of functions, so
 * pages need not know either. Getters read ShareVale on every call, whereas the two addresses are
 * taken once when the set is built. Requests go out through parameters as a dictionary, and
 * replies come back through deliver as JSON or through message as plain text. Each wrapper tests
 * the page's callback before calling it, so a page may leave callbacks empty.
 */
#include "sdk/channel/core/login/SdkPageServices.h"

#include "sdk/channel/core/ChannelSettings.h"
#include "sdk/channel/core/ShareVale.h"
#include "sdk/channel/core/api/CVApiConstants.h"
#include "sdk/channel/core/api/CVLoginAPI.h"
#include "sdk/channel/core/api/KVDTmqNetTool.h"
#include "sdk/channel/core/api/NetWorkManager.h"

namespace ostrel::channel {

namespace {

// An unset value becomes empty text, so pages cannot tell the two apart.
std::string text(const ShareVale::Text& value)
{
    return value.value_or(std::string());
}

// A reply value as the message a page shows: nothing for nil.
std::string message(const Value& value)
{
    return value.isNil() ? std::string() : value.description();
}

// Builds the form both transports take; no params give an empty dictionary, not nil.
Value parameters(const PageServices::Params& params)
{
    Value dictionary = Value::dictionary();
    for (const auto& [key, value] : params)
        dictionary.set(key, value);
    return dictionary;
}

// The pages read replies as JSON documents; the transports hand over the SDK's values.
void deliver(const Value& reply, const std::function<void(const rapidjson::Value&)>& success)
{
    // Without a listener the conversion to JSON would be wasted work.
    if (!success)
        return;
    rapidjson::Document document;
    // If the value has no JSON form, the document stays null and success still runs. replyInt then
    // reads 0 and replyText empty text, so the page takes its refusal branch instead of waiting
    // forever.
    if (auto json = reply.toJson())
        document.Parse(json->c_str(), json->size());
    // Gives pages a plain null to test rather than whatever a broken parse left behind.
    if (document.HasParseError())
        document.SetNull();
    // The document dies when this function returns, so a page must copy out what it wants to keep.
    success(document);
}

} // namespace

std::shared_ptr<const PageServices> makeSdkPageServices()
{
    // Filled while still mutable and returned as const, so pages share one set and cannot swap its
    // functions.
    auto services = std::make_shared<PageServices>();
    // A function rather than a stored text: a page made before login still sees the account set
    // later.
    services->userName = [] { return text(ShareVale::sharedInstance().userName()); };
    services->appID = [] { return text(ShareVale::sharedInstance().appID()); };
    services->gameID = [] { return text(ShareVale::sharedInstance().gameID()); };
    services->chanelid = [] { return text(ShareVale::sharedInstance().chanelid()); };
    services->iosWapBoxUrl = [] { return text(ShareVale::sharedInstance().iosWapBoxUrl); };
    services->phoneType = [] { return text(ShareVale::sharedInstance().phoneType()); };
    services->advertisingIdentifier = [] { return text(ShareVale::sharedInstance().idfaStr()); };
    // Writes to the shared state, which works through the const set because only the function
    // object itself is const.
    services->setXiaohaoNickName = [](const std::string& name) { ShareVale::sharedInstance().xiaohao_nickName = name; };
    services->setIsRz = [](const std::string& rzStatus) { ShareVale::sharedInstance().setIsRz(rzStatus); };
    // Read once here, so the settings must be filled before this call; a later change does not
    // reach this set.
    services->apiBaseUrl = ChannelSettings::shared().apiBaseUrl;
    services->boxDownloadUrl = CVApiConstants::boxDownloadPage();

    services->getSdkCode = [](const std::string& number, const std::string& name, const std::string& type,
                              std::function<void(const std::string&)> success, PageServices::Failure failed) {
        // Only the reply's message reaches the page; its code is not passed on.
        CVLoginAPI::getSdkCodeWithNumber(
            number, name, type,
            [success](const CVBaseResponse& response) {
                if (success)
                    success(message(response.mesage));
            },
            [failed](const Value& reason) {
                if (failed)
                    failed(message(reason));
            });
    };
    // Carries the requests the pages send as coded, such as "loginxiao/xiaohao", while postForm
    // below carries form ones such as "Index/adddllog". Nothing here checks that choice, so the
    // page must call the right one for its path.
    services->postCoupon = [](const std::string& path, const PageServices::Params& params,
                              std::function<void(const rapidjson::Value&)> success, std::function<void()> failure) {
        NetWorkManager::sharedInstance().PostCouponURL(
            path, parameters(params), [success](const Value& reply) { deliver(reply, success); },
            [failure](const ChannelHttpError&) {
                // The error's details are dropped; the page learns only that the request failed.
                if (failure)
                    failure();
            });
    };
    services->postForm = [](const std::string& path, const PageServices::Params& params,
                            std::function<void(const rapidjson::Value&)> success, std::function<void()> failure) {
        // Same adapting as postCoupon, over the other transport.
        KVDTmqNetTool::sharedTool().PostWithURLString(
            path, parameters(params), [success](const Value& reply) { deliver(reply, success); },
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
                // The values are placed by position: status, the must flag, then the limit, so
                // this order has to follow the fields of RealNameValues.
                if (success)
                    success({message(result.rzStatus), result.isMustRZ, message(result.lmitTime)});
            },
            [failed](const Value& reason) {
                if (failed)
                    failed(message(reason));
            });
    };
    return services;
}

} // namespace ostrel::channel
