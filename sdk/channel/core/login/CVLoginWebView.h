#pragma once

// The web panel shown over the real-name panel: a title, a back button that takes the
// panel down (it is reused with its last page), and an optional button that opens the
// page outside. Addresses come from the server: only web pages load, and the outside
// open takes only what may be opened outside.

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

#include <memory>
#include <string>

namespace ostrel::channel {

class CVLoginWebView : public platform::View, public platform::WebNavigationDelegate {
public:
    static constexpr const char* kClassName = "CVLoginWebView";
    static std::shared_ptr<CVLoginWebView> make();

    explicit CVLoginWebView(const platform::Rect& frame);

    void setName(const std::string& name);
    void setUrl(const std::string& url);
    void setIsShowMore(bool show);
    const std::string& name() const { return m_name; }
    const std::string& url() const { return m_url; }

    void goBack();
    void doMoreBtnClick();

    std::shared_ptr<platform::WebView> webView() const { return m_webView; }
    std::shared_ptr<platform::Button> moreBtn() const { return m_moreBtn; }
    std::shared_ptr<platform::Label> titleL() const { return m_titleL; }

    void decidePolicyForNavigationAction(platform::WebView&, const platform::NavigationAction& action,
                                         std::function<void(platform::NavigationActionPolicy)> decide) override;
    void didStartProvisionalNavigation(platform::WebView&, const platform::Navigation&) override;
    void didFailNavigation(platform::WebView&, const platform::Navigation&, const platform::WebError&) override;
    void didFailProvisionalNavigation(platform::WebView&, const platform::Navigation&,
                                      const platform::WebError&) override;

private:
    std::string m_name;
    std::string m_url;
    bool m_isShowMore = false;
    std::shared_ptr<platform::WebView> m_webView;
    std::shared_ptr<platform::Button> m_moreBtn;
    std::shared_ptr<platform::Label> m_titleL;
};

} // namespace ostrel::channel
