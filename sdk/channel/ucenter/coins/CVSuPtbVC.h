#pragma once

// The platform-coin top-up page: the user picks one of six preset amounts or
// types one, picks app pay or WeChat H5 pay, and pays; the page then reads the
// new balance from the server. A typed amount must be a positive decimal with
// at most one decimal place, and is sent with one ("5" goes as "5.0"): the
// amount charged is exactly the amount typed. The page never decides by itself
// that a payment went through; it reads the balance. Main thread only.

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ostrel::channel {

struct ChannelServices;

class CVSuPtbVC : public platform::ViewController, public platform::TextFieldDelegate {
public:
    static constexpr const char* kClassName = "CVSuPtbVC";
    static constexpr const char* kStoryboard = "CVSuTabBarVC";
    static constexpr const char* kInvalidAmount = "请输入有效金额";
    static constexpr int kFirstPriceTag = 10;

    // Tops up and reads the balance through the services.
    explicit CVSuPtbVC(ChannelServices& services);

    // Set by the presenter before the view loads: "avatar" (address) and "money" (balance).
    std::map<std::string, std::string> dataDic;
    // Told each new balance.
    std::function<void(const std::string& balance)> doRefreshBlock;

    // Outlets.
    std::shared_ptr<platform::ImageView> iconView() const { return m_iconView; }
    std::shared_ptr<platform::Label> nameL() const { return m_nameL; }
    std::shared_ptr<platform::Label> ptbL() const { return m_ptbL; }
    std::shared_ptr<platform::View> priceView() const { return m_priceView; }
    std::shared_ptr<platform::TextField> priceF() const { return m_priceF; }
    std::shared_ptr<platform::Button> alipayBtn() const { return m_alipayBtn; }
    std::shared_ptr<platform::Button> wxBtn() const { return m_wxBtn; }
    std::shared_ptr<platform::ImageView> alipayIcon() const { return m_alipayIcon; }
    std::shared_ptr<platform::ImageView> wxIcon() const { return m_wxIcon; }
    std::shared_ptr<platform::View> moneyView() const { return m_moneyView; }
    std::shared_ptr<platform::View> aliView() const { return m_aliView; }
    std::shared_ptr<platform::View> wxView() const { return m_wxView; }
    std::shared_ptr<platform::Button> payBtn() const { return m_payBtn; }
    // The preset button with that tag (10 to 15).
    std::shared_ptr<platform::Button> presetButton(int tag) const;

    std::shared_ptr<platform::Button> nowBtn() const { return m_nowBtn.lock(); }
    std::shared_ptr<platform::Button> priceBtn() const { return m_priceBtn.lock(); }
    const std::string& money() const { return m_money; }

    // Actions.
    void doSelectedPriceBtn(const std::shared_ptr<platform::Button>& button);
    void payTypeBtnClick(const std::shared_ptr<platform::Button>& button);
    void doPay();
    void textFieldDidBeginEditing(platform::TextField& field);
    bool textFieldShouldReturn(platform::TextField& field) override;
    // A touch on the page ends editing.
    void touchesBegan();

    // Reads the balance on a later turn of the main queue.
    void paySuccess();
    void doCheckPtb();

    // The amount a typed text pays, written with one decimal place; none when the text is
    // not a positive decimal with at most one decimal place.
    static std::optional<std::string> typedAmount(const std::string& text);

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    ChannelServices& m_channel;
    void _initUI();
    void endEditing();
    void buyByAlipay();
    void buyByWx();

    static constexpr std::array<const char*, 6> kPrices {"10", "30", "50", "100", "500", "1000"};

    std::shared_ptr<platform::ImageView> m_iconView;
    std::shared_ptr<platform::Label> m_nameL;
    std::shared_ptr<platform::Label> m_ptbL;
    std::shared_ptr<platform::View> m_priceView;
    std::shared_ptr<platform::TextField> m_priceF;
    std::shared_ptr<platform::Button> m_alipayBtn;
    std::shared_ptr<platform::Button> m_wxBtn;
    std::shared_ptr<platform::ImageView> m_alipayIcon;
    std::shared_ptr<platform::ImageView> m_wxIcon;
    std::shared_ptr<platform::View> m_moneyView;
    std::shared_ptr<platform::View> m_aliView;
    std::shared_ptr<platform::View> m_wxView;
    std::shared_ptr<platform::Button> m_payBtn;
    std::weak_ptr<platform::Button> m_nowBtn;
    std::weak_ptr<platform::Button> m_priceBtn;
    std::string m_money;
    bool m_isLayout = false;
};

} // namespace ostrel::channel
