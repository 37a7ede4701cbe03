#pragma once

// The real-name panel after a login (and on the mine page, over a cover of its own): a real
// name and an identity number sent to "login/idcheck". A login that demands verification
// hides the close button, so only a verification leaves the panel. The name and number go
// only to the verification request, are never logged, and leave the fields after a success
// or a close.

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "sdk/channel/core/ui/PageServices.h"

#include <functional>
#include <memory>
#include <string>

namespace ostrel::channel {

class CVLoginRzView : public platform::View, public platform::TextFieldDelegate {
public:
    static constexpr const char* kClassName = "CVLoginRzView";
    // Where the submit button sits: alone on the left when the close button is hidden.
    static constexpr double kSubmitLeftAlone = 15;
    static constexpr double kSubmitLeftBesideClose = 157.5;

    static std::shared_ptr<CVLoginRzView> make(std::shared_ptr<const PageServices> services);
    explicit CVLoginRzView(std::shared_ptr<const PageServices> services);

    std::function<void()> rzBlock;
    std::function<void()> goToDetail;
    // Set by the login window; the panel never runs it.
    std::function<void(const std::string& url)> goToReceive;
    bool isShowCover = false;

    const std::shared_ptr<RealNameValues>& loginData() const { return m_loginData; }
    void setLoginData(std::shared_ptr<RealNameValues> loginData);

    std::shared_ptr<platform::TextField> nameF() const { return m_nameF; }
    std::shared_ptr<platform::TextField> codeF() const { return m_codeF; }
    std::shared_ptr<platform::Button> closeBtn() const { return m_closeBtn; }
    std::shared_ptr<platform::Button> rzBtn() const { return m_rzBtn; }
    // The submit button's left constraint.
    double rzBtnLeft() const { return m_rzBtnLeft; }

    bool isOK();
    // Both real-name panels ask for the name first, then the identity number; false after
    // the toast of the first one missing.
    static bool realNameFieldsOK(const std::string& name, const std::string& idNumber,
                                 const std::function<void(const std::string&)>& toast);
    void doCommit();
    void doClose();
    void showDetail();
    void doReceive();
    void touchesBegan();
    bool textFieldShouldReturn(platform::TextField& field) override;

private:
    void awakeFromNib();
    void toast(const std::string& text);
    void takeDown();
    void setRzBtnLeft(double left);

    std::shared_ptr<const PageServices> m_services;
    std::shared_ptr<RealNameValues> m_loginData;
    std::shared_ptr<platform::TextField> m_nameF;
    std::shared_ptr<platform::TextField> m_codeF;
    std::shared_ptr<platform::Button> m_closeBtn;
    std::shared_ptr<platform::Button> m_rzBtn;
    double m_rzBtnLeft = kSubmitLeftBesideClose;
};

} // namespace ostrel::channel
