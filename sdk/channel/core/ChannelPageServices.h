#pragma once

// The page services the SDK's own screens run on: values from the shared store and
// requests through the operator API's two transports. Made afresh on each call; every
// value is read when a page asks for it.

#include "sdk/channel/core/ui/PageServices.h"

#include <memory>

namespace ostrel::channel {

std::shared_ptr<const PageServices> channelPageServices();

} // namespace ostrel::channel
