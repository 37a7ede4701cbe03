#pragma once

// A row of the activity list: a card with the tag in its colour, the title, the date and the
// picture.

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "sdk/channel/core/state/Value.h"

#include <memory>

namespace ostrel::channel {

class CVActivityCell : public platform::TableViewCell {
public:
    static constexpr const char* kClassName = "CVActivityCell";

    static std::shared_ptr<CVActivityCell> create();

    std::shared_ptr<platform::View> bgView;
    std::shared_ptr<platform::Label> nameL, tagL, timeL;
    std::shared_ptr<platform::ImageView> picView;

    const Value& dic() const { return m_dic; }
    void setDic(const Value& dic);
    void layoutSubviews() override;

private:
    CVActivityCell() = default;
    Value m_dic;
};

} // namespace ostrel::channel
