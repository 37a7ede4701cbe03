/*
 * Shows one button and decides at each tap where it leads: the box app if the system can open its
 * scheme, otherwise the download page. The game id goes with the first address and the channel id
 * with the second, both percent-encoded.
 */
#include "sdk/channel/core/login/CVQuickLoginView.h"

#include "platform/foundation/UrlOpener.h"
#include "platform/ui/Button.h"
#include "sdk/channel/core/ui/OutsideOpen.h"

namespace ostrel::channel {

CVQuickLoginView::CVQuickLoginView(std::shared_ptr<const PageServices> services)
    : View(platform::Rect {0, 0, 300, 270})
    , m_services(std::move(services))
{
}

std::shared_ptr<CVQuickLoginView> CVQuickLoginView::make(std::shared_ptr<const PageServices> services)
{
    auto page = std::make_shared<CVQuickLoginView>(std::move(services));
    auto button = std::make_shared<platform::Button>(platform::Rect {20, 110, 260, 44});
    button->setTitle("盒子登录");
    std::weak_ptr<View> weak = page;
    // A weak capture, since the page owns the button that stores this handler.
    button->addTouchUpInside([weak] {
        if (auto self = std::static_pointer_cast<CVQuickLoginView>(weak.lock()))
            self->doBtnClick();
    });
    page->addSubview(button);
    return page;
}

void CVQuickLoginView::doBtnClick()
{
    const std::string gameID = valueOf(m_services->gameID);
    // The game id goes into another app's address: encoded, so it cannot change what that app is asked.
    const std::string handOver = std::string(kBoxAppScheme) + "quickLogin&" + percentEncode(gameID);
    auto& opener = platform::UrlOpener::shared();
    if (opener.canOpenURL(handOver)) {
        opener.openURL(handOver);
        // Returning here keeps the download page from opening on top of the hand-over.
        return;
    }
    const std::string chanelid = valueOf(m_services->chanelid);
    openOutside(m_services->boxDownloadUrl + "?ag=" + percentEncode(chanelid));
}

} // namespace ostrel::channel
