/*
 * Collects a name and an identity number, checks them with the login panel's rules and sends them
 * through postRealName. awakeFromNib must have run first, since the other methods use the fields
 * and the close button without a check. A good reply and the close button both end in close, which
 * empties the fields before the panel goes.
 */
#include "sdk/channel/ucenter/mine/CVSuRzView.h"

#include "sdk/channel/core/login/CVLoginRzView.h"

namespace ostrel::channel {

void CVSuRzView::awakeFromNib()
{
    m_nameF = addField(60, false);
    m_codeF = addField(120, false);
    addCommitButton();
    m_closeBtn = addCloseButton();
}

void CVSuRzView::setLoginData(std::shared_ptr<RealNameValues> loginData)
{
    m_loginData = std::move(loginData);
    m_closeBtn->setHidden(true);
}

bool CVSuRzView::isOK()
{
    return CVLoginRzView::realNameFieldsOK(m_nameF->text(), m_codeF->text(),
                                           [this](const std::string& text) { toast(text); });
}

void CVSuRzView::doCommit()
{
    if (!isOK() || !m_services->postRealName)
        return;
    // The panel may be gone when the reply comes; both callbacks then do nothing.
    std::weak_ptr<View> weak = weak_from_this();
    m_services->postRealName(
        m_nameF->text(), m_codeF->text(),
        [weak](const RealNameValues& result) {
            auto self = std::static_pointer_cast<CVSuRzView>(weak.lock());
            if (!self)
                return;
            // Status and values are stored before rzBlock runs, so an owner that reads them from
            // the block finds the new result.
            if (self->m_services->setIsRz)
                self->m_services->setIsRz(result.rzStatus);
            if (self->m_loginData)
                *self->m_loginData = result;
            // The owner hears of the verification once, here, not again from the close.
            if (self->rzBlock)
                self->rzBlock();
            self->close(false);
        },
        [weak](const std::string& message) {
            if (auto self = std::static_pointer_cast<CVSuRzView>(weak.lock()))
                self->toast(message);
        });
}

void CVSuRzView::doClose()
{
    close(true);
}

void CVSuRzView::close(bool tellOwner)
{
    emptyFields();
    if (!isShowCover && tellOwner && rzBlock)
        rzBlock();
    takeDown(isShowCover);
}

} // namespace ostrel::channel
