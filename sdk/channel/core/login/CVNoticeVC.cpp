/*
 * Lays out the text and close button in loadView, locks the text against editing once the view has
 * loaded, and leaves removal to whoever set the block.
 */
#include "sdk/channel/core/login/CVNoticeVC.h"

namespace ostrel::channel {

void CVNoticeVC::loadView()
{
    auto content = std::make_shared<platform::View>(platform::Rect {0, 0, 300, 310});
    m_textView = std::make_shared<platform::TextView>(platform::Rect {15, 40, 270, 200});
    content->addSubview(m_textView);
    m_closeBtn = std::make_shared<platform::Button>(platform::Rect {100, 255, 100, 40});
    m_closeBtn->setTitle("关闭");
    std::weak_ptr<ViewController> weak = weak_from_this();
    m_closeBtn->addTouchUpInside([weak] {
        if (auto self = std::static_pointer_cast<CVNoticeVC>(weak.lock()))
            self->doCloseBtnClick();
    });
    content->addSubview(m_closeBtn);
    setView(content);
}

void CVNoticeVC::viewDidLoad()
{
    ViewController::viewDidLoad();
    m_textView->setEditable(false);
}

void CVNoticeVC::doCloseBtnClick()
{
    // The block may release the owner's last reference to this controller, so this one keeps it
    // and the running block alive until the call returns.
    auto keep = shared_from_this();
    if (noticeHiddenBlock)
        noticeHiddenBlock(*this);
}

} // namespace ostrel::channel
