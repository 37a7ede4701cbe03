#pragma once

// The storage layer over a temporary container whose work directory holds the
// databases. Script tests start a runtime (RuntimeHarness) whose page layer
// carries the storage and indexedDB modules of resources/scripts, with the
// storage functions of ostrel_native and ostrel_native.indexedDB installed;
// stopping it releases what NativeContext::stop releases. Native tests use the
// captured native log.

#include "runtime/core/AsyncTaskSystem.h"
#include "runtime/core/FileUtils.h"
#include "runtime/core/Options.h"
#include "runtime/core/SystemLog.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ScriptRegistry.h"
#include "runtime/web/storage/IndexedDB.h"
#include "runtime/web/storage/WebStorage.h"
#include "tests/support/RuntimeHarness.h"
#include "tests/support/TempContainer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace ostrel::test {

class StorageScriptFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearOptions();
        s_lines.clear();
        m_previousSink = setSystemLogSink([](std::string_view line) { s_lines.emplace_back(line); });
        m_work = m_container.path() + "/work/";
        std::filesystem::create_directories(m_work);
        FileUtils::setWorkDirectory(m_work);
    }

    void TearDown() override
    {
        stopRuntime();
        WebStorage::release();
        FileUtils::reset();
        setSystemLogSink(m_previousSink);
        clearOptions();
    }

    // Options set before are kept (the harness only adds its own).
    void startRuntime()
    {
        RuntimeHarness::Options options;
        options.registerScript = [](ScriptRegistry& registry, NativeContext&) {
            registerWebStorageFunctions(registry);
            registerIndexedDBClass(registry);
        };
        options.bundleAdditions = {readScript("webstorage.js"), readScript("indexeddb.js")};
        m_harness = std::make_unique<RuntimeHarness>(options);
        m_harness->start();
    }

    // What the runtime's stop does for storage, after the engine has gone.
    void stopRuntime()
    {
        if (!m_harness)
            return;
        m_harness.reset();
        closeAllDatabases();
        WebStorage::release();
    }

    // Frames until every queued answer has been delivered (a drain stops at its time budget,
    // and answers may queue further answers).
    void drain()
    {
        for (int frame = 0; frame < 100 && AsyncTaskSystem::mainQueueLengthForTesting() > 0; ++frame)
            m_harness->step();
    }

    // Evaluated outside the report path: an exception fails the test.
    std::string text(const std::string& script) { return m_harness->string(script); }
    bool truth(const std::string& script) { return m_harness->boolean(script); }
    void run(const std::string& script) { m_harness->string(script + "\n;''"); }

    static std::string readScript(const std::string& name)
    {
        const char* source = std::getenv("OSTREL_SOURCE_DIR");
        std::ifstream in(std::string(source ? source : ".") + "/resources/scripts/" + name);
        std::stringstream bytes;
        bytes << in.rdbuf();
        EXPECT_FALSE(bytes.str().empty()) << name;
        return bytes.str();
    }

    static bool logged(const std::string& part)
    {
        for (const std::string& line : s_lines) {
            if (line.find(part) != std::string::npos)
                return true;
        }
        return false;
    }

    static inline std::vector<std::string> s_lines;

    TempContainer m_container;
    std::string m_work;
    std::unique_ptr<RuntimeHarness> m_harness;
    SystemLogSink m_previousSink = nullptr;
};

} // namespace ostrel::test
