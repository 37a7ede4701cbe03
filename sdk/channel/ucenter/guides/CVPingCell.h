#pragma once

// A row of the comment list: the comment in a shadowed card with its like button and count,
// the commenter's badges and the gold reward of the commenter's title. Sized by its text.

#include "platform/ui/TableView.h"
#include "sdk/channel/ucenter/guides/CommentParts.h"

#include <memory>

namespace ostrel::channel {

class CVPingCell : public platform::TableViewCell {
public:
    static constexpr const char* kClassName = "CVPingCell";

    static std::shared_ptr<CVPingCell> create();

    std::shared_ptr<platform::View> bgView;
    CommentParts& parts() { return *m_parts; }

    const std::shared_ptr<CVPingModel>& model() const { return m_parts->model; }
    void setModel(const std::shared_ptr<CVPingModel>& model);
    void setMyVC(const std::weak_ptr<platform::ViewController>& page) { m_parts->myVC = page; }
    void setServices(std::shared_ptr<const PageServices> services) { m_parts->services = std::move(services); }

    void setFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;

private:
    CVPingCell() = default;
    void place();

    std::unique_ptr<CommentParts> m_parts;
};

} // namespace ostrel::channel
