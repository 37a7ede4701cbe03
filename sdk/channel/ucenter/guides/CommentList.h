#pragma once

// What the comment list and the reply list share: rows of CVPingModel read from the reply's
// "c", a first page that counts only with status 1 (any other shows the server's message),
// next pages appended, and an emoji input at the bottom whose send posts the typed text as it
// is. A reply is posted like a comment, with the comment's id as "pid".

#include "platform/ui/EmojiInputView.h"
#include "sdk/channel/ucenter/PagedList.h"
#include "sdk/channel/ucenter/guides/CVPingModel.h"

#include <memory>
#include <string>
#include <vector>

namespace ostrel::channel {

class CommentList : public PagedList<std::shared_ptr<CVPingModel>>, public platform::EmojiInputViewDelegate {
public:
    static constexpr const char* kCommitPath = "Sdkcomments/commit";

    // Made on first use, with the emoji set and this page as its delegate.
    std::shared_ptr<platform::EmojiInputView> inputView();
    void emojiInputViewDidSend(platform::EmojiInputView& inputView) override;
    // Posts the text unchanged, empty or not; the server's message shows as a toast and the
    // list is not reloaded.
    void doCommitWithText(const std::string& text);

protected:
    CommentList(std::shared_ptr<const PageServices> services, std::string path);
    std::vector<std::shared_ptr<CVPingModel>> modelsFromPage(const Value* lists) const override;
    // What a commit sends besides the shared values and the text.
    virtual PageServices::Params commitExtras() const { return {}; }

private:
    std::shared_ptr<platform::EmojiInputView> m_inputView;
};

} // namespace ostrel::channel
