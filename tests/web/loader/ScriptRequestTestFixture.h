#pragma once

// A runtime started on the page layer with the native API bound and a network
// whose requests go to a loopback server; the work directory is a temporary
// container. Script answers are awaited by stepping frames.

#include "runtime/core/FileUtils.h"
#include "runtime/core/Options.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/web/NativeApi.h"
#include "runtime/web/WebLibrary.h"
#include "runtime/web/loader/Network.h"
#include "runtime/web/loader/ScriptRequest.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RuntimeHarness.h"
#include "tests/support/TempContainer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace ostrel::test {

class ScriptRequestFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearOptions();
        FileUtils::reset();
        m_work = m_container.path() + "/work/";
        std::filesystem::create_directories(m_work);
        FileUtils::setWorkDirectory(m_work);
    }

    void TearDown() override
    {
        if (m_network)
            m_network->stop();
        m_network.reset();
        m_harness.reset();
        m_web.reset();
        FileUtils::unmountAll();
        FileUtils::reset();
        clearOptions();
    }

    void startRuntime(RuntimeHarness::Options options = {})
    {
        options.url = m_server.url("/game/index.html");
        options.registerScript = [this](ScriptRegistry& registry, NativeContext& context) {
            m_web = std::make_unique<WebLibrary>(context);
            m_web->registerScript(registry);
        };
        m_harness = std::make_unique<RuntimeHarness>(options);
        m_harness->start();
        // The web library's functions work on a network of the test's own.
        m_network = std::make_unique<Network>(nullptr);
        ASSERT_TRUE(m_network->start());
        m_network->resourceLocator()->setGameUrl(options.url.c_str());
        m_web->setNetwork(m_network.get());
    }

    // Steps frames until the script expression is true; false after the timeout.
    bool waitFor(const std::string& expression, std::chrono::milliseconds timeout = std::chrono::seconds(60))
    {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!m_harness->boolean(expression)) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            m_harness->step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Runs a page script; an exception fails the test.
    void run(const std::string& script) { m_harness->string(script + "\n;''"); }
    std::string text(const std::string& expression) { return m_harness->string(expression); }
    double number(const std::string& expression) { return m_harness->number(expression); }

    std::string writeWork(const std::string& name, const std::string& bytes)
    {
        std::string path = m_work + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (file) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
        return path;
    }

    std::size_t requestsTo(const std::string& path, const std::string& method = "GET") const
    {
        std::size_t count = 0;
        for (const HttpTestServer::Request& request : m_server.requests())
            count += request.path == path && request.method == method;
        return count;
    }

    TempContainer m_container;
    std::string m_work;
    HttpTestServer m_server;
    std::unique_ptr<WebLibrary> m_web;
    std::unique_ptr<RuntimeHarness> m_harness;
    std::unique_ptr<Network> m_network;
};

} // namespace ostrel::test
