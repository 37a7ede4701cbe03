#pragma once

// The login window: a window of its own over the game (shown, never made key) whose root
// is a navigation stack holding this controller. It runs a whole login: the three tabbed
// pages, the automatic login with the stored account, one-click registration, the 1-second
// gate to the real-name panel or the announcement, the sub-account chooser, and finally the
// result, the helper ball and the closing fade. Each pass that ends with a sub-account calls
// the success block once; each failed attempt calls the failure block once and leaves the
// window open for another try. Main thread only.

#include "platform/app/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "sdk/channel/core/CorvaneSDKBlocks.h"
#include "sdk/channel/core/login/GetNotice.h"
#include "sdk/channel/core/login/LoginResult.h"
#include "sdk/channel/core/ui/CVBaseVC.h"
#include "sdk/channel/core/ui/PageServices.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ostrel::channel {

struct ChannelServices;
class CVLoginRzView;
class CVLoginWebView;
class CVNoticeVC;
class CVPhoneLoginView;
class CVPwdLoginView;
class CVRandomLoginView;
class CVSubView;
struct CVSubViewModel;

class CVLoginVC : public CVBaseVC {
public:
    static constexpr const char* kClassName = "CVLoginVC";
    static constexpr const char* kStoryboard = "CVUserShow";
    static constexpr int kPhoneTab = 10;
    static constexpr int kPwdTab = 11;
    static constexpr int kRandomTab = 12;
    static constexpr double kPanelWidth = 300;
    static constexpr double kPanelHeight = 330;
    static constexpr double kTabsHeight = 50;

    // Makes the agreement page (a web page with a title, pushed on the login window's stack);
    // the user-centre layer, which owns the SDK's web page, provides it.
    using WebPageMaker =
        std::function<std::shared_ptr<platform::ViewController>(const std::string& name, const std::string& url)>;
    static void setWebPageMaker(WebPageMaker maker);

    // Opens a new login window on the services with the two blocks; answers its controller.
    static std::shared_ptr<CVLoginVC>
    loadAlterLoginVCResultSuccess(ChannelServices& services, CorvaneLoginSuccess success, LoginWindowFailed failed);
    // The services the window's pages and panels use; the SDK's own unless a test sets others
    // (before the next window opens).
    static void setPageServicesForTesting(std::shared_ptr<const PageServices> services);

    explicit CVLoginVC(ChannelServices& services);
    ~CVLoginVC() override;

    CorvaneLoginSuccess SuccessBlock;
    LoginWindowFailed FailedBlock;

    std::shared_ptr<platform::Window> keyWindow() const { return m_keyWindow; }
    std::shared_ptr<platform::View> loginView()
    {
        view();
        return m_loginView;
    }
    std::shared_ptr<platform::View> btnsView()
    {
        view();
        return m_btnsView;
    }
    std::shared_ptr<platform::View> indicator()
    {
        view();
        return m_indicator;
    }
    std::shared_ptr<platform::ScrollView> scrollView()
    {
        view();
        return m_scrollView;
    }
    std::shared_ptr<platform::Button> nowBtn() const { return m_nowBtn.lock(); }
    std::shared_ptr<CVPhoneLoginView> phoneView() const { return m_phoneView; }
    std::shared_ptr<CVPwdLoginView> pwdView() const { return m_pwdView; }
    std::shared_ptr<CVRandomLoginView> randomView() const { return m_randomView; }
    std::shared_ptr<CVLoginRzView> rzView() const { return m_rzView; }
    std::shared_ptr<CVLoginWebView> webView() const { return m_webView; }
    std::shared_ptr<CVSubView> subNameView() const { return m_subNameView; }
    std::shared_ptr<CVNoticeVC> noticeVC() const { return m_noticeVC; }
    const std::shared_ptr<LoginResult>& loginData() const { return m_loginData; }

    void pwdLoginWithName(const std::string& name, const std::string& pwd);
    void phoneLoginWithNumber(const std::string& number, const std::string& code);
    void doRegisterWithName(const std::string& name, const std::string& pwd);
    void quickLogin();
    void initGameView();
    void ShowOrHideNotice();
    void goToSuNameVC();
    void callBackLoginWithModel(const CVSubViewModel& model);
    void loginSuccessLogintime(const std::string& loginTime, const std::string& userName, const std::string& sign,
                               const std::shared_ptr<LoginResult>& loginData);
    void loginFailedMessage(const CorvaneLoginFailure& failure);
    void goBackToPreviousWindow();
    void doTypeBtnClick(const std::shared_ptr<platform::Button>& button);
    void goToProtocalVcWithName(const std::string& name, const std::string& url);
    void goToDetailWebVc();
    void goToReceiveWebVcWithUrl(const std::string& url);

    bool shouldAutorotate() const override { return false; }

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void _initUI();
    void _initScrollView();
    void springPanelIn();
    // Puts an account the box app offered into the password page.
    void takeQuickLoginOffer();
    void accountLogin(bool phone, const std::string& first, const std::string& second);
    void showNotice(const GetNotice& notice);
    void showWebPanel(const std::string& name, const std::string& url, bool showMore);
    std::shared_ptr<CVLoginVC> self();

    ChannelServices& m_channel;
    std::shared_ptr<const PageServices> m_services;
    std::shared_ptr<platform::Window> m_keyWindow;
    std::shared_ptr<platform::View> m_loginView;
    std::shared_ptr<platform::View> m_btnsView;
    std::shared_ptr<platform::Button> m_oneBtn;
    std::weak_ptr<platform::Button> m_nowBtn;
    std::shared_ptr<platform::View> m_indicator;
    std::shared_ptr<platform::ScrollView> m_scrollView;
    std::shared_ptr<CVPhoneLoginView> m_phoneView;
    std::shared_ptr<CVPwdLoginView> m_pwdView;
    std::shared_ptr<CVRandomLoginView> m_randomView;
    std::shared_ptr<CVLoginRzView> m_rzView;
    std::shared_ptr<CVLoginWebView> m_webView;
    std::shared_ptr<CVSubView> m_subNameView;
    std::shared_ptr<CVNoticeVC> m_noticeVC;
    std::shared_ptr<LoginResult> m_loginData;
    std::string m_name;
    std::string m_pwd;
    bool m_finished = false;
    std::optional<platform::NotificationCenter::Token> m_quickLoginObserver;
};

} // namespace ostrel::channel
