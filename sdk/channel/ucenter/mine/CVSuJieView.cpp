#include "sdk/channel/ucenter/mine/CVSuJieView.h"

namespace ostrel::channel {

void CVSuJieView::awakeFromNib()
{
    m_codeF = addField(140, false);
    m_returnChain.clear(); // return only resigns
    addCodeButton([](CVSuPanel& panel) {
        auto& self = static_cast<CVSuJieView&>(panel);
        return std::make_pair(std::string(), self.m_services->userName ? self.m_services->userName() : std::string());
    }, "7");
    addCommitButton();
    addCloseButton();
}

void CVSuJieView::doCommit()
{
    if (m_codeF->text().empty()) {
        toast("请输入验证码");
        return;
    }
    if (!m_services->postCoupon)
        return;
    endEditing();
    auto value = [](const std::function<std::string()>& read) { return read ? read() : std::string(); };
    PageServices::Params params {{"code", m_codeF->text()}, {"username", value(m_services->userName)},
                                 {"cpsId", value(m_services->chanelid)}, {"appid", value(m_services->appID)}};
    std::weak_ptr<View> weak = weak_from_this();
    m_services->postCoupon(
        "Sdkhome/jiebang", params,
        [weak](const rapidjson::Value& reply) {
            auto self = std::static_pointer_cast<CVSuJieView>(weak.lock());
            if (!self)
                return;
            if (replyInt(reply, "a") != 1) {
                self->toast(replyText(reply, "b"));
                return;
            }
            if (self->backBlock)
                self->backBlock();
            self->doClose();
        },
        [weak] {
            if (auto self = std::static_pointer_cast<CVSuJieView>(weak.lock()))
                self->toast("服务器错误");
        });
}

} // namespace ostrel::channel
