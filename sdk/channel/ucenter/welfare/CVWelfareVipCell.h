#pragma once

// A row of the welfare page's VIP table: the level in the label tagged 10 and the top-up it
// needs in the one tagged 11. The first row is the table's header and looks it.

#include "platform/ui/TableView.h"
#include "sdk/channel/core/state/Value.h"

#include <memory>

namespace ostrel::channel {

class CVWelfareVipCell : public platform::TableViewCell {
public:
    static constexpr const char* kClassName = "CVWelfareVipCell";
    static constexpr int kLevelTag = 10;
    static constexpr int kTopUpTag = 11;

    static std::shared_ptr<CVWelfareVipCell> create();

    bool isFirst() const { return m_isFirst; }
    void setIsFirst(bool isFirst);
    const Value& dic() const { return m_dic; }
    void setDic(const Value& dic);

    std::shared_ptr<platform::Label> levelLabel() const { return m_level; }
    std::shared_ptr<platform::Label> topUpLabel() const { return m_topUp; }

    void setFrame(const platform::Rect& frame) override;

private:
    CVWelfareVipCell() = default;

    bool m_isFirst = false;
    Value m_dic;
    std::shared_ptr<platform::Label> m_level;
    std::shared_ptr<platform::Label> m_topUp;
};

} // namespace ostrel::channel
