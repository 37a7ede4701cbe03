#pragma once

// The aggregation SDK's plugin of this channel: shows three refusals of the SDK's service
// in a one-button alert. A login refused as disabled (error id 30001) and a role created at
// or after the service stopped new roles end the application through its normal stop
// steps when the button is pressed; a refused order (error id 1000) only closes the alert.
// Keeps no state. Main thread only.

#include "platform/vendor/ChannelPluginHooks.h"
#include "sdk/channel/core/state/Value.h"

#include <memory>

namespace ostrel::platform {
class ViewController;
}

namespace ostrel::channel {

class LoginDisablePrompt : public platform::ChannelPluginHooks {
public:
    static constexpr const char* kClassName = "LoginDisablePrompt";
    static constexpr long long kLoginDisabledId = 30001;
    static constexpr long long kOrderRefusedId = 1000;
    static constexpr const char* kRoleStoppedMessage = "由于游戏运营调整,新角色暂时无法进行游戏,给您带来不便敬请见谅。";

    static LoginDisablePrompt& sharedInstance();
    // Makes the class known to the aggregation SDK under its name.
    static void registerPluginClass();

    bool respondsToCheckLoginResult() const override { return true; }
    void checkLoginResult(std::string_view arrayJson) override;
    bool respondsToGetOrderResult() const override { return true; }
    void relvoGetOrderResult(std::string_view arrayJson) override;
    bool respondsToConfirmCreateRole() const override { return true; }
    void comfirmAbleCreatRoleWithResult(std::string_view arrayJson) override;

private:
    LoginDisablePrompt() = default;
    static std::shared_ptr<platform::ViewController> rootViewController();
    static void refusalAlert(const Value& array, long long errorId, bool endsApplication);
    static void showEndingAlert(const std::string& message, bool endsApplication);
};

} // namespace ostrel::channel
