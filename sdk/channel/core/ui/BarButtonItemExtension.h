#pragma once

// A bar item around a custom button with main-bundle background images for the normal
// and highlighted states; no screen of the SDK uses it.

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Geometry.h"

#include <functional>
#include <memory>
#include <string>

namespace ostrel::channel {

// A width of 0 sizes the button to its normal background image, whatever the height.
std::shared_ptr<platform::BarButtonItem> itemWithAction(std::function<void()> action, const std::string& image,
                                                        const std::string& highImage, const platform::Size& size);

} // namespace ostrel::channel
