#pragma once

// The mine page, the user centre's first tab: the account overview from "sdkhomexiao/index"
// (avatar, badges, nickname, account, chosen sub-account, balances, coupons, unread
// messages, phone and real-name rows), the account panels on a dimmed cover, the two
// switches, copying the account, logging out, and the entries to the other user-centre
// pages. Its scene is built in code; the outlets keep their names. A reply the page cannot
// read (a "c" or "uinfo" that is no dictionary) is treated like a refusal: the page keeps
// what it showed. Main thread only.

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "sdk/channel/core/ui/PageServices.h"
#include "sdk/channel/ucenter/mine/CVSuUserInfoModel.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ostrel::channel {

class CVLoginRzView;
class CVLoginWebView;
class CVSuBangView;
class CVSuForgetView;
class CVSuJieView;

class CVSuUserVC : public platform::ViewController {
public:
    static constexpr const char* kClassName = "CVSuUserVC";
    static constexpr const char* kStoryboard = "CVSuTabBarVC";
    static constexpr const char* kOverviewPath = "sdkhomexiao/index";
    // The shortcut buttons of btnsView.
    enum ShortcutTag { BoxTag = 10, MessagesTag = 11, ChatTag = 12, BookingsTag = 13 };

    explicit CVSuUserVC(std::shared_ptr<const PageServices> services);

    std::function<void()> logoutBlock;

    // Outlets.
    std::shared_ptr<platform::ScrollView> scrollView;
    std::shared_ptr<platform::View> userView, couponView, btnsView, infoView, setView;
    std::shared_ptr<platform::ImageView> onePic, twoPic, iconView, vipPic, payPic;
    std::shared_ptr<platform::Label> nickL, nameL, xiaohao_nickL, ptbL, djqL, xinL, couponMoneyL, couponNumL, msgNumL,
        mobileTitleL, mobileL, rzL, versionL;
    std::shared_ptr<platform::Button> autoLoginBtn, suspendStatusBtn;
    // The horizontal offset of payPic.
    double payPicLeft = 5;

    // The overview of the last successful reply; null before one.
    const CVSuUserInfoModel* info() const { return m_info ? &*m_info : nullptr; }
    bool isBang() const { return m_isBang; }
    void setIsBang(bool bang);
    bool isRz() const { return m_isRz; }
    void setIsRz(bool rz);

    void loadData();
    void setUpUI();

    // Actions.
    void goToWebVc();
    void goToCouponVc();
    void goToPtbVc();
    void goToBillVc();
    void goToStarsVc();
    void goToSubNameVC();
    void goToOtherVC(platform::Button& button);
    void showBangView();
    void goToRz();
    void showForgetView();
    void doCopy();
    void doAutoLoginBtnClick(platform::Button& button);
    void doShowOrHideSuspenBtn(platform::Button& button);
    void goBack();
    void doLogout();
    void goToDetailWebVc();
    void goToReceiveWebVcWithUrl(const std::string& url);

    // What the message centre runs when a message is read: the badge goes down by one.
    void messageRead();
    // The one-time layout step (cards' corners and shadows, the shortcuts' actions and
    // layout); run when the page first appears, as the first layout pass does.
    void viewDidLayoutSubviews();

    // The panels, made on first use.
    std::shared_ptr<platform::View> coverView();
    std::shared_ptr<CVLoginRzView> rzView();
    std::shared_ptr<CVSuBangView> bangView();
    std::shared_ptr<CVSuJieView> jieView();
    std::shared_ptr<CVSuForgetView> forgetView();
    std::shared_ptr<CVLoginWebView> webView();

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void _initUI();
    void showOnCover(const std::shared_ptr<platform::View>& panel);
    void toast(const std::string& text);
    void push(const std::shared_ptr<platform::ViewController>& page);
    void pushBill(bool isPtb, bool isStars);
    std::shared_ptr<platform::ViewController> userCentreScene(const std::string& identifier);
    std::shared_ptr<platform::Button> addButton(const std::shared_ptr<platform::View>& parent,
                                                const platform::Rect& frame, const std::string& title,
                                                std::function<void(CVSuUserVC&, platform::Button&)> action);
    std::shared_ptr<platform::Label> addLabel(const std::shared_ptr<platform::View>& parent,
                                              const platform::Rect& frame);

    std::shared_ptr<const PageServices> m_services;
    std::optional<CVSuUserInfoModel> m_info;
    bool m_isBang = false;
    bool m_isRz = false;
    bool m_isLayout = false;
    bool m_isFirst = false;
    std::shared_ptr<platform::View> m_coverView;
    std::shared_ptr<CVLoginRzView> m_rzView;
    std::shared_ptr<CVSuBangView> m_bangView;
    std::shared_ptr<CVSuJieView> m_jieView;
    std::shared_ptr<CVSuForgetView> m_forgetView;
    std::shared_ptr<CVLoginWebView> m_webView;
};

} // namespace ostrel::channel
