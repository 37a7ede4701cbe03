#pragma once

// The box-app page: one button that hands the login to the operator's box app, or sends
// the player to the box app's download page when it is not installed.

#include "platform/ui/View.h"
#include "sdk/channel/core/ui/PageServices.h"

#include <memory>

namespace ostrel::channel {

class CVQuickLoginView : public platform::View {
public:
    static constexpr const char* kClassName = "CVQuickLoginView";
    static std::shared_ptr<CVQuickLoginView> make(std::shared_ptr<const PageServices> services);

    explicit CVQuickLoginView(std::shared_ptr<const PageServices> services);
    void doBtnClick();

private:
    std::shared_ptr<const PageServices> m_services;
};

} // namespace ostrel::channel
