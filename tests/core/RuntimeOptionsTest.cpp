#include "runtime/core/RuntimeOptions.h"

#include "runtime/core/Options.h"

#include <gtest/gtest.h>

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
    EXPECT_FALSE(options.entry);
    EXPECT_EQ(options.runMode, 0);
    EXPECT_EQ(options.loadingTimeout, 0);
    EXPECT_FALSE(options.preloadPath);
    EXPECT_FALSE(options.transparent);
    EXPECT_FALSE(options.jsConsole);
    EXPECT_FALSE(options.jsConsoleNoLogcat);
    EXPECT_FALSE(options.nativeRender);
    EXPECT_FALSE(options.nativeGLBatch);
    EXPECT_FALSE(options.cachePath);
    EXPECT_EQ(options.encKey, "");
    EXPECT_EQ(options.defaultTimeout, 0);
    EXPECT_EQ(options.memoryBodyLimit, 0);
    EXPECT_EQ(options.assetsRoot, "game/");
    EXPECT_FALSE(options.localStorageDb);
    EXPECT_FALSE(options.storageIdentification);
    EXPECT_FALSE(options.packHost);
    EXPECT_FALSE(options.gameId);
    EXPECT_FALSE(options.pluginPath);
    EXPECT_EQ(options.defaultOrientation, 0);
    EXPECT_FALSE(options.systemLanguage);
    EXPECT_EQ(options.logo, 0);
    EXPECT_EQ(options.graphicsMemoryBudgetMB, 0);
    EXPECT_EQ(options.fileQuotaMB, 0);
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
    };
    for (const auto& [key, value] : table)
        setOptionValue(key, value);

    RuntimeOptions options = RuntimeOptions::read();
    EXPECT_EQ(options.entry, "https://game.test/index.html");
    EXPECT_EQ(options.runMode, 2);
    EXPECT_EQ(options.loadingTimeout, 15000);
    EXPECT_EQ(options.preloadPath, "/pre");
    EXPECT_TRUE(options.transparent);
    EXPECT_TRUE(options.jsConsole);
    EXPECT_TRUE(options.jsConsoleNoLogcat);
    EXPECT_TRUE(options.nativeRender);
    EXPECT_TRUE(options.nativeGLBatch);
    EXPECT_EQ(options.cachePath, "/cache");
    EXPECT_EQ(options.encKey, "k");
    EXPECT_EQ(options.defaultTimeout, 300);
    EXPECT_EQ(options.memoryBodyLimit, 65536);
    // A value given empty is kept empty, not replaced by the default.
    EXPECT_EQ(options.assetsRoot, "");
    EXPECT_EQ(options.localStorageDb, "local.db");
    EXPECT_EQ(options.storageIdentification, "game-1");
    EXPECT_EQ(options.packHost, "https://packs.test/{{GAME_ID}}/");
    EXPECT_EQ(options.gameId, "7");
    EXPECT_EQ(options.pluginPath, "plugin.zip");
    EXPECT_EQ(options.defaultOrientation, 1);
    EXPECT_EQ(options.systemLanguage, "en");
    EXPECT_EQ(options.logo, 3);
    EXPECT_EQ(options.graphicsMemoryBudgetMB, 64);
    EXPECT_EQ(options.fileQuotaMB, 5);

    // "transparent" counts only as the number 1, not as a flag text.
    setOptionValue("transparent", "YES");
    EXPECT_FALSE(RuntimeOptions::read().transparent);
    // What was read stays as it was when the table changes afterwards.
    setOptionValue("Entry", "https://game.test/other.html");
    EXPECT_EQ(options.entry, "https://game.test/index.html");
}
