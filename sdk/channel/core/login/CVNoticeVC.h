#pragma once

// The announcement after a login: a read-only text and a close button that hands the
// controller to noticeHiddenBlock (the login window removes it and goes on).

#include "platform/ui/Button.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>

namespace ostrel::channel {

class CVNoticeVC : public platform::ViewController {
public:
    static constexpr const char* kClassName = "CVNoticeVC";
    static constexpr const char* kStoryboard = "CVUserShow";

    std::function<void(CVNoticeVC&)> noticeHiddenBlock;
    std::shared_ptr<platform::TextView> textView()
    {
        view();
        return m_textView;
    }
    std::shared_ptr<platform::Button> closeBtn()
    {
        view();
        return m_closeBtn;
    }
    void doCloseBtnClick();

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    std::shared_ptr<platform::TextView> m_textView;
    std::shared_ptr<platform::Button> m_closeBtn;
};

} // namespace ostrel::channel
