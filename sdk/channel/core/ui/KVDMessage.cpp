/*
 * Puts a toast on a view: the text is measured on one line, the label fitted to the result, the
 * box framed around the label, and a fade scheduled that ends with the box leaving its superview.
 * Each step feeds the next, so the label needs its final frame before boxFrame runs. The overload
 * without a view takes the top window and follows the same path.
 */
#include "sdk/channel/core/ui/KVDMessage.h"

#include "platform/text/TextLayout.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Toast.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "sdk/channel/core/state/ChannelLog.h"
#include "sdk/channel/core/ui/KVDWindowManager.h"

namespace ostrel::channel {

namespace {

constexpr double kFontSize = 16;
constexpr double kPadding = 10;

} // namespace

double KVDMessage::getWidthWithText(const std::optional<std::string>& text, double height, double fontSize)
{
    const std::string measured = text && !text->empty() ? *text : "无";
    const double size = fontSize > 0 ? fontSize : 13;
    const double maxHeight = height > 0 ? height : 0;
    return platform::TextLayout::measure(measured, size, {0, maxHeight}, 0).width;
}

platform::Rect KVDMessage::boxFrame(const platform::Size& superSize, const platform::Size& labelSize)
{
    const double lw = labelSize.width;
    const double lh = labelSize.height;
    // The padding counts on both sides: a 100 x 20 label on a 320 x 640 view gives a 120 x 40 box
    // at x 100 and y 400, two thirds of the 600 points left over.
    return {(superSize.width - lw - 2 * kPadding) * 0.5, (superSize.height - lh - 2 * kPadding) / 3 * 2,
            lw + 2 * kPadding, lh + 2 * kPadding};
}

std::shared_ptr<platform::View> KVDMessage::showMessage(const std::optional<std::string>& text,
                                                        const std::shared_ptr<platform::View>& superView)
{
    // An empty string passes this check; only an absent text or view stops here, before anything
    // is logged.
    if (!text || !superView)
        return nullptr;
    // Headless the log is the screen: what the person is told is read there.
    channelLog("toast: " + *text);
    const platform::Size area = superView->bounds().size;

    auto box = std::make_shared<platform::View>();
    box->setBackgroundColor(platform::Color::blackColor());
    box->setAlpha(1);
    box->layer().cornerRadius = 5;
    box->layer().masksToBounds = true;
    superView->addSubview(box);

    // The label is the platform's toast text, so the test driver reads it as a toast.
    auto label = std::make_shared<platform::Toast>();
    const double measured = getWidthWithText(*text, platform::TextLayout::lineHeight(kFontSize), kFontSize);
    const double maxWidth = area.width - 40;
    // On a 320-point view the limit is 280, so a text measured at 300 wraps onto as many lines as
    // it needs.
    const bool wraps = measured > maxWidth;
    const double labelWidth = wraps ? maxWidth : measured;
    label->setNumberOfLines(wraps ? 0 : 1);
    label->setText(*text);
    label->setTextColor(platform::Color::whiteColor());
    label->setTextAlignment(1);
    label->setBackgroundColor(platform::Color::clearColor());
    label->setFontSize(kFontSize);
    label->setBold(true);
    label->setFrame({kPadding, kPadding, labelWidth, 0});
    platform::Size fits = label->sizeThatFits({labelWidth, 0});
    label->setFrame({kPadding, kPadding, std::min(fits.width, labelWidth), fits.height});
    box->addSubview(label);

    box->setFrame(boxFrame(area, label->frame().size));

    // The callbacks hold the box weakly, so a pending fade does not keep it alive, and each does
    // nothing once it is gone.
    std::weak_ptr<platform::View> weak = box;
    platform::Animation::Options options;
    options.delay = kFadeDelay;
    options.allowUserInteraction = true;
    platform::Animation::animateWithDuration(
        kFadeDuration, options,
        [weak] {
            if (auto shown = weak.lock())
                shown->setAlpha(0);
        },
        [weak](bool) {
            if (auto shown = weak.lock())
                shown->removeFromSuperview();
        });
    return box;
}

std::shared_ptr<platform::View> KVDMessage::showMessage(const std::optional<std::string>& text)
{
    return showMessage(text, KVDWindowManager::topWindow());
}

} // namespace ostrel::channel
