#include "sdk/account/values/AccountToast.h"

#include "platform/app/Application.h"
#include "platform/app/ApplicationDelegate.h"
#include "platform/ui/Toast.h"
#include "runtime/core/Log.h"

namespace ostrel {

void showAccountToast(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return;
    auto delegate = platform::Application::shared().delegate();
    auto window = delegate ? delegate->window() : nullptr;
    if (!window) {
        nativeLog(LogLevel::Warning, "VIZeriVUR: no application window for the message: %s", text->c_str());
        return;
    }
    platform::Toast::show(window, *text);
}

} // namespace ostrel
