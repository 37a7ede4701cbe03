#pragma once

// What the SDK's features reach of one another, handed over by the entry. The login window,
// the recharge centre, the helper ball and the start-up utility stand side by side and never
// include one another: the entry, which stands above them all, fills these hand-overs when it
// starts (CorvaneSDK::startServices) and each feature calls them here. A hand-over the entry
// has not filled does nothing. Main thread only.

#include "sdk/channel/core/CorvaneSDKBlocks.h"
#include "sdk/channel/core/state/Value.h"

#include <functional>
#include <memory>

namespace ostrel::channel {

struct CVBaseResponse;
struct PageServices;

struct ChannelServices {
    using ValueBlock = std::function<void(const Value&)>;

    // The helper ball: shown, hidden, and taking over a login (the failure block it keeps
    // for a logout in the user centre and the login's reply), which starts its online-time
    // timer; `show` false leaves it hidden (the player switched it off).
    std::function<void()> showHelperBall;
    std::function<void()> hideHelperBall;
    std::function<void(bool show, LoginWindowFailed failed, std::shared_ptr<CVBaseResponse> login)> ballTakesLogin;
    // The account API's online-time report ("login/setTime"); the block runs when the server
    // says play must stop, with its message.
    std::function<void(ValueBlock stopPlay)> reportOnlineTime;
    // The pay API's SDK information query ("Service/getkefu").
    std::function<void(ValueBlock success, ValueBlock failed)> getSdkInfo;
    // The page services of the SDK's own screens.
    std::function<std::shared_ptr<const PageServices>()> pageServices;

    // The services the entry started; empty hand-overs before it did.
    static const ChannelServices& current();
    static bool started();
    // The entry's: the services from now on (none: back to empty).
    static void install(std::shared_ptr<const ChannelServices> services);
};

} // namespace ostrel::channel
