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
    // Headless the log is the screen: what the person is told is read there.
    nativeLog(LogLevel::Info, "toast: %s", text->c_str());
    platform::Toast::show(window, *text);
}

} // namespace ostrel
