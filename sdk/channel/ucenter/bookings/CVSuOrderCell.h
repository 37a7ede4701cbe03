#pragma once

// A row of the booking lists: the game's icon, name, summary line, up to three welfare tags
// (labels tagged 10, 11 and 12) and a discount tag rounded on two corners.

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "sdk/channel/ucenter/bookings/CVSuOrderModel.h"

#include <memory>

namespace ostrel::channel {

class CVSuOrderCell : public platform::TableViewCell {
public:
    static constexpr const char* kClassName = "CVSuOrderCell";
    static constexpr int kFirstTagLabel = 10;

    // The cell as its interface file lays it out.
    static std::shared_ptr<CVSuOrderCell> create();

    const CVSuOrderModel& model() const { return m_model; }
    void setModel(const CVSuOrderModel& model);

    std::shared_ptr<platform::ImageView> iconView() const { return m_iconView; }
    std::shared_ptr<platform::Label> nameL() const { return m_nameL; }
    std::shared_ptr<platform::Label> showL() const { return m_showL; }
    std::shared_ptr<platform::Label> tagL() const { return m_tagL; }
    // The welfare label of tag 10 + index.
    std::shared_ptr<platform::Label> welfareLabel(int index) const;

private:
    CVSuOrderCell();

    CVSuOrderModel m_model;
    std::shared_ptr<platform::ImageView> m_iconView;
    std::shared_ptr<platform::Label> m_nameL;
    std::shared_ptr<platform::Label> m_showL;
    std::shared_ptr<platform::Label> m_tagL;
};

} // namespace ostrel::channel
