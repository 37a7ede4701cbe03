/*
 * Draws a waiting ring from one dot layer that a replicator copies, so a single scale animation on
 * the dot makes the whole ring pulse. The constructor builds the layers, show and showWithTitle
 * start the pulse, and showWithTitle also adds a label whose text a repeating timer rewrites.
 * Layers, label and timer are held weakly here, so they are locked before use and skipped when
 * gone. dismiss takes out the ring and the label and stops the timer.
 */
#include "sdk/channel/core/ui/CVProgressDP.h"

#include "platform/loop/Dispatch.h"
#include "platform/loop/RunLoopTimer.h"

#include <limits>
#include <numbers>

namespace ostrel::channel {

namespace {

// The system grey.
constexpr platform::Color kSystemGray {142 / 255.0f, 142 / 255.0f, 147 / 255.0f, 1};

} // namespace

CVProgressDP::CVProgressDP(const platform::Rect& frame)
    : View(frame)
{
    initLoadView();
}

CVProgressDP::~CVProgressDP()
{
    if (auto timer = m_timer.lock())
        timer->invalidate();
}

void CVProgressDP::initLoadView()
{
    auto dot = std::make_shared<platform::Layer>();
    dot->setBounds({0, 0, kDotSize, kDotSize});
    // Half the side, 6.5 of 13, turns the square layer into a circle.
    dot->cornerRadius = kDotSize / 2;
    dot->masksToBounds = true;
    dot->backgroundColor = kSystemGray;
    dot->setPosition({bounds().width() * 0.5, 10});
    // Invisible at rest; the pulse scales it.
    dot->transform = platform::AffineTransform::scale(0, 0);

    auto ring = std::make_shared<platform::ReplicatorLayer>();
    ring->setBounds({0, 0, bounds().width(), bounds().height()});
    ring->setPosition(bounds().center());
    // Nine copies stand 360 / 9 = 40 degrees apart, and each runs the pulse 0.7 / 9, about 0.078
    // s, after the one before. The delays thus spread over one whole pulse and the wave closes
    // without a jump.
    ring->instanceCount = kDots;
    ring->instanceTransform = platform::AffineTransform::rotation(2 * std::numbers::pi / kDots);
    ring->instanceDelay = kPulse / kDots;
    ring->addSublayer(dot);
    layer().addSublayer(ring);

    m_dotLayer = dot;
    m_replayer = ring;
}

void CVProgressDP::showLoadView()
{
    auto dot = m_dotLayer.lock();
    if (!dot)
        return;
    platform::LayerAnimation pulse;
    pulse.keyPath = "transform.scale";
    // Shrinks from full size to nothing; the dot's own zero scale shows again once the animation
    // is removed.
    pulse.fromValue = 1;
    pulse.toValue = 0;
    pulse.duration = kPulse;
    pulse.timingFunction = "easeInEaseOut";
    pulse.repeatCount = std::numeric_limits<float>::max();
    dot->addAnimation(pulse, "transform.scale");
}

void CVProgressDP::show()
{
    showLoadView();
}

void CVProgressDP::showWithTitle(const std::string& title)
{
    m_title = title;
    showLoadView();
    auto label = std::make_shared<platform::Label>();
    label->setTextColor(kSystemGray);
    label->setFontSize(15);
    label->setText(title + "...");
    auto ring = m_replayer.lock();
    const platform::Rect ringFrame = ring ? platform::Rect {ring->position().x - ring->bounds().width() / 2,
                                                            ring->position().y - ring->bounds().height() / 2,
                                                            ring->bounds().width(), ring->bounds().height()}
                                          : bounds();
    // The fitted size has to be known before the label can be centred: with a ring 100 wide and a
    // label 60 wide, x is 50 - 30 = 20.
    label->sizeToFit();
    platform::Rect f = label->frame();
    f.origin = {ringFrame.width() * 0.5 - f.width() / 2, ringFrame.maxY() + 8};
    label->setFrame(f);
    label->setTag(0);
    addSubview(label);
    m_label = label;

    // The run loop keeps the timer; the timer keeps this view while a title shows, as the
    // original's target does, until dismiss.
    std::shared_ptr<View> self = shared_from_this();
    m_timer = platform::RunLoopTimer::schedule(platform::dispatchSeconds(kTitleStep), true,
                                               [self](platform::RunLoopTimer&) {
                                                   static_cast<CVProgressDP&>(*self).changeLable();
                                               });
}

// The tag says which text comes next. showWithTitle starts with three dots and tag 0, so the first
// tick writes three again; two follow at 0.4 s, one at 0.6 s and three at 0.8 s.
void CVProgressDP::changeLable()
{
    auto label = m_label.lock();
    if (!label)
        return;
    switch (label->tag()) {
    case 0:
        label->setText(m_title + "...");
        label->setTag(1);
        break;
    case 1:
        label->setText(m_title + "..");
        label->setTag(2);
        break;
    case 2:
        label->setText(m_title + ".");
        label->setTag(0);
        break;
    default:
        break;
    }
}

void CVProgressDP::dimssLoadView()
{
    if (auto dot = m_dotLayer.lock())
        dot->removeAllAnimations();
    if (auto ring = m_replayer.lock())
        ring->removeFromSuperlayer();
}

void CVProgressDP::dismiss()
{
    dimssLoadView();
    if (auto label = m_label.lock())
        label->removeFromSuperview();
    if (auto timer = m_timer.lock())
        timer->invalidate();
    m_timer.reset();
}

} // namespace ostrel::channel
