#pragma once

// The real-name dialog: a dimmed full-screen view over the game with a white
// card in which the player types a legal name and an identity-card number. The
// confirm button checks both texts and submits them as a signed form to the
// account server's "/api/member/realName"; the outcome goes to two callbacks.
// While a submission is pending the confirm button is disabled, so one tap
// sends one request. A refusal shows the server's "msg" (kSubmitFailed when it
// has none, or the reply was an error page), keeps the dialog with the typed
// texts and calls `failure`; a success shows "实名认证成功", removes the dialog
// and then calls `success`; a request that got no reply leaves the dialog as it
// is and calls nothing (the person is told: by the request layer of a time-out,
// by kSubmitFailed of anything else). The
// close button removes the dialog and calls nothing. The typed texts are never
// logged. Main thread.

#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "sdk/account/net/JsonReply.h"
#include "sdk/account/values/AccountSettings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ostrel::platform {
class Button;
class ImageView;
}

namespace ostrel {

class VTTextField;

class VIZeriVURRealNameView : public platform::View, private platform::TextFieldDelegate {
public:
    // What the person reads when a submission failed for no reason the server named.
    static constexpr const char* kSubmitFailed = "实名认证失败，请稍后再试";

    using Success = std::function<void(const JsonReply& reply)>;
    // None when the reply was not JSON.
    using Failure = std::function<void(const std::optional<JsonReply>& reply)>;

    static constexpr int kCloseTag = 0;
    static constexpr int kConfirmTag = 2;

    // Built invisibly (alpha 0) at the main screen's size. `submitUrl` is where the form goes
    // (empty: nowhere, the submission is refused with an ERROR line); the settings give the
    // signing key and the time-out.
    static std::shared_ptr<VIZeriVURRealNameView> create(std::string submitUrl, AccountSettings settings);
    ~VIZeriVURRealNameView() override;

    // Shows the dialog over `view`; no view leaves it unattached and invisible.
    void initWithView(const std::shared_ptr<platform::View>& view);
    void setSuccess(Success success) { m_success = std::move(success); }
    void setFailure(Failure failure) { m_failure = std::move(failure); }

    // The confirm button's action.
    void GetRealName();
    // The close button's action.
    void NavigationButton();
    void resignResponder();
    // A touch on the dialog outside the fields.
    void touchesBegan();

    double MAINWidth() const { return m_mainWidth; }
    double MAINHeight() const { return m_mainHeight; }
    std::int64_t view_height() const { return m_viewHeight; }
    std::int64_t NameView_height() const { return m_nameViewHeight; }
    bool isLandscape() const { return m_mainWidth > m_mainHeight; }
    bool isSubmitting() const { return m_submitting; }

    const std::shared_ptr<platform::ImageView>& backView() const { return m_backView; }
    const std::shared_ptr<platform::View>& RealNameView() const { return m_realNameView; }
    const std::shared_ptr<VTTextField>& NameField() const { return m_nameField; }
    const std::shared_ptr<VTTextField>& payPwdField() const { return m_payPwdField; }
    const std::shared_ptr<platform::Button>& confirmButton() const { return m_confirmButton; }
    const std::shared_ptr<platform::Button>& closeButton() const { return m_closeButton; }

private:
    struct Token { };

public:
    VIZeriVURRealNameView(Token, std::string submitUrl, AccountSettings settings);

private:
    void RealNameAuthentication();
    void beginEditing(VTTextField& field);
    bool textFieldShouldReturn(platform::TextField& field) override;
    void textFieldDidEndEditing(platform::TextField& field) override;
    platform::Rect editingCardFrame() const;
    void showToast(const std::string& text);
    void submit();

    std::string m_submitUrl;
    AccountSettings m_settings;
    double m_mainWidth = 0;
    double m_mainHeight = 0;
    std::int64_t m_viewHeight = 50;
    std::int64_t m_nameViewHeight = 340;
    bool m_submitting = false;
    Success m_success;
    Failure m_failure;

    std::shared_ptr<platform::ImageView> m_backView;
    std::shared_ptr<platform::View> m_realNameView;
    std::shared_ptr<VTTextField> m_nameField;
    std::shared_ptr<VTTextField> m_payPwdField;
    std::shared_ptr<platform::Button> m_closeButton;
    std::shared_ptr<platform::Button> m_confirmButton;
};

} // namespace ostrel
