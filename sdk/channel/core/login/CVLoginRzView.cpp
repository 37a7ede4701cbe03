/*
 * Collects the two identity fields, sends them through the services' postRealName and tells the
 * owner through rzBlock when the flow may go on. make builds the panel and then lays it out;
 * setLoginData afterwards decides whether closing is offered. A successful submit and a close both
 * end in takeDown, which also removes the cover if isShowCover is set. The RealNameValues object
 * is shared with whoever passed it in, and a successful submit writes the result into it.
 */
#include "sdk/channel/core/login/CVLoginRzView.h"

#include "platform/ui/Keyboard.h"
#include "sdk/channel/core/ui/HexColor.h"
#include "sdk/channel/core/ui/KVDMessage.h"
#include "sdk/channel/core/ui/OutsideOpen.h"

namespace ostrel::channel {

CVLoginRzView::CVLoginRzView(std::shared_ptr<const PageServices> services)
    : View(platform::Rect {0, 0, 300, 270})
    , m_services(std::move(services))
{
}

std::shared_ptr<CVLoginRzView> CVLoginRzView::make(std::shared_ptr<const PageServices> services)
{
    auto panel = std::make_shared<CVLoginRzView>(std::move(services));
    // Needs the shared_ptr made above: awakeFromNib calls weak_from_this(), which would be empty
    // inside the constructor.
    panel->awakeFromNib();
    return panel;
}

void CVLoginRzView::awakeFromNib()
{
    auto field = [this](double y) {
        auto f = std::make_shared<platform::TextField>(platform::Rect {20, y, 260, 40});
        f->setDelegate(this);
        addSubview(f);
        return f;
    };
    m_nameF = field(60);
    m_codeF = field(115);
    std::weak_ptr<View> weak = weak_from_this();
    auto button = [this, weak](const platform::Rect& frame, const std::string& title, void (CVLoginRzView::*action)()) {
        auto b = std::make_shared<platform::Button>(frame);
        b->setTitle(title);
        b->addTouchUpInside([weak, action] {
            if (auto self = std::static_pointer_cast<CVLoginRzView>(weak.lock()))
                ((*self).*action)();
        });
        addSubview(b);
        return b;
    };
    // Across the 300 wide panel, close covers 15 to 142.5 and submit 157.5 to 285, leaving 15 at
    // both sides and between them.
    m_closeBtn = button({15, 200, 127.5, 44}, "关闭", &CVLoginRzView::doClose);
    m_closeBtn->layer().borderColor = colorWithHexString("#999999");
    m_closeBtn->layer().borderWidth = 1;
    m_rzBtn = button({m_rzBtnLeft, 200, 127.5, 44}, "提交", &CVLoginRzView::doCommit);
    button({20, 165, 120, 20}, "防沉迷详情", &CVLoginRzView::showDetail);
    button({160, 165, 120, 20}, "领取奖励", &CVLoginRzView::doReceive);
}

// Moves the button itself, so it can run only after awakeFromNib has made m_rzBtn.
void CVLoginRzView::setRzBtnLeft(double left)
{
    m_rzBtnLeft = left;
    platform::Rect f = m_rzBtn->frame();
    f.origin.x = left;
    m_rzBtn->setFrame(f);
}

void CVLoginRzView::setLoginData(std::shared_ptr<RealNameValues> loginData)
{
    m_loginData = std::move(loginData);
    // No login data counts as not mandatory, so the close button stays.
    const bool mandatory = m_loginData && m_loginData->isMustRZ;
    m_closeBtn->setHidden(mandatory);
    setRzBtnLeft(mandatory ? kSubmitLeftAlone : kSubmitLeftBesideClose);
}

bool CVLoginRzView::realNameFieldsOK(const std::string& name, const std::string& idNumber,
                                     const std::function<void(const std::string&)>& toast)
{
    if (name.empty()) {
        toast("请输入姓名");
        return false;
    }
    if (idNumber.empty()) {
        toast("请输入身份证号");
        return false;
    }
    return true;
}

bool CVLoginRzView::isOK()
{
    return realNameFieldsOK(m_nameF->text(), m_codeF->text(), [this](const std::string& text) { toast(text); });
}

void CVLoginRzView::doCommit()
{
    if (!isOK() || !m_services->postRealName)
        return;
    // The blocks keep the panel until they have run.
    auto self = std::static_pointer_cast<CVLoginRzView>(shared_from_this());
    m_services->postRealName(
        m_nameF->text(), m_codeF->text(),
        [self](const RealNameValues& result) {
            if (self->m_services->setIsRz)
                self->m_services->setIsRz(result.rzStatus);
            // Overwrites the shared object, not the pointer, and before rzBlock, so the block
            // already finds the new status.
            if (self->m_loginData)
                *self->m_loginData = result;
            if (self->rzBlock)
                self->rzBlock();
            self->m_nameF->setText("");
            self->m_codeF->setText("");
            self->takeDown();
        },
        [self](const std::string& message) { self->toast(message); });
}

void CVLoginRzView::doClose()
{
    m_nameF->setText("");
    m_codeF->setText("");
    // Without a cover, closing runs the same block as a successful submit, so the flow goes on;
    // over a cover it just takes the panel away.
    if (!isShowCover && rzBlock)
        rzBlock();
    takeDown();
}

void CVLoginRzView::takeDown()
{
    // Removal from the superview may drop the last other reference, so this one keeps the panel
    // alive to the end of the method.
    auto keep = shared_from_this();
    if (isShowCover) {
        if (auto cover = superview())
            cover->removeFromSuperview();
    }
    removeFromSuperview();
}

void CVLoginRzView::showDetail()
{
    if (goToDetail)
        goToDetail();
}

void CVLoginRzView::doReceive()
{
    openOutside(valueOf(m_services->iosWapBoxUrl));
}

void CVLoginRzView::toast(const std::string& text)
{
    KVDMessage::showMessage(text, shared_from_this());
}

void CVLoginRzView::touchesBegan()
{
    platform::Keyboard::shared().resignInside(*this);
}

bool CVLoginRzView::textFieldShouldReturn(platform::TextField& field)
{
    field.resignFirstResponder();
    if (&field == m_nameF.get())
        m_codeF->becomeFirstResponder();
    return true;
}

} // namespace ostrel::channel
