#pragma once

// The SDK's own loading view: a ring of nine pulsing dots with an optional title whose
// trailing dots cycle every 0.2 s. Built once and shown once: a new wait takes a new view.
// No screen opens it; it is a ready piece of the toolkit. Main thread only.

#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace ostrel::platform {
class RunLoopTimer;
}

namespace ostrel::channel {

class CVProgressDP : public platform::View {
public:
    static constexpr double kDotSize = 13;
    static constexpr int kDots = 9;
    static constexpr double kPulse = 0.7;
    static constexpr double kTitleStep = 0.2;

    explicit CVProgressDP(const platform::Rect& frame);
    ~CVProgressDP() override;

    void show();
    void showWithTitle(const std::string& title);
    // One step of the title's dot cycle.
    void changeLable();
    void dismiss();

    const std::string& title() const { return m_title; }
    std::shared_ptr<platform::Label> label() const { return m_label.lock(); }
    std::shared_ptr<platform::RunLoopTimer> timer() const { return m_timer.lock(); }
    std::shared_ptr<platform::Layer> dotLayer() const { return m_dotLayer.lock(); }
    std::shared_ptr<platform::ReplicatorLayer> replayer() const { return m_replayer.lock(); }

private:
    void initLoadView();
    void showLoadView();
    void dimssLoadView();

    std::string m_title;
    std::weak_ptr<platform::Label> m_label;
    std::weak_ptr<platform::RunLoopTimer> m_timer;
    std::weak_ptr<platform::Layer> m_dotLayer;
    std::weak_ptr<platform::ReplicatorLayer> m_replayer;
};

} // namespace ostrel::channel
