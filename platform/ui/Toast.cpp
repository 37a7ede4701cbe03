#include "platform/ui/Toast.h"

#include "platform/loop/RunLoopTimer.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace ostrel::platform {

namespace {

constexpr double kFontSize = 15;
constexpr double kPadding = 12;
// Space kept between the toast and the window's bottom edge.
constexpr double kBottomMargin = 80;

} // namespace

Toast::Toast(const Rect& frame)
    : Label(frame)
{
    setFontSize(kFontSize);
    setTextColor(Color::whiteColor());
    setBackgroundColor({0, 0, 0, 0.7f});
    setNumberOfLines(0);
}

std::shared_ptr<Toast> Toast::show(const std::shared_ptr<Window>& window, const std::string& text,
                                   std::chrono::milliseconds duration)
{
    if (!window || text.empty())
        return nullptr;
    auto toast = std::make_shared<Toast>();
    toast->setText(text);

    Rect area = window->bounds();
    double maxWidth = std::max(0.0, area.width() - 4 * kPadding);
    Size fits = toast->sizeThatFits({maxWidth, 0});
    Size size {std::min(fits.width, maxWidth) + 2 * kPadding, fits.height + 2 * kPadding};
    toast->setFrame({area.x() + (area.width() - size.width) / 2,
                     std::max(area.y(), area.maxY() - kBottomMargin - size.height), size.width, size.height});
    window->addSubview(toast);

    // The timer holds the toast weakly: a window that goes away first takes its toast with it.
    std::weak_ptr<Toast> weak = toast;
    RunLoopTimer::schedule(duration, false, [weak](RunLoopTimer&) {
        if (auto shown = weak.lock())
            shown->removeFromSuperview();
    });
    return toast;
}

} // namespace ostrel::platform
