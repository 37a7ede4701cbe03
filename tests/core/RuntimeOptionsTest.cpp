#include "runtime/core/RuntimeOptions.h"

#include "runtime/core/Options.h"

#include <gtest/gtest.h>

#include <utility>

using namespace ostrel;

namespace {

class RuntimeOptionsTest : public ::testing::Test {
protected:
    void SetUp() override { clearOptions(); }
    void TearDown() override { clearOptions(); }
};

} // namespace

TEST_F(RuntimeOptionsTest, AnEmptyTableGivesTheDefaults)
{
    RuntimeOptions options = RuntimeOptions::read();
    EXPECT_TRUE(options == RuntimeOptions {});
    EXPECT_FALSE(options.entry);
    EXPECT_EQ(options.assetsRoot, "game/");
}

// Every key the runtime reads lands in its field, read by the table's own getters.
TEST_F(RuntimeOptionsTest, EveryKeyReachesItsField)
{
    const std::pair<const char*, const char*> table[] = {
        {"Entry", "https://game.test/index.html"},
        {"runtime.mode", "2"},
        {"loadingTimeout", "15000"},
        {"preloadPath", "/pre"},
        {"transparent", "1"},
        {"jsConsole", "YES"},
        {"jsConsole.noLogcat", "true"},
        {"nativeRender", "1"},
        {"nativeGLBatch", "TRUE"},
        {"cachePath", "/cache"},
        {"encKey", "k"},
        {"defaultTimeout", "300"},
        {"memoryBodyLimit", "65536"},
        {"assetsRoot", ""},
        {"localStorageDb", "local.db"},
        {"wx.identification", "game-1"},
        {"wx.packHost", "https://packs.test/{{GAME_ID}}/"},
        {"wx.gameId", "7"},
        {"wx.pluginPath", "plugin.zip"},
        {"defaultOrientation", "1"},
        {"systemLanguage", "en"},
        {"ostrel.logo", "3"},
        {"graphics.memoryBudgetMB", "64"},
        {"fs.quotaMB", "5"},
        {"logToFile", "true"},
        {"ostrel.frameworkVersion", "5.2.1"},
        {"fps.logTime", "7s"},
        {"subpackHosts", " cdn.example,, localhost "},
    };
    for (const auto& [key, value] : table)
        setOptionValue(key, value);

    const RuntimeOptions expected {
        .entry = "https://game.test/index.html",
        .runMode = 2,
        .loadingTimeout = 15000,
        .preloadPath = "/pre",
        .transparent = true,
        .jsConsole = true,
        .jsConsoleNoLogcat = true,
        .nativeRender = true,
        .nativeGLBatch = true,
        .cachePath = "/cache",
        .encKey = "k",
        .defaultTimeout = 300,
        .memoryBodyLimit = 65536,
        // A value given empty is kept empty, not replaced by the default.
        .assetsRoot = "",
        .localStorageDb = "local.db",
        .storageIdentification = "game-1",
        .packHost = "https://packs.test/{{GAME_ID}}/",
        .gameId = "7",
        .pluginPath = "plugin.zip",
        .defaultOrientation = 1,
        .systemLanguage = "en",
        .logo = 3,
        .graphicsMemoryBudgetMB = 64,
        .fileQuotaMB = 5,
        .logToFile = true,
        .frameworkVersion = "5.2.1",
        // The leading number counts.
        .fpsLogTime = 7,
        // Split at the commas, blanks around a name and empty names dropped.
        .subpackHosts = {"cdn.example", "localhost"},
    };
    RuntimeOptions options = RuntimeOptions::read();
    EXPECT_TRUE(options == expected);

    // "transparent" counts only as the number 1, not as a flag text.
    setOptionValue("transparent", "YES");
    EXPECT_FALSE(RuntimeOptions::read().transparent);
    // What was read stays as it was when the table changes afterwards.
    setOptionValue("Entry", "https://game.test/other.html");
    EXPECT_EQ(options.entry, "https://game.test/index.html");
}
