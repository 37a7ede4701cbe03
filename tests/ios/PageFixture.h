#pragma once

// A player whose Entry page is served over loopback HTTP with the program's own start-up
// scripts: tests add the page and its scripts as routes, step frames until the page got where
// they want, read what its scripts left, and see what the runtime told the host.

#include "tests/ios/PlayerFixture.h"

#include "tests/support/HttpTestServer.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ostrel::test {

class PageFixture : public PlayerFixture {
protected:
    void SetUp() override
    {
        PlayerFixture::SetUp();
        ExternalInterface::setSinkForTesting(
            [this](const std::string& handler, const std::string& value) { m_hostCalls.emplace_back(handler, value); });
    }

    void serve(const std::string& path, std::string body, const char* type)
    {
        m_server.server().Get(path,
                              [body = std::move(body), type](const httplib::Request&, httplib::Response& response) {
                                  response.set_content(body, type);
                              });
    }

    // Network answers come from other threads, so frames are stepped against the real clock.
    bool stepUntil(const std::function<bool()>& done, int frames = 600)
    {
        for (int i = 0; i < frames; ++i) {
            if (done())
                return true;
            m_loop.step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    // The completion value of a script run in the page, as text; "" after an exception.
    std::string page(const std::string& script) { return evaluateText(m_player.lock()->getContext(), script); }

    // How many host calls of that handler carried `part` in their value.
    int hostCalls(const std::string& handler, const std::string& part = {}) const
    {
        int n = 0;
        for (const auto& [name, value] : m_hostCalls)
            n += name == handler && value.find(part) != std::string::npos;
        return n;
    }

    HttpTestServer m_server;
    std::vector<std::pair<std::string, std::string>> m_hostCalls;
};

} // namespace ostrel::test
