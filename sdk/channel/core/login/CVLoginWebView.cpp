/*
 * Builds a 300 by 310 panel whose web view sits under a 40-high strip with the title and buttons.
 * Panels come from make(): the constructor sets only the frame, and the label, buttons and web
 * view are created afterwards. The setters keep their value and pass it on to the matching child
 * if it exists. As the web view's navigation delegate, the panel answers each policy question with
 * a check of the address, while load starts and failures are just logged.
 */
#include "sdk/channel/core/login/CVLoginWebView.h"

#include "platform/foundation/UrlOpener.h"
#include "platform/net/UrlRequest.h"
#include "sdk/channel/core/state/URLEncode.h"
#include "sdk/channel/core/ui/OutsideOpen.h"
#include "sdk/channel/core/ui/SdkImages.h"
#include "sdk/channel/core/ui/UiLog.h"

namespace ostrel::channel {

CVLoginWebView::CVLoginWebView(const platform::Rect& frame)
    : View(frame)
{
}

std::shared_ptr<CVLoginWebView> CVLoginWebView::make()
{
    auto panel = std::make_shared<CVLoginWebView>(platform::Rect {0, 0, 300, 310});
    panel->m_titleL = std::make_shared<platform::Label>(platform::Rect {50, 0, 200, 40});
    panel->addSubview(panel->m_titleL);
    auto back = std::make_shared<platform::Button>(platform::Rect {10, 8, 25, 25});
    back->setImage(sdkImageNamed("CV_nav_back.png"));
    // The panel owns the button and the button owns its handler, so a strong capture here would
    // form a cycle and keep the panel alive for good.
    std::weak_ptr<View> weak = panel;
    back->addTouchUpInside([weak] {
        if (auto self = std::static_pointer_cast<CVLoginWebView>(weak.lock()))
            self->goBack();
    });
    panel->addSubview(back);
    panel->m_moreBtn = std::make_shared<platform::Button>(platform::Rect {265, 8, 25, 25});
    panel->m_moreBtn->setImage(sdkImageNamed("cv_tab_webMore.png"));
    panel->m_moreBtn->setHidden(true);
    panel->m_moreBtn->addTouchUpInside([weak] {
        if (auto self = std::static_pointer_cast<CVLoginWebView>(weak.lock()))
            self->doMoreBtnClick();
    });
    panel->addSubview(panel->m_moreBtn);
    panel->m_webView = std::make_shared<platform::WebView>(platform::Rect {0, 40, 300, 270});
    panel->m_webView->setOpaque(false);
    // This pointer shares the panel's ownership count but points at its delegate base, so it
    // creates no second owner.
    panel->m_webView->setNavigationDelegate(
        std::shared_ptr<platform::WebNavigationDelegate>(panel,
                                                         static_cast<platform::WebNavigationDelegate*>(panel.get())));
    panel->addSubview(panel->m_webView);
    return panel;
}

void CVLoginWebView::setName(const std::string& name)
{
    m_name = name;
    if (m_titleL)
        m_titleL->setText(name);
}

void CVLoginWebView::setUrl(const std::string& url)
{
    // Stored before the web view check because doMoreBtnClick reads it. After the player follows
    // links inside the page, that button still opens the address last set here.
    m_url = url;
    if (!m_webView)
        return;
    platform::UrlRequest request;
    request.url = url;
    m_webView->loadRequest(request);
}

void CVLoginWebView::setIsShowMore(bool show)
{
    m_isShowMore = show;
    if (m_moreBtn)
        m_moreBtn->setHidden(!show);
}

void CVLoginWebView::goBack()
{
    removeFromSuperview();
}

void CVLoginWebView::doMoreBtnClick()
{
    if (URLEncode::isURL(m_url))
        openOutside(m_url);
}

void CVLoginWebView::decidePolicyForNavigationAction(platform::WebView&, const platform::NavigationAction& action,
                                                     std::function<void(platform::NavigationActionPolicy)> decide)
{
    // Each path answers decide once; the return after Cancel keeps Allow from following it. The
    // log line gets the scheme alone, not the whole address.
    if (!isWebAddress(action.url)) {
        uiLog("拒绝加载非网页地址: " + platform::UrlOpener::schemeOf(action.url));
        decide(platform::NavigationActionPolicy::Cancel);
        return;
    }
    decide(platform::NavigationActionPolicy::Allow);
}

void CVLoginWebView::didStartProvisionalNavigation(platform::WebView&, const platform::Navigation&)
{
    uiLog("开始加载");
}

void CVLoginWebView::didFailNavigation(platform::WebView&, const platform::Navigation&, const platform::WebError&)
{
    uiLog("加载失败");
}

void CVLoginWebView::didFailProvisionalNavigation(platform::WebView&, const platform::Navigation&,
                                                  const platform::WebError&)
{
    uiLog("加载失败");
}

} // namespace ostrel::channel
