#pragma once

// What the account panels share: fields made in awakeFromNib (the panel's interface file
// as code), toasts on the panel, the SMS code button with its count-down, the return key
// moving through the fields, and closing, which empties every field first so nothing typed
// stays behind in a panel that is shown again.

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "sdk/channel/core/ui/PageServices.h"

#include <memory>
#include <string>
#include <vector>

namespace ostrel::channel {

class CVSuPanel : public platform::View, public platform::TextFieldDelegate {
public:
    std::shared_ptr<platform::Button> commitBtn() const { return m_commitBtn; }
    std::shared_ptr<platform::Button> codeBtn() const { return m_codeBtn; }

    virtual void doCommit() = 0;
    // Empties the fields and takes the panel (and, as the panel says, its cover) down.
    virtual void doClose();
    void touchesBegan();
    // Resigns; moves on to the next field of the chain, if any.
    bool textFieldShouldReturn(platform::TextField& field) override;

protected:
    explicit CVSuPanel(std::shared_ptr<const PageServices> services);
    virtual void awakeFromNib() = 0;

    std::shared_ptr<platform::TextField> addField(double y, bool secure);
    std::shared_ptr<platform::Button> addButton(const platform::Rect& frame, const std::string& title,
                                                std::function<void(CVSuPanel&, platform::Button&)> action);
    void addCommitButton();
    std::shared_ptr<platform::Button> addCloseButton();
    // The code button, asking for a code with the number and name the panel gives.
    void addCodeButton(std::function<std::pair<std::string, std::string>(CVSuPanel&)> numberAndName, std::string type);
    void toast(const std::string& text);
    void endEditing();
    void emptyFields();
    // Removes the panel; with `cover`, the view it sits on first.
    void takeDown(bool cover);
    // The fields in return-key order; the last one only resigns.
    std::vector<std::shared_ptr<platform::TextField>> m_returnChain;
    std::shared_ptr<const PageServices> m_services;

private:
    std::vector<std::shared_ptr<platform::TextField>> m_fields;
    std::shared_ptr<platform::Button> m_commitBtn;
    std::shared_ptr<platform::Button> m_codeBtn;
};

// Makes a panel and runs its awakeFromNib, as loading its interface file does.
template<typename Panel>
std::shared_ptr<Panel> makePanel(std::shared_ptr<const PageServices> services)
{
    struct Made : Panel {
        explicit Made(std::shared_ptr<const PageServices> s)
            : Panel(std::move(s))
        {
        }
        void wake() { this->awakeFromNib(); }
    };
    auto panel = std::make_shared<Made>(std::move(services));
    panel->wake();
    return panel;
}

} // namespace ostrel::channel
