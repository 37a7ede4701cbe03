#pragma once

// The pay requests of the operator's SDK. So far the SDK information query
// made at start-up; the order payments come with the recharge centre.
// Main thread.

#include "sdk/channel/core/Value.h"

#include <functional>

namespace ostrel::channel {

class CVPayAPI {
public:
    // Success with the reply's "data" when its "code" reads 1; any other
    // status calls neither block; a transport failure gives "服务器错误".
    static void doGetSdkInfo(std::function<void(const Value& data)> success,
                             std::function<void(const Value& message)> failed);
};

} // namespace ostrel::channel
