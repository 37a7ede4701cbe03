/*
 * Shows the identifier the page was constructed with in two places, as the navigation title and as
 * a 30-point-high label 100 points down, on a plain white view.
 */
#include "sdk/channel/ucenter/tabbar/CVSuPlaceholderVC.h"

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace ostrel::channel {

void CVSuPlaceholderVC::viewDidLoad()
{
    ViewController::viewDidLoad();
    navigationItem().title = m_identifier;
    auto content = view();
    content->setBackgroundColor(platform::Color::whiteColor());
    auto label = std::make_shared<platform::Label>(platform::Rect {0, 100, content->bounds().width(), 30});
    label->setText(m_identifier);
    content->addSubview(label);
}

} // namespace ostrel::channel
