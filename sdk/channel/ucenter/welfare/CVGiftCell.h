#pragma once

// A row of the gift list: a claimed gift shows its code and copies it; an unclaimed one shows
// its validity and claims it, after which the list reloads.

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "sdk/channel/core/state/Value.h"
#include "sdk/channel/core/ui/PageServices.h"

#include <functional>
#include <memory>

namespace ostrel::channel {

class CVGiftCell : public platform::TableViewCell {
public:
    static constexpr const char* kClassName = "CVGiftCell";
    static constexpr const char* kClaimPath = "Card1/receive";
    // How long after the copy its toast shows.
    static constexpr double kCopyToastDelay = 0.1;

    static std::shared_ptr<CVGiftCell> create();

    std::shared_ptr<platform::Label> nameL, showL, timeL;
    std::shared_ptr<platform::Button> btn;
    // Set by the list: reloads the selected gift type.
    std::function<void()> doRefrsh;
    // What the claim is sent through.
    std::shared_ptr<const PageServices> services;

    const Value& dic() const { return m_dic; }
    void setDic(const Value& dic);
    void doBtnClick();

private:
    CVGiftCell() = default;
    Value m_dic;
};

} // namespace ostrel::channel
