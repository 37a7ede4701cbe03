#pragma once

// The anti-addiction notice: a dimmed full-screen view with a white box telling a minor
// that today's play time is used up. No button, no timer: once shown it stays and keeps
// the game below from being touched.

#include "platform/ui/View.h"

namespace ostrel::channel {

class CVGameOverView : public platform::View {
public:
    static constexpr double kBoxSize = 300;
    static std::shared_ptr<CVGameOverView> make(const platform::Rect& frame);

    explicit CVGameOverView(const platform::Rect& frame);
    std::shared_ptr<platform::View> box() const { return m_box; }

private:
    void _initUI();
    std::shared_ptr<platform::View> m_box;
};

} // namespace ostrel::channel
