#pragma once

// An engine initialised over a native context that is not started, with the
// native log, the host calls and the host console view captured.

#include "platform/app/NotificationCenter.h"
#include "runtime/core/ExternalInterface.h"
#include "runtime/core/Log.h"
#include "runtime/core/NativeContext.h"
#include "runtime/core/Options.h"
#include "runtime/core/SystemLog.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ScriptValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::test {

class ScriptEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearOptions();
        s_lines.clear();
        s_hostCalls.clear();
        m_previousSink = setSystemLogSink([](std::string_view line) { s_lines.emplace_back(line); });
        ExternalInterface::setSinkForTesting(
            [](const std::string& handler, const std::string& value) { s_hostCalls.emplace_back(handler, value); });
        setJSConsoleView(&m_consoleView);
        m_consoleToken = platform::NotificationCenter::defaultCenter().addObserver(
            "OstrelJSConsoleEvent", &m_consoleView, [this](const platform::Notification& n) {
                auto op = n.userInfo.find("op");
                auto value = n.userInfo.find("value");
                if (op != n.userInfo.end() && op->second == "addLog" && value != n.userInfo.end())
                    m_consoleRecords.push_back(value->second);
            });
    }

    void TearDown() override
    {
        if (m_engine)
            m_engine->release();
        m_engine.reset();
        m_context.reset();
        platform::NotificationCenter::defaultCenter().removeObserver(m_consoleToken);
        setJSConsoleView(nullptr);
        ExternalInterface::setSinkForTesting(nullptr);
        setSystemLogSink(m_previousSink);
        clearOptions();
    }

    // The registry of the engine startEngine starts; what a test registers here before the
    // start stands in for the libraries above.
    ScriptRegistry& registry()
    {
        makeEngine();
        return m_engine->registry();
    }

    // Options are read by init, so set them before: the context takes them from the table, as
    // the player hands them over at start.
    void startEngine()
    {
        makeEngine();
        m_context->setOptions(RuntimeOptions::read());
        m_engine->init();
    }

    void makeEngine()
    {
        if (m_engine)
            return;
        m_context = std::make_unique<NativeContext>();
        m_engine = std::make_unique<ScriptEngine>(m_context.get());
    }

    JSGlobalContextRef ctx() const { return m_engine->globalContext(); }

    // Runs script outside the engine's reporting, for setting up and reading back.
    JSValueRef run(const std::string& script)
    {
        JSStringRef source = JSStringCreateWithUTF8CString(script.c_str());
        JSValueRef exception = nullptr;
        JSValueRef value = JSEvaluateScript(ctx(), source, nullptr, nullptr, 0, &exception);
        JSStringRelease(source);
        EXPECT_EQ(exception, nullptr) << "while running: " << script;
        return value;
    }
    std::string text(const std::string& script) { return ScriptValue {ctx(), run(script)}.toStdString(); }
    double number(const std::string& script) { return JSValueToNumber(ctx(), run(script), nullptr); }

    // Native log lines whose tag is `tag` ("ERROR", "JS:INFO", ...), message only.
    static std::vector<std::string> messages(const std::string& tag)
    {
        std::vector<std::string> found;
        std::string marker = ":" + tag + ":";
        for (const std::string& line : s_lines) {
            // ":<thread>:<tag>:<message>"
            std::size_t afterThread = line.find(':', 1);
            if (afterThread != std::string::npos && line.compare(afterThread, marker.size(), marker) == 0)
                found.push_back(line.substr(afterThread + marker.size()));
        }
        return found;
    }
    static std::size_t countMessages(const std::string& tag, const std::string& prefix)
    {
        auto lines = messages(tag);
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& m) { return m.compare(0, prefix.size(), prefix) == 0; });
    }
    static std::vector<std::string> hostValues(const std::string& handler)
    {
        std::vector<std::string> values;
        for (auto& [name, value] : s_hostCalls) {
            if (name == handler)
                values.push_back(value);
        }
        return values;
    }

    inline static std::vector<std::string> s_lines;
    inline static std::vector<std::pair<std::string, std::string>> s_hostCalls;
    std::unique_ptr<NativeContext> m_context;
    std::unique_ptr<ScriptEngine> m_engine;
    std::vector<std::string> m_consoleRecords;

private:
    SystemLogSink m_previousSink = nullptr;
    int m_consoleView = 0;
    platform::NotificationCenter::Token m_consoleToken = 0;
};

} // namespace ostrel::test
