#pragma once

// A row of the server-opening list: a point icon tinted in the accent colour, the server's
// name, its opening time and whether it is open.

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "sdk/channel/core/state/Value.h"

#include <memory>

namespace ostrel::channel {

class CVServerCell : public platform::TableViewCell {
public:
    static constexpr const char* kClassName = "CVServerCell";

    static std::shared_ptr<CVServerCell> create();

    std::shared_ptr<platform::ImageView> pointIcon;
    std::shared_ptr<platform::Label> serverL, timeL, statusL;

    const Value& dic() const { return m_dic; }
    void setDic(const Value& dic);

private:
    CVServerCell() = default;
    Value m_dic;
};

} // namespace ostrel::channel
