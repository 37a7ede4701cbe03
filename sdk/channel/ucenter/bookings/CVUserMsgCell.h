/*
 * Declares the table row that shows one message and keeps a copy of it. The constructor is
 * private, so callers get a cell from create(), which fills in the view pointers that setModel()
 * writes through.
 */
#pragma once

// A row of the message centre: title, time, short text and a dot while the message is unread.

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "sdk/channel/ucenter/bookings/CVUserMsgModel.h"

#include <memory>

namespace ostrel::channel {

class CVUserMsgCell : public platform::TableViewCell {
public:
    static constexpr const char* kClassName = "CVUserMsgCell";

    static std::shared_ptr<CVUserMsgCell> create();

    const CVUserMsgModel& model() const { return m_model; }
    // Must be called again after the list's message changes: the cell holds its own copy, so a new
    // `status` in the list does not reach the dot by itself.
    void setModel(const CVUserMsgModel& model);

    std::shared_ptr<platform::ImageView> iconView() const { return m_iconView; }
    std::shared_ptr<platform::Label> nameL() const { return m_nameL; }
    std::shared_ptr<platform::Label> timeL() const { return m_timeL; }
    std::shared_ptr<platform::Label> showL() const { return m_showL; }
    std::shared_ptr<platform::View> pointView() const { return m_pointView; }

private:
    CVUserMsgCell();

    CVUserMsgModel m_model;
    std::shared_ptr<platform::ImageView> m_iconView;
    std::shared_ptr<platform::Label> m_nameL;
    std::shared_ptr<platform::Label> m_timeL;
    std::shared_ptr<platform::Label> m_showL;
    std::shared_ptr<platform::View> m_pointView;
};

} // namespace ostrel::channel
