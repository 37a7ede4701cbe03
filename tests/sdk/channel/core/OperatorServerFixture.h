// Tests of the operator API run against FakeChannelServer over HTTPS with the
// tests' CA, the SDK's base URL pointed at it, and the main loop turned by the
// test until the reply's block has run.
#pragma once

#include "platform/loop/RunLoop.h"
#include "platform/net/UrlSessionQueue.h"
#include "tests/sdk/channel/ChannelFixture.h"
#include "tests/support/FakeChannelServer.h"
#include "tests/support/SteppedLoop.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace ostrel::test {

class OperatorServerTest : public ChannelTest {
protected:
    void SetUp() override
    {
        ChannelTest::SetUp();
        loop = std::make_unique<SteppedLoop>();
        platform::UrlSessionQueue::setCaFileForTesting(HttpTestServer::caFile());
        server = std::make_unique<FakeChannelServer>(channel::ChannelSettings::shared().alphabet);
        channel::ChannelSettings::shared().apiBaseUrl = server->baseUrl();
        writeCVPlist({{"CORVANE_APPID", "app-7"}, {"CORVANE_GAMEID", "game-8"}, {"CORVANE_AGENT", "chan-9"}});
        platform::Device::setSystemVersionForTesting("12.0");
    }

    void TearDown() override
    {
        server.reset();
        platform::UrlSessionQueue::setCaFileForTesting({});
        loop.reset();
        ChannelTest::TearDown();
    }

    // Turns the main loop until done answers true; false after 10 seconds.
    static bool runUntil(const std::function<bool()>& done)
    {
        return platform::RunLoop::main().runUntil(done, std::chrono::seconds(10));
    }

    // How many requests for the path the server has seen so far.
    std::size_t requestsFor(const std::string& path) const
    {
        std::size_t count = 0;
        for (const auto& request : server->requests())
            count += request.path == path;
        return count;
    }
    // True once the path was requested `count` times; the loop then turns for `settle`, as the
    // answer travels back after the server has seen the request.
    bool requestsArrived(const std::string& path, std::size_t count, std::chrono::milliseconds settle)
    {
        const bool arrived = runUntil([&] { return requestsFor(path) >= count; });
        platform::RunLoop::main().runFor(settle);
        return arrived;
    }

    std::unique_ptr<SteppedLoop> loop;
    std::unique_ptr<FakeChannelServer> server;
};

} // namespace ostrel::test
