/*
 * Builds the answers script gets about the device and passes its setting changes on. The JSON
 * reports are written member by member into a rapidjson buffer and returned as text, while
 * settings are checked or clamped here before NativeDevice stores them. Battery, brightness and
 * pasteboard reads come from that same NativeDevice state, and battery monitoring has to be on
 * before a battery report carries a reading. The frame rate goes to a sink the caller supplies
 * instead, and the Base64 conversion touches no shared state.
 */
#include "runtime/web/NativeApi.h"

#include "platform/app/Application.h"
#include "platform/device/Device.h"
#include "runtime/core/DisplayMetrics.h"
#include "runtime/core/Log.h"
#include "runtime/core/Options.h"
#include "runtime/core/PlatformUtils.h"
#include "runtime/core/Utf8.h"
#include "runtime/script/InternedNames.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ScriptNamedCalls.h"
#include "runtime/web/NativeDevice.h"
#include "runtime/web/dom/HTMLCanvasElement.h"
#include "runtime/web/loader/Archives.h"
#include "runtime/web/loader/ScriptRequest.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>

namespace ostrel {

namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// Passes the length explicitly, so a text holding a NUL byte is written whole rather than cut at
// it.
void writeString(JsonWriter& writer, const std::string& text)
{
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

const char* orientationName(platform::Application::Orientation orientation)
{
    switch (orientation) {
    case platform::Application::Orientation::LandscapeRight:
        return "landscapeRight";
    case platform::Application::Orientation::LandscapeLeft:
        return "landscapeLeft";
    // Any orientation other than the two landscape ones is reported as portrait.
    default:
        return "portrait";
    }
}

} // namespace

namespace OstrelNative {

std::string makeUserAgent()
{
    std::string version = platform::Device::systemVersion();
    // The user agent spells the system version with underscores: "16.4.1" becomes "16_4_1".
    std::replace(version.begin(), version.end(), '.', '_');
    std::string agent = "Mozilla/5.0 (";
    agent += NativeDevice::model();
    agent += "; CPU ";
    agent += NativeDevice::isPhoneIdiom() ? "iPhone OS" : "OS";
    agent += ' ';
    agent += version;
    agent += " like Mac OS X) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/61.0.2883.95 Mobile Safari/537.36 "
             "OstrelNative";
    return agent;
}

std::string getUserAgent()
{
    // Initialised by the first call alone, so a model or idiom set later shows up in makeUserAgent
    // but not here.
    static const std::string s_userAgent = makeUserAgent();
    return s_userAgent;
}

std::string getPlatform()
{
    return NativeDevice::model();
}

std::string getSystemInfo(const std::optional<std::string>& language)
{
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    writer.Key("brand");
    writer.String("Apple");
    writer.Key("model");
    // The writer copies the text into the buffer during the call, so passing a temporary string is
    // fine.
    writeString(writer, platform::Device::machineModel());
    writer.Key("platform");
    writer.String("ios");
    writer.Key("system");
    writeString(writer, platform::Device::systemName() + " " + platform::Device::systemVersion());
    writer.Key("orientation");
    writer.String(orientationName(platform::Application::shared().statusBarOrientation()));
    writer.Key("language");
    writeString(writer, language && !language->empty() ? *language : std::string("zh"));
    writer.Key("physicalScreen");
    writer.StartObject();
    writer.Key("width");
    writer.Double(getPortraitWidth());
    writer.Key("height");
    writer.Double(getPortraitHeight());
    writer.EndObject();
    // The cutout member is left out altogether without a notch, so script has to test for its
    // presence.
    if (isNotchUsed()) {
        writer.Key("cutout");
        writer.StartObject();
        writer.Key("width");
        writer.Int(0);
        writer.Key("height");
        writer.Double(getCutoutHeight());
        writer.EndObject();
    }
    writer.Key("idfv");
    writeString(writer, platform::Device::identifierForVendor());
    writer.EndObject();
    // Copies the text out by length, since the buffer dies with this function.
    return {buffer.GetString(), buffer.GetSize()};
}

void setKeepScreenOn(bool on)
{
    NativeDevice::setIdleTimerDisabled(on);
}

std::string makeBatteryReport()
{
    NativeDevice::BatteryState state = NativeDevice::batteryState();
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    writer.Key("level");
    // NativeDevice gives a fraction and script gets a whole percentage: 0.85 becomes 85. Rounding
    // also removes the float's error, as 0.85f times 100 is slightly above 85.
    writer.Double(std::round(static_cast<double>(NativeDevice::batteryLevel()) * 100.0));
    writer.Key("isCharging");
    // A full battery counts as charging; Unknown and Unplugged both give false.
    writer.Bool(state == NativeDevice::BatteryState::Charging || state == NativeDevice::BatteryState::Full);
    writer.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

void getBatteryInfo(BoundObject* callback)
{
    // Must come before the report is built: while monitoring is off, NativeDevice answers -1 and
    // Unknown whatever it has stored. It stays on afterwards, even when there is no callback.
    NativeDevice::setBatteryMonitoringEnabled(true);
    if (callback)
        callMethodWithString(callback, kNameOnSuccess, makeBatteryReport());
}

bool setClipboardData(const std::string& text)
{
    // Tested here because setPasteboardString drops the text silently when there is no pasteboard,
    // and script needs the false.
    if (!NativeDevice::hasPasteboard())
        return false;
    NativeDevice::setPasteboardString(text);
    return true;
}

std::string getClipboardData()
{
    // No pasteboard, no text and an empty text all give the same empty string.
    if (!NativeDevice::hasPasteboard() || !NativeDevice::pasteboardHasStrings())
        return {};
    return NativeDevice::pasteboardString().value_or(std::string());
}

void onNetworkStatusChange(BoundObject*)
{
    nativeLog(LogLevel::Error, "OstrelNative::onNetworkStatusChange");
}

std::string getNetworkType()
{
    nativeLog(LogLevel::Error, "OstrelNative::getNetworkType");
    return {};
}

void setScreenBrightness(float value)
{
    // NaN fails both comparisons and lands on the floor.
    float clamped = value >= 0.1f ? std::min(value, 1.0f) : 0.1f;
    NativeDevice::setBrightness(clamped);
}

double getScreenBrightness()
{
    return static_cast<float>(NativeDevice::brightness());
}

void vibrate(std::int32_t)
{
    nativeLog(LogLevel::Error, "OstrelNative::vibrate");
}

// Base64 over Latin-1 text held as UTF-8: each character up to U+00FF stands for one byte.
// Encoding "é" (bytes C3 A9) yields the byte E9 and so "6Q=="; decoding "6Q==" gives C3 A9 back.
std::string btoa_atob(const std::string& text, bool encode)
{
    if (encode) {
        std::string bytes;
        bytes.reserve(text.size());
        const char* cursor = text.data();
        std::int64_t left = static_cast<std::int64_t>(text.size());
        while (left > 0) {
            int used = 0;
            char32_t codePoint = utf8DecodeChar(cursor, &used, left);
            // Malformed UTF-8 or a character that does not fit in one byte discards the whole
            // result, not just that character. The used check also guarantees that the loop
            // advances.
            if (used <= 0 || codePoint > 0xFF)
                return {};
            bytes.push_back(static_cast<char>(codePoint));
            cursor += used;
            left -= used;
        }
        return base64Encode(bytes.data(), bytes.size());
    }
    std::vector<std::uint8_t> decoded = base64Decode(text);
    std::string latin1;
    // A value up to 0xFF needs at most two bytes in UTF-8, so this reserve covers the worst case.
    latin1.reserve(decoded.size() * 2);
    char sequence[4];
    for (std::uint8_t byte : decoded)
        latin1.append(sequence, static_cast<std::size_t>(utf8EncodeChar(byte, sequence)));
    return latin1;
}

void setFrameRate(const WebLibrary::AnimationIntervalSink& sink, std::int32_t fps)
{
    // Ignores zero and negative rates, which also keeps the division below from dividing by zero.
    // A rate of 30 gives an interval of about 0.0333 seconds.
    if (fps < 1)
        return;
    // A rate above 60 would give the ticker a frame interval of 0: the display link then runs
    // at every refresh, as for 60.
    float interval = 1.0f / static_cast<float>(std::min(fps, 60));
    if (sink)
        sink(static_cast<double>(interval));
    else
        nativeLog(LogLevel::Warning, "setFrameRate(%d): no player to set it on", fps);
}

} // namespace OstrelNative

} // namespace ostrel
