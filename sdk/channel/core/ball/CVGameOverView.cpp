#include "sdk/channel/core/ball/CVGameOverView.h"

#include "platform/ui/Label.h"

namespace ostrel::channel {

CVGameOverView::CVGameOverView(const platform::Rect& frame)
    : View(frame)
{
}

std::shared_ptr<CVGameOverView> CVGameOverView::make(const platform::Rect& frame)
{
    auto view = std::make_shared<CVGameOverView>(frame);
    view->_initUI();
    return view;
}

void CVGameOverView::_initUI()
{
    setBackgroundColor({0, 0, 0, 0.2f});
    m_box = std::make_shared<View>(platform::Rect {0, 0, kBoxSize, kBoxSize});
    m_box->setCenter(bounds().center());
    m_box->setBackgroundColor(platform::Color::whiteColor());
    m_box->layer().cornerRadius = 8;
    m_box->layer().masksToBounds = true;
    addSubview(m_box);

    auto title = std::make_shared<platform::Label>();
    title->setText("防沉迷提示");
    title->setFontSize(18);
    title->setTextColor(platform::Color::blackColor());
    title->sizeToFit();
    platform::Rect t = title->frame();
    title->setFrame({150 - t.width() / 2, 15, t.width(), t.height()});
    m_box->addSubview(title);

    auto message = std::make_shared<platform::Label>(platform::Rect {25, 100, 250, 100});
    message->setNumberOfLines(0);
    message->setTextAlignment(1);
    message->setFontSize(16);
    message->setTextColor(platform::Color::redColor());
    message->setText("根据国家规定，未成年玩家每日在线时间受限。您今天的游戏时间已经到达上限。");
    m_box->addSubview(message);
}

} // namespace ostrel::channel
