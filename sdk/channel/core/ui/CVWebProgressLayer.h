#pragma once

// The thin orange progress line across the top of the SDK's web pages. While a page loads,
// a 0.03 s timer on the main run loop advances the line's end by 0.01 a tick, by 0.001 once
// past 0.8, and holds at 0.97; a finished load draws it to the end and takes it away 0.25 s
// later. Nothing is drawn headless: the stroke end is what tests read. Main thread only.

#include "platform/loop/RunLoopTimer.h"
#include "platform/ui/Layer.h"

#include <memory>

namespace ostrel::channel {

class CVWebProgressLayer : public platform::Layer {
public:
    static constexpr double kInterval = 0.03;

    static std::shared_ptr<CVWebProgressLayer> layerWithFrame(const platform::Rect& frame);
    CVWebProgressLayer();
    ~CVWebProgressLayer() override;

    void startLoad();
    void finishedLoad();
    // One tick of the timer.
    void pathChanged();

    // The shape layer's values.
    platform::Point anchorPoint {0, 0.5};
    double lineWidth = 2;
    platform::Color strokeColor {1, 127 / 255.0f, 0, 1};
    platform::Point pathStart;
    platform::Point pathEnd;
    double strokeEnd = 0;
    double plusWidth = 0.01;
    bool hidden = false;

    std::shared_ptr<platform::RunLoopTimer> timer() const { return m_timer; }

private:
    std::shared_ptr<platform::RunLoopTimer> m_timer;
    std::weak_ptr<CVWebProgressLayer> m_self;
};

} // namespace ostrel::channel
