#pragma once

// A player on a small headless screen, driven by stepped display refreshes, in a
// temporary container, with the reachability flags fixed. Tests may give the
// player start-up scripts of their own (a compressed block made here) and read
// what the scripts left on the global object. Everything the player touches
// process-wide is put back afterwards.

#include "platform/app/Application.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Screen.h"
#include "runtime/core/ExternalInterface.h"
#include "runtime/core/FileUtils.h"
#include "runtime/core/Log.h"
#include "runtime/core/Options.h"
#include "runtime/ios/BuiltinScriptBundle.h"
#include "runtime/ios/OstrelNativePlayer_ios.h"
#include "runtime/ios/iOSNativeContext.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ScriptValue.h"
#include "tests/support/SteppedLoop.h"
#include "tests/support/TempContainer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::test {

// One zlib stream of the text.
inline std::vector<unsigned char> compressText(const std::string& text)
{
    uLongf size = compressBound(text.size());
    std::vector<unsigned char> block(size);
    compress(block.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size());
    block.resize(size);
    return block;
}

// A block of the three scripts in block order, each ended by a NUL.
inline std::vector<unsigned char> makeScriptBlock(const std::string& oxml, const std::string& dirove,
                                                  const std::string& vodader, std::size_t* inflatedSize)
{
    std::string text = oxml + '\0' + dirove + '\0' + vodader + '\0';
    *inflatedSize = text.size();
    return compressText(text);
}

// The script's completion value as text; "" after an exception.
inline std::string evaluateText(iOSNativeContext* context, const std::string& script)
{
    auto* engine = context ? static_cast<ScriptEngine*>(context->scriptEngine()) : nullptr;
    if (!engine || !engine->globalContext())
        return {};
    JSGlobalContextRef ctx = engine->globalContext();
    JSStringRef source = JSStringCreateWithUTF8CString(script.c_str());
    JSValueRef exception = nullptr;
    JSValueRef value = JSEvaluateScript(ctx, source, nullptr, nullptr, 0, &exception);
    JSStringRelease(source);
    if (!value || exception)
        return {};
    return ScriptValue {ctx, value}.toStdString();
}

class PlayerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearOptions();
        m_logLevel = logLevel();
        platform::Application::shared().resetForTesting();
        // A small screen keeps every present cheap on the software renderer.
        platform::Screen::main().setBoundsForTesting({0, 0, 32, 24});
        platform::Screen::main().setScaleForTesting(1);
        platform::Reachability::setFlagsForTesting(platform::Reachability::Reachable);
    }

    void TearDown() override
    {
        if (auto player = m_player.lock())
            player->destroy();
        OstrelNativePlayer_ios::launchServices() = OstrelNativePlayer_ios::defaultLaunchServices();
        BuiltinScriptBundle::setBlockForTesting(nullptr, 0, 0);
        platform::Reachability::setFlagsForTesting(std::nullopt);
        ExternalInterface::setSinkForTesting({});
        FileUtils::reset();
        clearOptions();
        setLogLevel(m_logLevel);
        platform::Screen::main().resetForTesting();
        platform::Application::shared().resetForTesting();
    }

    // Scripts that note their names in the global array `order`.
    void useRecordingScripts(const std::string& diroveExtra = {})
    {
        auto note = [](const char* name) {
            return std::string("(this.order = this.order || []).push('") + name + "');";
        };
        m_block = makeScriptBlock(note("OXMLParser.js"), note("DIRove.ro") + diroveExtra, note("VodAder.js"),
                                  &m_blockTextSize);
        BuiltinScriptBundle::setBlockForTesting(m_block.data(), m_block.size(), m_blockTextSize);
    }

    std::shared_ptr<OstrelNativePlayer_ios> startPlayer(const std::map<std::string, std::string>& options = {})
    {
        std::shared_ptr<OstrelNativePlayer_ios> player = OstrelNativePlayer_ios::getInstance();
        m_player = player;
        player->addOptions(options);
        player->start();
        player->startMainLoop();
        return player;
    }

    SteppedLoop m_loop;
    TempContainer m_container;
    std::weak_ptr<OstrelNativePlayer_ios> m_player;
    std::vector<unsigned char> m_block;
    std::size_t m_blockTextSize = 0;
    std::int32_t m_logLevel = 0;
};

} // namespace ostrel::test
