#pragma once

// A reply row of the comment detail page: avatar, name, time, text and badges; replies have
// no like and no gold reward. Sized by its text.

#include "platform/ui/TableView.h"
#include "sdk/channel/ucenter/guides/CommentParts.h"

#include <memory>

namespace ostrel::channel {

class CVPingTwoCell : public platform::TableViewCell {
public:
    static constexpr const char* kClassName = "CVPingTwoCell";

    static std::shared_ptr<CVPingTwoCell> create();

    CommentParts& parts() { return *m_parts; }
    const std::shared_ptr<CVPingModel>& model() const { return m_parts->model; }
    void setModel(const std::shared_ptr<CVPingModel>& model);
    void setMyVC(const std::weak_ptr<platform::ViewController>& page) { m_parts->myVC = page; }
    void setServices(std::shared_ptr<const PageServices> services) { m_parts->services = std::move(services); }

    void setFrame(const platform::Rect& frame) override;

private:
    CVPingTwoCell() = default;
    std::unique_ptr<CommentParts> m_parts;
};

} // namespace ostrel::channel
