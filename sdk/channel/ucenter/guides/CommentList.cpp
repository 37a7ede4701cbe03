/*
 * Turns reply lists into comment models and posts what the emoji input sends. A send passes from
 * emojiInputViewDidSend() to doCommitWithText(), which joins the shared values with the subclass's
 * commitExtras(). Both callbacks hold the page weakly, so an answer that comes after the page is
 * gone shows nothing.
 */
#include "sdk/channel/ucenter/guides/CommentList.h"

#include "sdk/channel/core/ui/KVDMessage.h"
#include "sdk/channel/ucenter/UserCentrePages.h"
#include "sdk/channel/ucenter/guides/CVStickerDataManager.h"

namespace ostrel::channel {

CommentList::CommentList(std::shared_ptr<const PageServices> services, std::string path)
    : PagedList(std::move(services), std::move(path), {.holder = "c", .keys = {}, .checksStatus = true})
{
}

std::vector<std::shared_ptr<CVPingModel>> CommentList::modelsFromPage(const Value* lists) const
{
    return lists ? CVPingModel::modelsFromReply(*lists) : std::vector<std::shared_ptr<CVPingModel>> {};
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
    // The text is copied out before the input is cleared; the other order would post an empty
    // comment.
    const std::string text = input.plainText();
    input.clearText();
    doCommitWithText(text);
}

void CommentList::doCommitWithText(const std::string& text)
{
    // With nothing to post through, the method ends without a request or a toast.
    if (!m_services || !m_services->postForm)
        return;
    PageServices::Params params {
        {"gid", valueOf(m_services->gameID)},     {"username", valueOf(m_services->userName)},
        {"appid", valueOf(m_services->appID)},    {"content", text},
        {"cpsId", valueOf(m_services->chanelid)},
    };
    // Merged last, so an extra with the same key replaces the shared value. A reply's "pid" comes
    // in here.
    for (auto& [key, value] : commitExtras())
        params[key] = value;
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    m_services->postForm(
        kCommitPath, params,
        [weak](const Value& reply) {
            if (auto self = weak.lock())
                KVDMessage::showMessage(replyText(reply, "b"), self->view());
        },
        [weak] {
            if (auto self = weak.lock())
                KVDMessage::showMessage(std::string("服务器错误"), self->view());
        });
}

} // namespace ostrel::channel
