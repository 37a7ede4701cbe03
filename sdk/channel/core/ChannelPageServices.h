#pragma once

// The page services the SDK's own screens run on: values from the shared store and
// requests through the operator API's two transports. Made afresh on each call; every
// value is read when a page asks for it.

#include "sdk/channel/core/ui/PageServices.h"

#include <memory>

namespace ostrel::channel {

struct ChannelServices;

// Over the entry's services, which the page services point at too.
std::shared_ptr<const PageServices> channelPageServices(ChannelServices& channel);

} // namespace ostrel::channel
