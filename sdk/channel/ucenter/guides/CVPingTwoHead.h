#pragma once

// The comment at the top of its detail page: as the list row shows it (like, badges, gold)
// without the card.

#include "platform/ui/View.h"
#include "sdk/channel/ucenter/guides/CommentParts.h"

#include <memory>

namespace ostrel::channel {

class CVPingTwoHead : public platform::View {
public:
    static constexpr const char* kClassName = "CVPingTwoHead";

    static std::shared_ptr<CVPingTwoHead> create();

    CommentParts& parts() { return *m_parts; }
    std::shared_ptr<platform::Label> goodL() const { return m_parts->numberL; }
    std::shared_ptr<platform::ImageView> goodPic() const { return m_parts->goodIcon; }
    std::shared_ptr<platform::ImageView> goldPic() const { return m_parts->goldPicView; }

    const std::shared_ptr<CVPingModel>& model() const { return m_parts->model; }
    void setModel(const std::shared_ptr<CVPingModel>& model);
    void setMyVC(const std::weak_ptr<platform::ViewController>& page) { m_parts->myVC = page; }
    void setServices(std::shared_ptr<const PageServices> services) { m_parts->services = std::move(services); }

    void setFrame(const platform::Rect& frame) override;

private:
    CVPingTwoHead() = default;
    std::unique_ptr<CommentParts> m_parts;
};

} // namespace ostrel::channel
