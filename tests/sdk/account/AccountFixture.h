// The account SDK's tests run on a fresh facade and aggregation stand-in, with a bundle whose
// "GameInfo.plist" they write, an application delegate with a window for toasts, the runtime
// log captured at INFO, and a main loop they turn by hand.
#pragma once

#include "platform/app/Application.h"
#include "platform/app/ApplicationDelegate.h"
#include "platform/app/Bundle.h"
#include "platform/ui/Label.h"
#include "platform/ui/Toast.h"
#include "platform/ui/Window.h"
#include "platform/vendor/RelvoSDK.h"
#include "runtime/core/Log.h"
#include "runtime/core/SystemLog.h"
#include "sdk/account/VIZeriVUR.h"
#include "sdk/account/VIZeriVURDelegate.h"
#include "tests/support/ScriptedChannelAdapter.h"
#include "tests/support/SteppedLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::test {

// Hears every result and keeps them in order, with the operation's name.
class RecordingAccountDelegate : public VIZeriVURDelegate {
public:
    // Holds its own copy of the dictionary, so a result can be examined long after the callback
    // has returned.
    struct Call {
        std::string operation;
        AccountDictionary result;
    };
    std::vector<Call> calls;

    // Each override stores its own name with a colon at the end, so tests compare with
    // "onLoginSuccess:" and not "onLoginSuccess".
    void onLoginSuccess(const AccountDictionary& d) override { calls.push_back({"onLoginSuccess:", d}); }
    void onLoginFailure(const AccountDictionary& d) override { calls.push_back({"onLoginFailure:", d}); }
    void onInitSuccess(const AccountDictionary& d) override { calls.push_back({"onInitSuccess:", d}); }
    void onInitFailure(const AccountDictionary& d) override { calls.push_back({"onInitFailure:", d}); }
    void onLogoutLoginSuccess(const AccountDictionary& d) override { calls.push_back({"onLogoutLoginSuccess:", d}); }
    void onLogoutLoginFailure(const AccountDictionary& d) override { calls.push_back({"onLogoutLoginFailure:", d}); }
    void onSwitchAccountSuccess(const AccountDictionary& d) override
    {
        calls.push_back({"onSwitchAccountSuccess:", d});
    }
    void onSwitchAccountFailure(const AccountDictionary& d) override
    {
        calls.push_back({"onSwitchAccountFailure:", d});
    }
    void onPaySuccessCallback(const AccountDictionary& d) override { calls.push_back({"onPaySuccessCallback:", d}); }
    // The recorded text follows the spelling of the overridden method, and tests have to match it
    // letter for letter.
    void onPayFaildCallback(const AccountDictionary& d) override { calls.push_back({"onPayFaildCallback:", d}); }
    void onCreatedOrderSuccess(const AccountDictionary& d) override { calls.push_back({"onCreatedOrderSuccess:", d}); }
    void onCreatedOrderFailure(const AccountDictionary& d) override { calls.push_back({"onCreatedOrderFailure:", d}); }
};

// Owns one window of 375 by 667 and returns the same one on every call, so what the code puts on
// it can be read back here.
class WindowDelegate : public platform::ApplicationDelegate {
public:
    WindowDelegate()
        : m_window(platform::Window::create({0, 0, 375, 667}))
    {
    }
    std::shared_ptr<platform::Window> window() const override { return m_window; }

    // The texts of the toasts on the window now.
    std::vector<std::string> toasts() const
    {
        // Other kinds of view are skipped by the cast, and the texts come in the order of the
        // subviews. A toast that has been taken off the window is no longer listed.
        std::vector<std::string> texts;
        for (const auto& view : m_window->subviews()) {
            if (auto toast = std::dynamic_pointer_cast<platform::Toast>(view))
                texts.push_back(toast->text());
        }
        return texts;
    }

private:
    std::shared_ptr<platform::Window> m_window;
};

// Gives each test clean shared objects and puts the process-wide settings back afterwards. A
// fixture built on this one calls this SetUp before its own steps and this TearDown after them.
class AccountFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X in place, so the path has to be a writable string and is the
        // real directory name only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-account-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        m_bundle = pattern;
        // The variable changes before the bundle is reset, here and in TearDown, so the bundle
        // starts over with the right directory in the environment.
        setenv("OSTREL_BUNDLE", m_bundle.c_str(), 1);
        platform::Bundle::main().resetForTesting();

        VIZeriVUR::resetForTesting();
        relvo().resetForTesting();
        m_channel = std::make_unique<ScriptedChannelAdapter>();
        platform::Application::shared().resetForTesting();
        m_appDelegate = std::make_shared<WindowDelegate>();
        platform::Application::shared().setDelegate(m_appDelegate);

        s_lines.clear();
        // The previous level and sink are kept because both outlive the test.
        m_previousLevel = logLevel();
        setLogLevel(static_cast<std::int32_t>(LogLevel::Info));
        // A lambda that captures nothing fits the plain sink type, which is why the lines live in
        // a static member. Each line is copied, as the view need not last beyond the call.
        m_previousSink = setSystemLogSink([](std::string_view line) { s_lines.emplace_back(line); });
    }

    void TearDown() override
    {
        // Restored first, so whatever the resets below log no longer lands in s_lines.
        setSystemLogSink(m_previousSink);
        setLogLevel(m_previousLevel);
        VIZeriVUR::resetForTesting();
        // The SDK is reset while the channel adapter still exists; only then is the adapter
        // destroyed.
        relvo().resetForTesting();
        m_channel.reset();
        platform::Application::shared().resetForTesting();
        unsetenv("OSTREL_BUNDLE");
        platform::Bundle::main().resetForTesting();
        // With an error code, a directory that cannot be removed does not throw out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(m_bundle, ec);
    }

    static platform::RelvoSDK& relvo() { return platform::RelvoSDK::defaultInstance(); }
    // The channel adapter beneath the aggregation stand-in, which decides every outcome.
    ScriptedChannelAdapter& channel() { return *m_channel; }
    static std::shared_ptr<VIZeriVUR> facade() { return VIZeriVUR::shareInstance(); }

    // The entries go into the top-level dict as they are, so they must be complete key and value
    // elements with their text already escaped. Each call replaces the file. SetUp writes none, so
    // a test that needs one calls this before the code reads it.
    void writeGameInfo(const std::string& entries)
    {
        std::ofstream out(m_bundle + "/GameInfo.plist");
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" << entries
            << "</dict></plist>\n";
    }

    static std::size_t logged(const std::string& part)
    {
        // Counts lines, not occurrences: a line that holds the part twice adds 1.
        std::size_t count = 0;
        for (const std::string& line : s_lines)
            count += line.find(part) != std::string::npos;
        return count;
    }
    static std::string allLines()
    {
        std::string all;
        for (const std::string& line : s_lines)
            all += line + "\n";
        return all;
    }

    // Being a member, the loop exists before SetUp and is destroyed after TearDown.
    SteppedLoop m_loop;
    std::string m_bundle;
    std::shared_ptr<WindowDelegate> m_appDelegate;
    std::unique_ptr<ScriptedChannelAdapter> m_channel;
    // Shared by all tests of the program, hence the clear in SetUp.
    static inline std::vector<std::string> s_lines;

private:
    std::int32_t m_previousLevel = 0;
    SystemLogSink m_previousSink = nullptr;
};

// The source tree, for files the tests read from it: ctest sets OSTREL_SOURCE_DIR (a compiled
// file name may be relative to the build).
inline std::string sourceDirectory()
{
    if (const char* env = std::getenv("OSTREL_SOURCE_DIR"))
        return env;
    // Four steps up: from /src/tests/sdk/account/AccountFixture.h through account, sdk and tests
    // to /src. Moving this header to another depth changes the number of steps.
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path().string();
}

} // namespace ostrel::test
