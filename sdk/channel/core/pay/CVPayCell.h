#pragma once

// A row of the recharge centre's pay-way list: the way's icon and name, a radio-style
// button that follows the row's selection, and a balance label the page fills, shown only
// for the ways paid from a balance (platform coins 1, vouchers 4, star coins 10).

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "sdk/channel/core/state/Value.h"

#include <memory>
#include <string>

namespace ostrel::channel {

class CVPayCell : public platform::TableViewCell {
public:
    static constexpr const char* kClassName = "CVPayCell";
    static constexpr double kRowHeight = 50;

    static std::shared_ptr<CVPayCell> make();
    // The SDK-bundle image name of a pay-way code; "" for a code without one.
    static std::string iconNameForCode(long long code);
    // Whether the way of that code pays from a balance the row shows.
    static bool showsBalance(long long code);

    // Keeps the pay-way entry ("z" code, "b" name) and shows it.
    void setDic(const Value& dic);
    const Value& dic() const { return m_dic; }
    void setSelected(bool selected, bool animated = false);
    bool isSelected() const { return m_selected; }
    // The image name the icon was asked for.
    const std::string& iconName() const { return m_iconName; }

    std::shared_ptr<platform::ImageView> iconView() const { return m_iconView; }
    std::shared_ptr<platform::Label> nameL() const { return m_nameL; }
    std::shared_ptr<platform::Button> statusBtn() const { return m_statusBtn; }
    std::shared_ptr<platform::View> line() const { return m_line; }
    std::shared_ptr<platform::Label> moneyL() const { return m_moneyL; }

private:
    CVPayCell();

    Value m_dic;
    bool m_selected = false;
    std::string m_iconName;
    std::shared_ptr<platform::ImageView> m_iconView;
    std::shared_ptr<platform::Label> m_nameL;
    std::shared_ptr<platform::Button> m_statusBtn;
    std::shared_ptr<platform::View> m_line;
    std::shared_ptr<platform::Label> m_moneyL;
};

} // namespace ostrel::channel
