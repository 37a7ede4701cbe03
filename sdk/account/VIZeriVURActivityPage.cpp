// The facade's activity page: the maker's web page for an activity entry, shown in the SDK's web
// view over the host's controller.

#include "platform/app/Application.h"
#include "platform/app/ApplicationDelegate.h"
#include "platform/foundation/PercentCoding.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "sdk/account/VIZeriVUR.h"
#include "sdk/account/values/AccountLog.h"
#include "sdk/account/web/VIZeriVURWebView.h"

namespace ostrel {

void VIZeriVUR::openActPageWithController(const std::shared_ptr<platform::ViewController>& controller,
                                          const std::string& entryId, const std::string& entryType,
                                          const std::string& showScreen,
                                          const std::shared_ptr<VIZeriVURDelegate>& delegate)
{
    m_viZeriVURWebView = VIZeriVURWebView::create(*m_state);
    m_viZeriVURWebView->setOutLoginDelegate(delegate);

    if (!webBaseUrl()) {
        logError("VIZeriVUR: the activity page cannot open: no acceptable web base address is set");
        return;
    }
    std::string base = *webBaseUrl();
    if (!base.empty() && base.back() == '/')
        base.pop_back();
    // Encoded, so an entry id cannot add parameters of its own; the token's place holds "(null)"
    // without a login.
    std::optional<std::string> token = m_logonModel ? m_logonModel->token() : std::nullopt;
    std::string address = base + "/view/activityPage/global.html?"
        + "from=ios&token=" + platform::percentEncodeUnreserved(describeText(token)) + "&entryId="
        + platform::percentEncodeUnreserved(entryId) + "&entryType=" + platform::percentEncodeUnreserved(entryType)
        + "&showScreen=" + platform::percentEncodeUnreserved(showScreen);
    m_viZeriVURWebView->initWithUrl(address);

    auto appDelegate = platform::Application::shared().delegate();
    auto window = appDelegate ? appDelegate->window() : nullptr;
    if (window)
        m_viZeriVURWebView->setFrame(window->bounds());
    if (controller && controller->view())
        controller->view()->addSubview(m_viZeriVURWebView);
}

} // namespace ostrel
