#include "sdk/channel/ucenter/guides/CommentList.h"

#include "sdk/channel/core/login/KVDMessage.h"
#include "sdk/channel/core/ui/PagedReply.h"
#include "sdk/channel/ucenter/UserCentrePages.h"
#include "sdk/channel/ucenter/guides/CVStickerDataManager.h"

namespace ostrel::channel {

CommentList::CommentList(std::shared_ptr<const PageServices> services, std::string path)
    : m_services(std::move(services))
    , m_path(std::move(path))
{
}

void CommentList::tableViewDidTriggerHeaderRefresh()
{
    request(1, true);
}

void CommentList::tableViewDidTriggerFooterRefresh()
{
    // The counter moves when the page has come, so a failed load asks for the same page again.
    request(page() + 1, false);
}

void CommentList::request(int pagecode, bool isHeader)
{
    if (!m_services || !m_services->postForm)
        return;
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    m_services->postForm(
        m_path, pageParams(pagecode),
        [weak, isHeader](const rapidjson::Value& reply) {
            auto self = std::static_pointer_cast<CommentList>(weak.lock());
            if (!self)
                return;
            if (isHeader && replyInt(reply, "a") != 1) {
                // The refresh stays as it is; the next first page ends it.
                KVDMessage::showMessage(replyText(reply, "b"), self->view());
                return;
            }
            const rapidjson::Value* data = replyMember(reply, "c");
            auto paged = data ? readPagedReply(*data, {"lists", "now_page", isHeader ? "total_page" : nullptr})
                              : std::nullopt;
            if (!paged) {
                self->tableViewDidFinishTriggerHeader(isHeader, false);
                return;
            }
            if (isHeader)
                self->dataSource().clear();
            if (paged->lists) {
                for (auto& model : CVPingModel::modelsFromReply(*paged->lists))
                    self->dataSource().push_back(std::move(model));
            }
            self->setPage(paged->nowPage);
            if (isHeader) {
                self->setTotalPage(paged->totalPage);
                self->setShowRefreshFooter(true);
            }
            self->tableViewDidFinishTriggerHeader(isHeader, true);
        },
        [weak, isHeader] {
            if (auto self = std::static_pointer_cast<CommentList>(weak.lock()))
                self->tableViewDidFinishTriggerHeader(isHeader, false);
        });
}

std::shared_ptr<platform::EmojiInputView> CommentList::inputView()
{
    if (!m_inputView) {
        m_inputView = platform::EmojiInputView::create();
        m_inputView->setEmojis(CVStickerDataManager::sharedInstance().allEmojis());
        m_inputView->setDelegate(this);
    }
    return m_inputView;
}

void CommentList::emojiInputViewDidSend(platform::EmojiInputView& input)
{
    const std::string text = input.plainText();
    input.clearText();
    doCommitWithText(text);
}

void CommentList::doCommitWithText(const std::string& text)
{
    if (!m_services || !m_services->postForm)
        return;
    PageServices::Params params {
        {"gid", valueOf(m_services->gameID)},     {"username", valueOf(m_services->userName)},
        {"appid", valueOf(m_services->appID)},    {"content", text},
        {"cpsId", valueOf(m_services->chanelid)},
    };
    for (auto& [key, value] : commitExtras())
        params[key] = value;
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    m_services->postForm(
        kCommitPath, params,
        [weak](const rapidjson::Value& reply) {
            if (auto self = weak.lock())
                KVDMessage::showMessage(replyText(reply, "b"), self->view());
        },
        [weak] {
            if (auto self = weak.lock())
                KVDMessage::showMessage(std::string("服务器错误"), self->view());
        });
}

} // namespace ostrel::channel
