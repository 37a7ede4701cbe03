#pragma once

// The recharge centre's result notice: the payment's state in a label and two
// ways out, back to the game or on to the box app's rebate page. The owner
// fills the state and decides what each way does. Made once per recharge
// centre and reused; main thread only.

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "sdk/channel/core/pay/PayError.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ostrel::channel {

class CVPayNoticeView : public platform::View {
public:
    static constexpr const char* kClassName = "CVPayNoticeView";
    static constexpr const char* kGameTitle = "返回游戏";
    static constexpr const char* kApplyTitle = "申请返利";

    // (error, status text): the error is present when the payment counts as failed.
    using Block = std::function<void(const std::optional<PayError>& payError, const std::string& payStatus)>;

    // The panel of its interface file: the label, the two buttons, rounded corners.
    static std::shared_ptr<CVPayNoticeView> make();
    explicit CVPayNoticeView(const platform::Rect& frame);

    std::shared_ptr<platform::Label> statusL() const { return m_statusL; }
    std::shared_ptr<platform::Button> gameBtn() const { return m_gameBtn; }
    std::shared_ptr<platform::Button> applyBtn() const { return m_applyBtn; }

    std::string payStatus;
    std::optional<PayError> payError;
    Block goToGameBlock;
    Block goToApplyBlock;

    // Back to the game: takes the notice down, then calls its block; nothing without one.
    void doCancel();
    // On to the rebate page: calls its block; the notice stays where it is.
    void doGo();

private:
    void awakeFromNib();

    std::shared_ptr<platform::Label> m_statusL;
    std::shared_ptr<platform::Button> m_gameBtn;
    std::shared_ptr<platform::Button> m_applyBtn;
};

} // namespace ostrel::channel
