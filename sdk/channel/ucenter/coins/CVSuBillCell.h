/*
 * Declares the table row that shows one bill entry, made through create() because the constructor
 * is private. The entry itself does not say whether it is income, so the list passes that
 * separately.
 */
#pragma once

// A row of the bills: time, signed amount ("+" income, "-" expense) and remark.

#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "sdk/channel/core/state/Value.h"

#include <memory>

namespace ostrel::channel {

class CVSuBillCell : public platform::TableViewCell {
public:
    static constexpr const char* kClassName = "CVSuBillCell";

    static std::shared_ptr<CVSuBillCell> create();

    const Value& dic() const { return m_dic; }
    void setDic(const Value& dic);
    bool isGet() const { return m_isGet; }
    // Call after setDic(), and again after each later setDic(): the amount label is written here
    // alone, from the entry stored at that moment.
    void setIsGet(bool isGet);

    std::shared_ptr<platform::Label> timeL() const { return m_timeL; }
    std::shared_ptr<platform::Label> numL() const { return m_numL; }
    std::shared_ptr<platform::Label> extL() const { return m_extL; }

private:
    CVSuBillCell();

    Value m_dic;
    bool m_isGet = false;
    std::shared_ptr<platform::Label> m_timeL;
    std::shared_ptr<platform::Label> m_numL;
    std::shared_ptr<platform::Label> m_extL;
};

} // namespace ostrel::channel
