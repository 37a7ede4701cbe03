#pragma once

#include "sdk/channel/core/net/CVBaseResponse.h"
#include "sdk/channel/core/pay/AlipayInfo.h"
#include "sdk/channel/core/pay/NotifyServer.h"
#include "sdk/channel/core/state/Value.h"

#include <string>
#include <type_traits>
#include <vector>

namespace ostrel::test {

// What one API call's blocks received, in the order they ran; the login and pay suites share it.
struct ApiCalls {
    std::vector<std::string> names;
    std::vector<channel::Value> messages;
    std::vector<channel::Value> codes;
    // The link a web or app-pay order hands on.
    channel::Value url;

    bool done() const { return !names.empty(); }
    template<typename Model>
    auto success()
    {
        return [this](const Model& result) {
            names.push_back("success");
            messages.push_back(result.mesage);
            if constexpr (std::is_same_v<Model, channel::NotifyServer>)
                url = result.url;
            if constexpr (std::is_same_v<Model, channel::AlipayInfo>)
                url = result.signStr;
        };
    }
    auto failed2()
    {
        return [this](const channel::Value& message, const channel::Value& code) {
            names.push_back("failed");
            messages.push_back(message);
            codes.push_back(code);
        };
    }
    auto failed1()
    {
        return [this](const channel::Value& message) {
            names.push_back("failed");
            messages.push_back(message);
        };
    }
};

} // namespace ostrel::test
