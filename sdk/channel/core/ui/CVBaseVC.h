#pragma once

// The base of the login window, the recharge centre and the web pay page: a back item
// that pops (or closes the stack it is the root of), a title label made afresh on each
// appearance, and keyboard handling for the text fields it is the delegate of.

#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

namespace ostrel::channel {

class CVBaseVC : public platform::ViewController, public platform::TextFieldDelegate {
public:
    // The tag of the custom title view in the navigation bar.
    static constexpr int kTitleViewTag = 10001;

    // Shows the text in the title label, and the label as the bar's title view. Before the
    // first appearance there is no label yet, so nothing shows.
    void setTitle(const std::string& title) override;
    void hiddenNavBar(bool hidden);
    void SetBarTitleViewWithTitle(const std::string& title, const std::shared_ptr<platform::Image>& image);
    void createLeftItem();
    void hiddenLeftBtn();
    // Ends the flow: pops, or closes the stack when this is its only controller.
    virtual void popAction();

    // A return typed as text hides the keyboard instead of going in.
    bool textFieldShouldChangeCharacters(platform::TextField& field, const std::string& replacement) override;
    bool textFieldShouldBeginEditing(platform::TextField&) { return true; }
    // A touch on the background hides the keyboard.
    void touchesBegan();

    std::shared_ptr<platform::Label> titlelable() const { return m_titlelable; }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    std::shared_ptr<platform::Label> m_titlelable;
};

} // namespace ostrel::channel
