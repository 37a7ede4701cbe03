#pragma once

// The services the SDK's screens and requests run on, made once by the entry when it starts
// (CorvaneSDK::services) and handed to each screen and API it opens: the instances it made of
// the settings, the shared store, the two transports and the scene factory, and the hand-overs
// through which the login window, the recharge centre, the helper ball and the start-up
// utility reach one another without including one another. A hand-over the entry has not
// filled does nothing. The entry holds them shared; an object that outlives a screen (the
// helper ball) keeps them weakly. Main thread only.

#include "sdk/channel/core/CorvaneSDKBlocks.h"
#include "sdk/channel/core/state/Value.h"

#include <functional>
#include <memory>

namespace ostrel::channel {

struct CVBaseResponse;
struct ChannelSettings;
struct PageServices;
class ChannelHttpClient;
class KVDTmqNetTool;
class NetWorkManager;
class SceneFactory;
class ShareVale;

struct ChannelServices : std::enable_shared_from_this<ChannelServices> {
    using ValueBlock = std::function<void(const Value&)>;

    ChannelServices(ChannelSettings& settings, ShareVale& share, ChannelHttpClient& http, NetWorkManager& network,
                    KVDTmqNetTool& formNetwork, SceneFactory& scenes)
        : settings(settings)
        , share(share)
        , http(http)
        , network(network)
        , formNetwork(formNetwork)
        , scenes(scenes)
    {
    }
    ChannelServices(const ChannelServices&) = delete;
    ChannelServices& operator=(const ChannelServices&) = delete;

    ChannelSettings& settings;
    ShareVale& share;
    // The HTTP client under both transports, the coded transport and the form transport.
    ChannelHttpClient& http;
    NetWorkManager& network;
    KVDTmqNetTool& formNetwork;
    // The registry of the SDK's screens and interface files.
    SceneFactory& scenes;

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
};

} // namespace ostrel::channel
