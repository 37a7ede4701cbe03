#include "sdk/channel/adapter/LoginDisablePrompt.h"

#include "platform/app/Application.h"
#include "platform/ui/Window.h"
#include "platform/vendor/ChannelPluginDriver.h"
#include "sdk/channel/adapter/AlertTool.h"
#include "sdk/channel/core/ui/PageServices.h"

#include <cstdlib>

namespace ostrel::channel {

namespace {

const rapidjson::Value* member(const rapidjson::Value& object, const char* key)
{
    if (!object.IsObject())
        return nullptr;
    auto found = object.FindMember(key);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

// A value read as a double, as the SDK reads a number or a text.
double doubleValue(const rapidjson::Value* value)
{
    if (!value)
        return 0;
    if (value->IsNumber())
        return value->GetDouble();
    if (value->IsString())
        return std::strtod(value->GetString(), nullptr);
    return 0;
}

} // namespace

LoginDisablePrompt& LoginDisablePrompt::sharedInstance()
{
    static LoginDisablePrompt* instance = new LoginDisablePrompt();
    return *instance;
}

void LoginDisablePrompt::registerPluginClass()
{
    platform::ChannelPluginRegistry::registerClass(kClassName, []() -> platform::ChannelPluginHooks& {
        return LoginDisablePrompt::sharedInstance();
    });
}

std::shared_ptr<platform::ViewController> LoginDisablePrompt::rootViewController()
{
    auto windows = platform::Application::shared().windows();
    return windows.empty() ? nullptr : windows.front()->rootViewController();
}

void LoginDisablePrompt::showEndingAlert(const std::string& message, bool endsApplication)
{
    AlertTool::showAlertArrayWith(rootViewController(), "提示", message,
                                  [endsApplication](int index) {
                                      if (index != 0 || !endsApplication)
                                          return;
                                      // The application ends through its stop steps, not by leaving the process here.
                                      platform::Application::shared().terminate(0);
                                  },
                                  {"确定"});
}

void LoginDisablePrompt::refusalAlert(const rapidjson::Value& array, long long errorId, bool endsApplication)
{
    if (!array.IsArray() || array.Size() < 2)
        return;
    const rapidjson::Value* error = member(array[1], "error");
    if (!error || !error->IsObject() || !member(*error, "id"))
        return;
    if (replyInt(*error, "id") != errorId)
        return;
    showEndingAlert(replyText(*error, "message"), endsApplication);
}

void LoginDisablePrompt::checkLoginResult(const rapidjson::Value& array)
{
    refusalAlert(array, kLoginDisabledId, true);
}

void LoginDisablePrompt::relvoGetOrderResult(const rapidjson::Value& array)
{
    refusalAlert(array, kOrderRefusedId, false);
}

void LoginDisablePrompt::comfirmAbleCreatRoleWithResult(const rapidjson::Value& array)
{
    if (!array.IsArray() || array.Size() < 3)
        return;
    const double createTime = doubleValue(&array[2]);
    if (createTime == 0)
        return;
    const rapidjson::Value* data = member(array[1], "data");
    const double stopTime = doubleValue(data ? member(*data, "created_at") : nullptr);
    if (stopTime == 0 || createTime < stopTime)
        return;
    std::string message = kRoleStoppedMessage;
    if (const rapidjson::Value* error = member(array[1], "error")) {
        const rapidjson::Value* text = member(*error, "message");
        if (text && text->IsString() && text->GetStringLength() > 0)
            message = text->GetString();
    }
    showEndingAlert(message, true);
}

} // namespace ostrel::channel
