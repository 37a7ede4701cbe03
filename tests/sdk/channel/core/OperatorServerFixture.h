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
#include <optional>
#include <string>
#include <vector>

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
        return platform::RunLoop::main().runUntil(done, std::chrono::seconds(60));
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

    // A request whose path the server answers with an error page, and the fixed
    // message (and code, for two-argument failure blocks) its failure block gets.
    template<typename Calls>
    struct TransportFailure {
        std::string path;
        std::function<void(Calls&)> call;
        std::string message;
        std::optional<std::string> code;
    };

    // Runs each case against a 502 answer and checks only its failure block ran, with the fixed texts.
    template<typename Calls>
    void expectTransportFailures(const std::vector<TransportFailure<Calls>>& cases)
    {
        for (const auto& c : cases) {
            // An error page is a transport failure, not a refusal.
            server->answerStatus(c.path, 502);
            Calls calls;
            c.call(calls);
            ASSERT_TRUE(runUntil([&] { return calls.done(); })) << c.path;
            ASSERT_EQ(calls.names, (std::vector<std::string> {"failed"})) << c.path;
            EXPECT_EQ(calls.messages[0].string(), c.message) << c.path;
            if (c.code) {
                EXPECT_EQ(calls.codes[0].string(), *c.code) << c.path;
            }
        }
    }

    std::unique_ptr<SteppedLoop> loop;
    std::unique_ptr<FakeChannelServer> server;
};

} // namespace ostrel::test
