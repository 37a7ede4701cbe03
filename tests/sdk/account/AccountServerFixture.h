// The account SDK's tests that talk to the maker's server: the account fixture plus a fresh
// container (the keychain lives there), the fake operator server on loopback as the SDK's API
// base, the network reported reachable, and the shared progress indicator and every running
// connection cleared afterwards.
#pragma once

#include "platform/net/Reachability.h"
#include "platform/net/UrlConnection.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/Screen.h"
#include "tests/sdk/account/AccountFixture.h"
#include "tests/support/FakeOperatorServer.h"
#include "tests/support/TempContainer.h"

#include <chrono>
#include <functional>
#include <memory>

namespace ostrel::test {

class AccountServerFixture : public AccountFixture {
protected:
    static constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

    void SetUp() override
    {
        AccountFixture::SetUp();
        m_container = std::make_unique<TempContainer>();
        m_server = std::make_unique<FakeOperatorServer>(kKey);
        platform::Reachability::setFlagsForTesting(platform::Reachability::Reachable);
        platform::ProgressIndicator::shared().resetForTesting();
        platform::Screen::main().resetForTesting();
        AccountSettings settings;
        settings.apiBaseUrl = m_server->baseUrl();
        settings.webBaseUrl = m_server->baseUrl();
        settings.signingKey = kKey;
        facade()->setSettings(settings);
    }

    void TearDown() override
    {
        platform::UrlConnection::cancelAllForTesting();
        m_server.reset();
        platform::Reachability::setFlagsForTesting(std::nullopt);
        platform::ProgressIndicator::shared().resetForTesting();
        platform::Screen::main().resetForTesting();
        m_container.reset();
        AccountFixture::TearDown();
    }

    AccountSettings settings() const { return facade()->settings(); }

    // Turns the main loop until `done`, or a minute has passed: a bound only a hang reaches.
    static bool runUntil(const std::function<bool()>& done,
                         std::chrono::milliseconds timeout = std::chrono::seconds(60))
    {
        return platform::RunLoop::main().runUntil(done, timeout);
    }
    // Turns the main loop for a while, for things that must not happen.
    static void runFor(std::chrono::milliseconds duration) { platform::RunLoop::main().runFor(duration); }

    std::unique_ptr<TempContainer> m_container;
    std::unique_ptr<FakeOperatorServer> m_server;
};

} // namespace ostrel::test
