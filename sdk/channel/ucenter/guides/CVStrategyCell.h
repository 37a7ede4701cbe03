#pragma once

// A row of the guide list: a card with the guide's picture, title and date.

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "sdk/channel/core/state/Value.h"

#include <memory>

namespace ostrel::channel {

class CVStrategyCell : public platform::TableViewCell {
public:
    static constexpr const char* kClassName = "CVStrategyCell";

    static std::shared_ptr<CVStrategyCell> create();

    std::shared_ptr<platform::View> bgView;
    std::shared_ptr<platform::Label> nameL, timeL;
    std::shared_ptr<platform::ImageView> picView;

    const Value& dic() const { return m_dic; }
    void setDic(const Value& dic);
    void layoutSubviews() override;

private:
    CVStrategyCell() = default;
    Value m_dic;
};

} // namespace ostrel::channel
