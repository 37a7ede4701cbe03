// The channel SDK's tests run in a temporary container and a temporary main
// bundle whose files they write, with the SDK's log captured, a fresh shared
// store, and parts of the SDK that record what they were asked to do.
#pragma once

#include "platform/app/Bundle.h"
#include "platform/device/Device.h"
#include "sdk/channel/core/CorvaneSDK.h"
#include "sdk/channel/core/login/CVLoginAPI.h"
#include "sdk/channel/core/pay/CVPayAPI.h"
#include "sdk/channel/core/state/ChannelLog.h"
#include "sdk/channel/core/state/ChannelServices.h"
#include "sdk/channel/core/state/ChannelSettings.h"
#include "sdk/channel/core/state/ShareVale.h"
#include "tests/support/TempContainer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::test {

// Stands in for the SDK's screens and account requests: remembers the blocks
// it was given so a test can play the user.
class RecordingParts : public channel::CorvaneSDKParts {
public:
    int launches = 0;
    std::optional<std::string> pendingUpdateUrl;
    int updatePrompts = 0;
    int loginWindows = 0;
    channel::CorvaneLoginSuccess loginSuccess;
    channel::LoginWindowFailed loginFailed;
    std::vector<channel::PayCentreOrder> orders;
    channel::CorvanePaySuccess paySuccess;
    channel::PayCentreFailed payFailed;
    int ballHidden = 0;
    int pagesClosed = 0;
    std::vector<platform::UserInfo> alipayResults;
    int logoutReports = 0;
    std::vector<channel::Value> roleReports;
    // What the role report answers: true success, false failure.
    bool roleReportSucceeds = true;

    void initDidFinishLaunchingWithOptions() override { ++launches; }
    std::optional<std::string> updateUrl() override { return pendingUpdateUrl; }
    void showAlterView() override { ++updatePrompts; }
    void loadAlterLoginVC(channel::CorvaneLoginSuccess success, channel::LoginWindowFailed failed) override
    {
        ++loginWindows;
        loginSuccess = std::move(success);
        loginFailed = std::move(failed);
    }
    void loadToPayVC(const channel::PayCentreOrder& order, channel::CorvanePaySuccess success,
                     channel::PayCentreFailed failed) override
    {
        orders.push_back(order);
        paySuccess = std::move(success);
        payFailed = std::move(failed);
    }
    void hideHelperBallAndStopTimer() override { ++ballHidden; }
    void closePages() override { ++pagesClosed; }
    void setAlipayResultDic(const platform::UserInfo& result) override { alipayResults.push_back(result); }
    void LonginOutSendToService() override { ++logoutReports; }
    void SetRoleInfoWithInfoDic(const channel::Value& info, std::function<void()> success,
                                std::function<void(const std::string&)> failed) override
    {
        roleReports.push_back(info);
        if (roleReportSucceeds)
            success();
        else
            failed("信息错误");
    }
};

class ChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-channel-bundle-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        m_bundle = pattern;
        setenv("OSTREL_BUNDLE", m_bundle.c_str(), 1);
        platform::Bundle::main().resetForTesting();
        platform::Device::resetForTesting();
        channel::ChannelSettings::shared() = channel::ChannelSettings {};
        channel::setChannelLogSink([this](std::string_view line) { logLines.emplace_back(line); });
        // The services hold the shared store: services an earlier test started go first.
        channel::CorvaneSDK::stopServices();
        channel::ShareVale::distroyInstance();
        parts = std::make_shared<RecordingParts>();
        channel::CorvaneSDK::setParts(parts);
        // The screens under test run on the services the entry starts on first use, over the
        // shared store made for this test.
    }

    void TearDown() override
    {
        channel::CorvaneSDK::setParts(nullptr);
        channel::CorvaneSDK::stopServices();
        channel::ShareVale::distroyInstance();
        channel::setChannelLogSink(nullptr);
        platform::Device::resetForTesting();
        unsetenv("OSTREL_BUNDLE");
        platform::Bundle::main().resetForTesting();
        std::error_code ec;
        std::filesystem::remove_all(m_bundle, ec);
    }

    const std::string& bundlePath() const { return m_bundle; }

    // The services the entry started for this test, which the screens and requests run on.
    static channel::ChannelServices& services() { return channel::CorvaneSDK::services(); }
    static channel::ChannelSettings& settings() { return services().settings; }
    static channel::CVLoginAPI loginAPI() { return channel::CVLoginAPI(services()); }
    static channel::CVPayAPI payAPI() { return channel::CVPayAPI(services()); }

    void writeBundleFile(const std::string& relative, const std::string& contents)
    {
        std::filesystem::path file = std::filesystem::path(m_bundle) / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out << contents;
        platform::Bundle::main().resetForTesting();
    }

    // A property-list dictionary of texts.
    static std::string plistOf(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
        for (const auto& [key, value] : entries)
            xml += "<key>" + key + "</key><string>" + value + "</string>\n";
        return xml + "</dict>\n</plist>\n";
    }

    void writeCVPlist(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        writeBundleFile("CV.plist", plistOf(entries));
    }

    static std::string readFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    bool logContains(const std::string& text) const
    {
        for (const auto& line : logLines) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    TempContainer container;
    std::vector<std::string> logLines;
    std::shared_ptr<RecordingParts> parts;

private:
    std::string m_bundle;
};

} // namespace ostrel::test
