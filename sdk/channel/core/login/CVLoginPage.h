#pragma once

// What the three tabbed login pages share: a 300 x 270 view whose fields and buttons are
// made in awakeFromNib (the page's interface file as code), the agreement check box and
// its links, toasts on the page, and keyboard handling. A page never logs in itself: it
// validates and hands the two field texts to loginBlock.

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "sdk/channel/core/ui/PageServices.h"

#include <functional>
#include <memory>
#include <string>

namespace ostrel::channel {

class CVLoginPage : public platform::View, public platform::TextFieldDelegate {
public:
    static constexpr double kWidth = 300;
    static constexpr double kHeight = 270;
    // The agreement links: tag 10 is the user agreement, any other the privacy policy.
    static constexpr int kAgreementLinkTag = 10;
    static constexpr int kPrivacyLinkTag = 11;

    std::function<void(const std::string& first, const std::string& second)> loginBlock;
    std::function<void(const std::string& url, const std::string& title)> protocolBlock;

    std::shared_ptr<platform::Button> protocolBtn() const { return m_protocolBtn; }
    // The login button, wired to the page's own login action.
    std::shared_ptr<platform::Button> loginBtn() const { return m_loginBtn; }

    // Toggles the agreement box.
    void doProtocalBtnClick();
    void goToWebVc(const platform::Button& sender);
    // The page's validation: true, or a toast on the page and false.
    virtual bool isOK() = 0;
    // A touch outside the fields ends editing.
    void touchesBegan();
    // Return in the first field moves on to the second.
    bool textFieldShouldReturn(platform::TextField& field) override;

protected:
    explicit CVLoginPage(std::shared_ptr<const PageServices> services);
    // What each page's make() does: builds the page shared (its constructor stays protected)
    // and lays it out, once weak_from_this() works for the buttons' actions.
    template<class Page>
    static std::shared_ptr<Page> makePage(std::shared_ptr<const PageServices> services)
    {
        struct Maker : Page {
            explicit Maker(std::shared_ptr<const PageServices> s)
                : Page(std::move(s))
            {
            }
        };
        std::shared_ptr<Page> page = std::make_shared<Maker>(std::move(services));
        static_cast<CVLoginPage&>(*page).awakeFromNib();
        return page;
    }
    // Builds the check box, the links and the login button; the pages add their fields.
    virtual void awakeFromNib();
    // Hands the two field texts to loginBlock once the page validates.
    void loginAction();

    void toast(const std::string& text);
    void endEditing();
    // The page's two fields, in the order they are filled and sent.
    void addFields(bool secondSecure);
    std::shared_ptr<platform::Button> addButton(const platform::Rect& frame, const std::string& title,
                                                std::function<void(CVLoginPage&, platform::Button&)> action);

    std::shared_ptr<const PageServices> m_services;
    std::shared_ptr<platform::TextField> m_firstF;
    std::shared_ptr<platform::TextField> m_secondF;

private:
    std::shared_ptr<platform::TextField> addField(double y, bool secure);

    std::shared_ptr<platform::Button> m_protocolBtn;
    std::shared_ptr<platform::Button> m_loginBtn;
};

} // namespace ostrel::channel
