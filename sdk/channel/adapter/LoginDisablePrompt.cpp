#include "sdk/channel/adapter/LoginDisablePrompt.h"

#include "platform/app/Application.h"
#include "platform/ui/Window.h"
#include "platform/vendor/ChannelPluginDriver.h"
#include "sdk/channel/adapter/AlertTool.h"
#include "sdk/channel/core/ui/PageServices.h"

#include <cstdlib>

namespace ostrel::channel {

namespace {

// The array the aggregation SDK hands a hook; text that is no JSON reads as nil.
Value arrayOf(std::string_view json)
{
    return Value::fromJson(json).value_or(Value());
}

// A value read as a double, as the SDK reads a number or a text (up to a NUL); anything else,
// a boolean too, is 0.
double doubleValue(const Value& value)
{
    if (value.type() == Value::Type::Integer || value.type() == Value::Type::Real)
        return value.doubleValue();
    if (auto text = value.string())
        return std::strtod(text->c_str(), nullptr);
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

void LoginDisablePrompt::refusalAlert(const Value& array, long long errorId, bool endsApplication)
{
    const Value::Array* items = array.asArray();
    if (!items || items->size() < 2)
        return;
    const Value& error = (*items)[1]["error"];
    if (!error.isDictionary() || error["id"].isNil())
        return;
    if (replyInt(error, "id") != errorId)
        return;
    showEndingAlert(replyText(error, "message"), endsApplication);
}

void LoginDisablePrompt::checkLoginResult(std::string_view arrayJson)
{
    refusalAlert(arrayOf(arrayJson), kLoginDisabledId, true);
}

void LoginDisablePrompt::relvoGetOrderResult(std::string_view arrayJson)
{
    refusalAlert(arrayOf(arrayJson), kOrderRefusedId, false);
}

void LoginDisablePrompt::comfirmAbleCreatRoleWithResult(std::string_view arrayJson)
{
    const Value array = arrayOf(arrayJson);
    const Value::Array* items = array.asArray();
    if (!items || items->size() < 3)
        return;
    const double createTime = doubleValue((*items)[2]);
    if (createTime == 0)
        return;
    const double stopTime = doubleValue((*items)[1]["data"]["created_at"]);
    if (stopTime == 0 || createTime < stopTime)
        return;
    std::string message = kRoleStoppedMessage;
    // The message is taken up to a NUL, as a C text is.
    if (auto text = (*items)[1]["error"]["message"].string(); text && !text->empty())
        message = text->c_str();
    showEndingAlert(message, true);
}

} // namespace ostrel::channel
