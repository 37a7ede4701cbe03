#include "platform/foundation/UserDefaults.h"
#include "platform/app/Container.h"
#include "tests/support/TempContainer.h"

#include <gtest/gtest.h>

#include <plist/plist.h>

#include <filesystem>
#include <fstream>
#include <set>

using namespace ostrel::platform;
namespace fs = std::filesystem;

namespace {

TEST(UserDefaultsTest, ValuesSurviveANewSuiteObjectOnlyAfterSynchronize)
{
    ostrel::test::TempContainer container;
    {
        UserDefaults defaults("game.example");
        defaults.setString("name", "it's \"quoted\" \xE4\xB8\xAD");
        defaults.setString("gone", "x");
        defaults.removeObjectForKey("gone");
        EXPECT_TRUE(defaults.synchronize());
        defaults.setString("unsaved", "y");
    }
    UserDefaults again("game.example");
    EXPECT_EQ(again.stringForKey("name"), "it's \"quoted\" \xE4\xB8\xAD");
    EXPECT_FALSE(again.stringForKey("gone"));
    EXPECT_FALSE(again.stringForKey("unsaved"));
    EXPECT_EQ(again.allKeys(), std::vector<std::string> {"name"});
    EXPECT_TRUE(fs::is_regular_file(Container::libraryDirectory() + "/Preferences/game.example.plist"));
}

TEST(UserDefaultsTest, SuitesAreSeparateFilesThatStayInsidePreferences)
{
    ostrel::test::TempContainer container;
    std::string preferences = Container::libraryDirectory() + "/Preferences/";
    const char* names[] = {"", "..", "../../escape", "a/b", "host:8080", "a\\b", "_standard"};
    std::set<std::string> paths;
    for (const char* name : names) {
        std::string path = UserDefaults::pathForSuite(name);
        EXPECT_EQ(path.rfind(preferences, 0), 0u) << name;
        EXPECT_EQ(path.find('/', preferences.size()), std::string::npos) << name;
        paths.insert(path);
        UserDefaults defaults(name);
        defaults.setString("suite", name);
        EXPECT_TRUE(defaults.synchronize()) << name;
    }
    EXPECT_EQ(paths.size(), std::size(names));
    for (const char* name : names)
        EXPECT_EQ(UserDefaults(name).stringForKey("suite"), name);
    // Nothing was written beside the Preferences directory.
    for (const auto& entry : fs::recursive_directory_iterator(container.path())) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(entry.path().parent_path().string() + "/", preferences) << entry.path();
        }
    }
}

TEST(UserDefaultsTest, NonStringsAreNotStrings)
{
    ostrel::test::TempContainer container;
    // A value of another type, as another writer of the suite may leave it.
    plist_t dictionary = plist_new_dict();
    plist_dict_set_item(dictionary, "count", plist_new_uint(3));
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(dictionary, &xml, &length);
    fs::create_directories(Container::libraryDirectory() + "/Preferences");
    std::ofstream(UserDefaults::pathForSuite("mixed"), std::ios::binary).write(xml, length);
    plist_to_xml_free(xml);
    plist_free(dictionary);

    UserDefaults defaults("mixed");
    EXPECT_TRUE(defaults.hasObjectForKey("count"));
    EXPECT_FALSE(defaults.stringForKey("count"));
}

// NUL is an ordinary character of a game's text: keys and values holding it
// come back whole from a new suite object, and their escaped keys never meet
// the plain keys that look like them.
TEST(UserDefaultsTest, TextsHoldingNulReadBackWhole)
{
    ostrel::test::TempContainer container;
    const std::string nul("\0", 1);
    const std::pair<std::string, std::string> items[] = {
        {"a" + nul + "b", "key with NUL"},
        {"plain", "v" + nul + "w" + nul},
        {nul, nul},
        {"%" + nul + "%25", "percent"},
        {"\xEF\xBF\xBF"
         "a%00b",
         "looks escaped"},
        {"\xEF\xBF\xBF"
         "a%2500b",
         "looks escaped twice"},
        {"\xEF\xBF\xBF"
         "x",
         "noncharacter"},
    };
    {
        UserDefaults defaults("nul");
        for (const auto& [key, value] : items)
            defaults.setString(key, value);
        EXPECT_TRUE(defaults.synchronize());
    }
    UserDefaults again("nul");
    std::set<std::string> keys;
    for (const auto& [key, value] : items) {
        EXPECT_EQ(again.stringForKey(key), value) << key;
        EXPECT_TRUE(again.hasObjectForKey(key)) << key;
        keys.insert(key);
    }
    std::vector<std::string> listed = again.allKeys();
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), keys);
    again.removeObjectForKey("a" + nul + "b");
    EXPECT_FALSE(again.stringForKey("a" + nul + "b"));
    EXPECT_FALSE(again.stringForKey("a"));
}

TEST(UserDefaultsTest, AForeignFileStartsTheSuiteEmpty)
{
    ostrel::test::TempContainer container;
    fs::create_directories(Container::libraryDirectory() + "/Preferences");
    std::ofstream(UserDefaults::pathForSuite("broken")) << "not a property list";
    UserDefaults defaults("broken");
    EXPECT_TRUE(defaults.allKeys().empty());
    defaults.setString("k", "v");
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults("broken").stringForKey("k"), "v");
}

} // namespace
