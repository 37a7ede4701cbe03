/*
 * Wraps an action and two background images in a button, sizes it, and hands it back inside a bar
 * item.
 */
#include "sdk/channel/core/ui/BarButtonItemExtension.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "sdk/channel/core/ui/ViewFrame.h"

namespace ostrel::channel {

std::shared_ptr<platform::BarButtonItem> itemWithAction(std::function<void()> action, const std::string& image,
                                                        const std::string& highImage, const platform::Size& size)
{
    auto button = std::make_shared<platform::Button>();
    if (action)
        button->addTouchUpInside(std::move(action));
    auto normal = platform::Image::imageNamed(image);
    button->setBackgroundImage(normal, platform::Button::State::Normal);
    button->setBackgroundImage(platform::Image::imageNamed(highImage), platform::Button::State::Highlighted);
    // Only the width decides: {0, 40} takes the normal image's point size, while {30, 0} is used
    // as given, height 0 included. A null normal image gives a default Size.
    if (size.width == 0)
        setSize(*button, normal ? normal->pointSize() : platform::Size {});
    else
        setSize(*button, size);
    return std::make_shared<platform::BarButtonItem>(button);
}

} // namespace ostrel::channel
