#pragma once

// The page services the SDK's screens use in the application: the shared state's values
// and the operator API's requests over its two transports.

#include "sdk/channel/core/login/PageServices.h"

#include <memory>

namespace ostrel::channel {

std::shared_ptr<const PageServices> makeSdkPageServices();

} // namespace ostrel::channel
