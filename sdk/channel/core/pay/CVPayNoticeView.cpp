/*
 * Assembles the result notice in code and hands a button tap to the owner's block with the error
 * and status stored at that moment. Both buttons come from one helper that takes the handler as a
 * member pointer. The label is not filled from payStatus here, so the owner sets both.
 */
#include "sdk/channel/core/pay/CVPayNoticeView.h"

namespace ostrel::channel {

CVPayNoticeView::CVPayNoticeView(const platform::Rect& frame)
    : View(frame)
{
}

std::shared_ptr<CVPayNoticeView> CVPayNoticeView::make()
{
    auto notice = std::make_shared<CVPayNoticeView>(platform::Rect {0, 0, 280, 160});
    notice->setBackgroundColor(platform::Color::whiteColor());
    notice->m_statusL = std::make_shared<platform::Label>(platform::Rect {20, 30, 240, 40});
    notice->m_statusL->setTextAlignment(1);
    notice->addSubview(notice->m_statusL);

    // The notice owns the buttons and they own these closures; a strong pointer here would form a
    // cycle that keeps the notice alive.
    std::weak_ptr<View> weak = notice;
    auto button = [&](const char* title, double x, void (CVPayNoticeView::*action)()) {
        auto made = std::make_shared<platform::Button>(platform::Rect {x, 100, 110, 40});
        made->setTitle(title);
        made->addTouchUpInside([weak, action] {
            if (auto self = std::static_pointer_cast<CVPayNoticeView>(weak.lock()))
                (self.get()->*action)();
        });
        notice->addSubview(made);
        return made;
    };
    notice->m_gameBtn = button(kGameTitle, 20, &CVPayNoticeView::doCancel);
    notice->m_applyBtn = button(kApplyTitle, 150, &CVPayNoticeView::doGo);
    notice->awakeFromNib();
    return notice;
}

void CVPayNoticeView::awakeFromNib()
{
    layer().cornerRadius = 5;
    layer().masksToBounds = true;
}

void CVPayNoticeView::doCancel()
{
    if (!goToGameBlock)
        return;
    // The block may replace itself or the notice's values: call a copy with the values of now.
    auto keep = std::static_pointer_cast<CVPayNoticeView>(shared_from_this());
    Block block = goToGameBlock;
    auto error = payError;
    auto status = payStatus;
    // Taken down before the call, so a block that shows the notice again is not undone afterwards.
    removeFromSuperview();
    block(error, status);
}

void CVPayNoticeView::doGo()
{
    if (!goToApplyBlock)
        return;
    // Holds the notice until the block returns, even if the block drops the owner's last
    // reference.
    auto keep = std::static_pointer_cast<CVPayNoticeView>(shared_from_this());
    Block block = goToApplyBlock;
    block(payError, payStatus);
}

} // namespace ostrel::channel
