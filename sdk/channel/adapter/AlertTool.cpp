/*
 * Presents an alert whose buttons report their position to one shared callback, and turns the code
 * in an account reply into a message for the user. The two functions keep no state between calls
 * apart from a constant table of texts, so they can be used in either order.
 */
#include "sdk/channel/adapter/AlertTool.h"

#include "platform/ui/AlertController.h"
#include "sdk/channel/core/ui/PageServices.h"
#include "sdk/channel/core/ui/UiLog.h"

#include <map>

namespace ostrel::channel {

void AlertTool::showAlertArrayWith(const std::shared_ptr<platform::ViewController>& controller,
                                   const std::string& title, const std::string& message,
                                   std::function<void(int index)> action,
                                   const std::vector<std::string>& buttonTitleArray)
{
    if (!controller)
        return;
    auto alert = platform::AlertController::make(title, message, platform::AlertController::Style::Alert);
    for (std::size_t i = 0; i < buttonTitleArray.size(); ++i) {
        // Each handler captures its own copy of the position: three titles report 0, 1 and 2.
        const int index = static_cast<int>(i);
        alert->addAction(
            {buttonTitleArray[i], platform::AlertAction::Style::Default, [action, index](const platform::AlertAction&) {
                 // Calling an empty std::function would throw, so without an action a press does
                 // nothing here.
                 if (action)
                     action(index);
             }});
    }
    alertLog(alert->title(), alert->message());
    controller->presentViewController(alert, true);
}

std::optional<std::string> AlertTool::showAlertStringWihtCode(const Value& dictionary)
{
    static const std::map<long long, std::string> texts {
        {-1, "密码错误"},
        {-2, "用户不存在"},
        {-10, "需要登录或登录已超时"},
        {-11, "短信验证码超时"},
        {-12, "短信验证码不正确"},
        {-13, "该手机已注册"},
        {-14, "服务器注册异常"},
        {-100, "不支持该操作"},
        {-1002, "版本不匹配"},
        {-1101, "昵称已存在"},
        {-1102, "该信息(手机号、微信、微博、QQ)已绑定其他账号"},
        {-1300, "查询数据为空"},
        {-1104, "您已成功参与该活动"},
    };
    // Code -13 gives "该手机已注册"; a code missing from the table, such as 5, falls through to the
    // reply's own message.
    auto found = texts.find(replyInt(dictionary, "code"));
    if (found != texts.end())
        return found->second;
    return dictionary["message"].string();
}

} // namespace ostrel::channel
