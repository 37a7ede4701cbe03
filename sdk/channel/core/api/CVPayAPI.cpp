#include "sdk/channel/core/api/CVPayAPI.h"

#include "sdk/channel/core/ShareVale.h"
#include "sdk/channel/core/api/CVApiConstants.h"
#include "sdk/channel/core/api/NetWorkManager.h"

namespace ostrel::channel {

void CVPayAPI::doGetSdkInfo(std::function<void(const Value& data)> success,
                            std::function<void(const Value& message)> failed)
{
    ShareVale& share = ShareVale::sharedInstance();
    Value parameters = Value::dictionary();
    parameters.set("z", share.appID());
    parameters.set("x", "ios");
    parameters.set("v", std::string(CVApiConstants::kSdkVersion));
    parameters.set("g", share.gameID());
    parameters.set("f", share.chanelid());
    NetWorkManager::sharedInstance().PostCouponURL(
        "Service/getkefu", parameters,
        [success](const Value& reply) {
            if (reply["code"].intValue() == 1 && success)
                success(reply["data"]);
        },
        [failed](const ChannelHttpError&) {
            if (failed)
                failed("服务器错误");
        });
}

} // namespace ostrel::channel
