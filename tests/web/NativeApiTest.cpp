/*
 * Checks what the OstrelNative functions answer, first called directly and then from script. Most
 * tests put chosen values into the platform and device classes, call a function and compare its
 * text with a literal, so key order, number format and punctuation are part of what is checked.
 * That state is shared by the whole process, so the first fixture resets it around each test and
 * swaps in a log sink that collects lines. A second fixture starts a script runtime and reaches
 * the same functions through ostrel_native, navigator and window.
 */
#include "runtime/web/NativeApi.h"

#include "platform/app/Application.h"
#include "platform/device/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "runtime/core/DisplayMetrics.h"
#include "runtime/core/Options.h"
#include "runtime/core/PlatformUtils.h"
#include "runtime/core/ScreenAdapter.h"
#include "runtime/core/SystemLog.h"
#include "runtime/web/NativeDevice.h"
#include "tests/web/loader/ScriptRequestTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

using namespace ostrel;
using namespace ostrel::test;

namespace {

class NativeApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearOptions();
        platform::Device::resetForTesting();
        platform::Application::shared().resetForTesting();
        NativeDevice::resetForTesting();
        ScreenAdapter::resetForTesting();
        // Emptied before the new sink goes in, so counts start from zero; the sink it replaces is
        // kept for TearDown to put back.
        s_lines.clear();
        m_previousSink = setSystemLogSink([](std::string_view line) { s_lines.emplace_back(line); });
    }

    void TearDown() override
    {
        // The former sink returns first, so whatever the resets below may log no longer lands in
        // s_lines.
        setSystemLogSink(m_previousSink);
        platform::Device::resetForTesting();
        platform::Application::shared().resetForTesting();
        NativeDevice::resetForTesting();
        ScreenAdapter::resetForTesting();
        // Tests that set the screen's bounds would otherwise leave them to the next test.
        platform::Screen::main().resetForTesting();
        clearOptions();
    }

    // Counts lines, not occurrences: the comparison adds 0 or 1, so a line that holds the part
    // twice still counts once.
    static std::size_t logged(const std::string& part)
    {
        std::size_t count = 0;
        for (const std::string& line : s_lines)
            count += line.find(part) != std::string::npos;
        return count;
    }

    // Static because the sink lambda captures nothing and so has no fixture object to reach.
    static inline std::vector<std::string> s_lines;
    SystemLogSink m_previousSink = nullptr;
};

TEST_F(NativeApiTest, UserAgentNamesTheDeviceAndIsKeptForTheProcess)
{
    platform::Device::setSystemVersionForTesting("14.2");
    EXPECT_EQ(OstrelNative::makeUserAgent(),
              "Mozilla/5.0 (iPhone; CPU iPhone OS 14_2 like Mac OS X) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/61.0.2883.95 Mobile Safari/537.36 OstrelNative");
    // On an iPad the word iPhone goes from the CPU part too: "CPU iPhone OS 14_2" becomes "CPU OS
    // 14_2". The dots of the version turn into underscores in both.
    NativeDevice::setModelForTesting("iPad", false);
    EXPECT_NE(OstrelNative::makeUserAgent().find("(iPad; CPU OS 14_2 like Mac OS X)"), std::string::npos);

    // Compared with its own first answer rather than a literal, since the text is kept for the
    // process and an earlier call may already have fixed it.
    std::string first = OstrelNative::getUserAgent();
    platform::Device::setSystemVersionForTesting("15.0");
    setOptionValue("systemLanguage", "en");
    EXPECT_EQ(OstrelNative::getUserAgent(), first);
    EXPECT_EQ(OstrelNative::getPlatform(), "iPad");
}

TEST_F(NativeApiTest, SystemInformationJson)
{
    platform::Device::setSystemVersionForTesting("14.2");
    platform::Device::setMachineModelForTesting("iPhone10,3");
    platform::Device::setIdentifierForVendorForTesting("0F1E2D3C-AAAA-BBBB-CCCC-123456789ABC");
    platform::Screen::main().setBoundsForTesting({0, 0, 375, 667});
    ScreenAdapter adapter;
    adapter.update(false);
    // With an empty language argument and the options cleared, the language comes out as "zh"; the
    // calls below pass "en" and get it back. The full comparison also shows that no cutout key
    // appears after update(false).
    EXPECT_EQ(OstrelNative::getSystemInfo(std::string()),
              "{\"brand\":\"Apple\",\"model\":\"iPhone10,3\",\"platform\":\"ios\",\"system\":\"iOS 14.2\","
              "\"orientation\":\"portrait\",\"language\":\"zh\",\"physicalScreen\":{\"width\":375.0,\"height\":667.0},"
              "\"idfv\":\"0F1E2D3C-AAAA-BBBB-CCCC-123456789ABC\"}");

    // The two landscape directions keep their own names, while upside-down portrait is reported as
    // plain "portrait".
    struct Case {
        platform::Application::Orientation orientation;
        const char* name;
    } cases[] = {{platform::Application::Orientation::LandscapeRight, "\"landscapeRight\""},
                 {platform::Application::Orientation::LandscapeLeft, "\"landscapeLeft\""},
                 {platform::Application::Orientation::PortraitUpsideDown, "\"portrait\""}};
    for (const Case& c : cases) {
        platform::Application::shared().setStatusBarOrientationForTesting(c.orientation);
        std::string info = OstrelNative::getSystemInfo("en");
        EXPECT_NE(info.find(std::string("\"orientation\":") + c.name), std::string::npos) << info;
        EXPECT_NE(info.find("\"language\":\"en\""), std::string::npos) << info;
    }

    // A device with a sensor housing whose game uses the notch area: the cut-out goes between
    // the screen and the vendor identifier.
    platform::Application::shared().setStatusBarOrientationForTesting(platform::Application::Orientation::Portrait);
    auto window = platform::Window::create({0, 0, 375, 812});
    window->setSafeAreaInsetsForTesting({44, 0, 34, 0});
    window->makeKeyWindow();
    ScreenAdapter notched;
    notched.update(true);
    std::string info = OstrelNative::getSystemInfo("en");
    // The top inset of 44 becomes the cut-out's height; the bottom inset of 34 does not show in
    // it. The physical height stays 667 although the window is 812 high, because it follows the
    // screen's bounds.
    EXPECT_NE(info.find(
                  "\"physicalScreen\":{\"width\":375.0,\"height\":667.0},\"cutout\":{\"width\":0,\"height\":44.0},"
                  "\"idfv\":"),
              std::string::npos)
        << info;
}

TEST_F(NativeApiTest, BatteryReport)
{
    // Before a battery is set and monitoring turned on, the level reads -100.0, which no real
    // charge from 0 to 100 can be mistaken for.
    EXPECT_EQ(OstrelNative::makeBatteryReport(), "{\"level\":-100.0,\"isCharging\":false}");
    NativeDevice::setBatteryForTesting(0.456f, NativeDevice::BatteryState::Charging);
    NativeDevice::setBatteryMonitoringEnabled(true);
    // The fraction becomes a whole percentage by rounding, not truncation: 0.456 is 45.6 percent
    // and gives 46.0. Full counts as charging below.
    EXPECT_EQ(OstrelNative::makeBatteryReport(), "{\"level\":46.0,\"isCharging\":true}");
    NativeDevice::setBatteryForTesting(1.0f, NativeDevice::BatteryState::Full);
    EXPECT_EQ(OstrelNative::makeBatteryReport(), "{\"level\":100.0,\"isCharging\":true}");
    NativeDevice::setBatteryForTesting(0.2f, NativeDevice::BatteryState::Unplugged);
    EXPECT_EQ(OstrelNative::makeBatteryReport(), "{\"level\":20.0,\"isCharging\":false}");
}

TEST_F(NativeApiTest, BrightnessIsClampedAndReadAsFloat)
{
    // Stored values stay within 0.1 and 1.0, and NaN, which fails every ordered comparison, must
    // end at the lower bound. The expected float is widened to double because 0.1f widened is not
    // equal to the double 0.1.
    struct Case {
        float given;
        float stored;
    } cases[] = {
        {0.0f, 0.1f}, {5.0f, 1.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.1f}, {0.3f, 0.3f}, {-2.0f, 0.1f}};
    for (const Case& c : cases) {
        OstrelNative::setScreenBrightness(c.given);
        EXPECT_EQ(OstrelNative::getScreenBrightness(), static_cast<double>(c.stored)) << c.given;
    }
}

TEST_F(NativeApiTest, BtoaAndAtob)
{
    // Encoding works on characters, not on the UTF-8 bytes passed in: C3 BF C3 A9 is first reduced
    // to FF E9, which gives "/+k=". An empty result stands both for empty input and for text that
    // cannot be encoded.
    struct Case {
        const char* input;
        bool encode;
        std::string output;
    } cases[] = {
        {"hello", true, "aGVsbG8="},
        {"\xC3\xBF\xC3\xA9", true, "/+k="}, // U+00FF U+00E9 are single bytes
        {"price \xE2\x82\xAC", true, ""},   // the euro sign is above U+00FF
        {"", true, ""},
        {"aGVsbG8=", false, "hello"},
        {"/w==", false, "\xC3\xBF"},  // the byte 0xFF is the character U+00FF
        {"aGV sbG8", false, "hello"}, // characters outside the alphabet are skipped
        {"====", false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OstrelNative::btoa_atob(c.input, c.encode), c.output) << c.input;
}

TEST_F(NativeApiTest, ClipboardKeepScreenOnAndUnavailableServices)
{
    EXPECT_EQ(OstrelNative::getClipboardData(), "");
    EXPECT_TRUE(OstrelNative::setClipboardData("copied \xE2\x82\xAC"));
    EXPECT_EQ(OstrelNative::getClipboardData(), "copied \xE2\x82\xAC");
    // Text was stored just before, yet with the pasteboard gone reading gives an empty string and
    // writing reports false.
    NativeDevice::setPasteboardAvailableForTesting(false);
    EXPECT_FALSE(OstrelNative::setClipboardData("x"));
    EXPECT_EQ(OstrelNative::getClipboardData(), "");

    OstrelNative::setKeepScreenOn(true);
    EXPECT_TRUE(NativeDevice::idleTimerDisabled());
    OstrelNative::setKeepScreenOn(false);
    EXPECT_FALSE(NativeDevice::idleTimerDisabled());

    EXPECT_EQ(OstrelNative::getNetworkType(), "");
    OstrelNative::getNetworkType();
    OstrelNative::vibrate(100);
    OstrelNative::onNetworkStatusChange(nullptr);
    // Each call logs its own line, so two calls to getNetworkType make two.
    EXPECT_EQ(logged("OstrelNative::getNetworkType"), 2u);
    EXPECT_EQ(logged("OstrelNative::vibrate"), 1u);
    EXPECT_EQ(logged("OstrelNative::onNetworkStatusChange"), 1u);
}

TEST_F(NativeApiTest, FrameRateBecomesTheAnimationInterval)
{
    static std::vector<double> s_intervals;
    s_intervals.clear();
    WebLibrary::AnimationIntervalSink sink = [](double seconds) { s_intervals.push_back(seconds); };
    // Zero and negative rates never reach the sink, which leaves five intervals from seven rates.
    for (int fps : {0, -5, 60, 30, 20, 45, 120})
        OstrelNative::setFrameRate(sink, fps);
    ASSERT_EQ(s_intervals.size(), 5u);
    // The ticker's frame interval is interval x 60 truncated.
    std::vector<int> frameIntervals;
    for (double interval : s_intervals)
        frameIntervals.push_back(static_cast<int>(static_cast<float>(interval) * 60));
    // 45 fps is 1.33 frames, truncated to 1. For 120 a plain 1/120 would truncate to 0, so the
    // interval handed over must be long enough to give 1.
    EXPECT_EQ(frameIntervals, (std::vector<int> {1, 2, 3, 1, 1}));
}

class NativeApiScriptTest : public ScriptRequestFixture {
protected:
    void TearDown() override
    {
        ScriptRequestFixture::TearDown();
        NativeDevice::resetForTesting();
        DisplayMetrics::reset();
    }
};

TEST_F(NativeApiScriptTest, ScriptSeesTheBoundFunctions)
{
    startRuntime();
    NativeDevice::setBatteryForTesting(0.5f, NativeDevice::BatteryState::Unplugged);
    // The undefined argument must not throw, or the canvas width after it would never be set. The
    // report is read as soon as the script returns, so onSuccess has to run within the call.
    run("var report = null;"
        "ostrel_native.getBatteryInfo({ onSuccess: function (text) { report = text; } });"
        "ostrel_native.getBatteryInfo(undefined);"
        "ostrel_native.setCanvasStyleWidth(-200);");
    EXPECT_EQ(text("report"), "{\"level\":50.0,\"isCharging\":false}");
    // The sign is dropped: -200 is read back as 200.
    EXPECT_EQ(number("ostrel_native.getCanvasStyleWidth()"), 200);
    EXPECT_EQ(text("navigator.userAgent"), OstrelNative::getUserAgent());
    // The window layer hands the page the parsed object.
    EXPECT_EQ(text("window.getSystemInfo().brand"), "Apple");
    EXPECT_EQ(text("btoa('hello') + atob('aGVsbG8=')"), "aGVsbG8=hello");
}

} // namespace
