#pragma once

// A mini-game started as run mode 1 starts one: the fixture game package
// (tests/ios/fixtures/minigame, zipped by the build) mounted, the mini-game
// layer evaluated and launched, with the web library's script surface, the
// page's storage on SQLite, a network to loopback servers and a recording host
// that answers a frame later. The window is 375 x 667 at pixel ratio 2, and
// the sensor functions only note their calls in `sensorCalls`. Script reaches
// the layer's own modules as `testLayer.channel`, `testLayer.loader` and
// `testLayer.native`. Sockets open only when a test sets `m_scriptQueue`.

#include "platform/loop/SerialQueue.h"
#include "platform/net/UrlSessionQueue.h"
#include "runtime/core/FileSystem.h"
#include "runtime/core/FileUtils.h"
#include "runtime/core/Options.h"
#include "runtime/core/RuntimeOptions.h"
#include "runtime/script/ScriptRegistry.h"
#include "runtime/web/WebLibrary.h"
#include "runtime/web/loader/Network.h"
#include "runtime/web/loader/ResourceLocator.h"
#include "runtime/web/storage/WebStorage.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/RuntimeHarness.h"
#include "tests/support/TempContainer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ostrel::test {

inline std::string miniGameFixture(const std::string& name)
{
    return std::string(OSTREL_MINIGAME_FIXTURES) + "/" + name;
}

inline std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class MiniGameFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearOptions();
        FileUtils::reset();
        m_work = m_container.path() + "/work/";
        std::filesystem::create_directories(m_work);
        FileUtils::setWorkDirectory(m_work);
        platform::UrlSessionQueue::setCaFileForTesting(HttpTestServer::caFile());
    }

    void TearDown() override
    {
        m_host.reset();
        if (m_network)
            m_network->stop();
        m_network.reset();
        m_harness.reset();
        m_web.reset();
        WebStorage::release();
        platform::UrlSessionQueue::setCaFileForTesting({});
        FileUtils::unmountAll();
        FileUtils::reset();
        FileSystem::resetForTesting();
        clearOptions();
    }

    // Options set before stay; `gameUrl` is the origin the game counts as its own.
    void start(const std::string& gameUrl = "http://game.test/index.html")
    {
        RuntimeHarness::Options options;
        options.runMode = 1;
        options.package = miniGameFixture("minigame.zip");
        options.bundleAdditions = {"ostrel_native.global.testLayer = { channel: require('runtimeChannel'), loader: "
                                   "require('moduleLoader'), native: require('native') };"};
        options.scriptQueue = m_scriptQueue;
        options.registerScript = [this](ScriptRegistry& registry, NativeContext& context) {
            m_web = std::make_unique<WebLibrary>(context);
            m_web->registerScript(registry);
            registry.addFunction("getWindowInnerWidth", [](const NativeArgs& a) { return a.makeNumber(375); });
            registry.addFunction("getWindowInnerHeight", [](const NativeArgs& a) { return a.makeNumber(667); });
            registry.addFunction("getDevicePixelRatio", [](const NativeArgs& a) { return a.makeNumber(2); });
            registry.addFunction("startSensor", [this](const NativeArgs& a) {
                sensorCalls.push_back("start " + std::to_string(a.i32(0)) + " " + std::to_string(a.i32(1)));
                return a.makeUndefined();
            });
            registry.addFunction("stopSensor", [this](const NativeArgs& a) {
                sensorCalls.push_back("stop " + std::to_string(a.i32(0)));
                return a.makeUndefined();
            });
        };
        if (m_configure)
            m_configure(options);
        WebStorage::init("", 1, RuntimeOptions::read());
        m_harness = std::make_unique<RuntimeHarness>(options);
        // The host listens before the launch, as a host's handlers are there before the game.
        m_harness->start();
        m_host = std::make_unique<RecordingHost>(m_harness->context());
        m_network = std::make_unique<Network>(nullptr);
        ASSERT_TRUE(m_network->start());
        m_network->resourceLocator()->setGameUrl(gameUrl.c_str());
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

    // Runs a script; an exception fails the test.
    void run(const std::string& script) { m_harness->string(script + "\n;''"); }
    std::string text(const std::string& expression) { return m_harness->string(expression); }
    std::string json(const std::string& expression) { return m_harness->json(expression); }
    bool truth(const std::string& expression) { return m_harness->boolean(expression); }
    void step(int frames = 1) { m_harness->step(frames); }

    // Set before start: changes the harness options (more for the engine, a media system, a
    // text input) after the fixture's own.
    std::function<void(RuntimeHarness::Options&)> m_configure;
    TempContainer m_container;
    std::string m_work;
    std::unique_ptr<WebLibrary> m_web;
    std::unique_ptr<RuntimeHarness> m_harness;
    std::unique_ptr<RecordingHost> m_host;
    std::unique_ptr<Network> m_network;
    std::vector<std::string> sensorCalls;
    platform::SerialQueue* m_scriptQueue = nullptr;
};

} // namespace ostrel::test
