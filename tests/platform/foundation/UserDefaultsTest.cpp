#include "platform/foundation/UserDefaults.h"
#include "platform/app/Container.h"
#include "tests/support/TempContainer.h"

#include <gtest/gtest.h>

#include <plist/plist.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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

// Lines the suites sent to the problem sink while it lives.
class ProblemLines {
public:
    ProblemLines()
    {
        UserDefaults::setProblemSink([this](const std::string& line) { m_lines.push_back(line); });
    }
    ~ProblemLines() { UserDefaults::setProblemSink(nullptr); }
    const std::vector<std::string>& lines() const { return m_lines; }

private:
    std::vector<std::string> m_lines;
};

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const std::string kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";

// A file that cannot be read starts the suite empty and says so once, naming the file and why;
// the first synchronize keeps it aside, whole, before writing the suite anew.
TEST(UserDefaultsTest, ADamagedFileStartsTheSuiteEmptyAndIsKeptAside)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;
    };
    const Case cases[] = {
        {"foreign", "not a property list", "cannot be read as a property list"},
        {"cut", kXmlHead + "<key>level</key>\n<string>7</string>\n<key>gold</key>\n<str",
         "cannot be read as a property list"},
        {"empty", "", "it is empty"},
        {"array", kXmlHead.substr(0, kXmlHead.size() - 7) + "<array><string>x</string></array></plist>",
         "it holds no dictionary"},
        {"directory", "", "a directory stands in its place"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ostrel::test::TempContainer container;
        ProblemLines problems;
        std::string path = UserDefaults::pathForSuite(c.name);
        fs::create_directories(fs::path(path).parent_path());
        if (std::string(c.name) == "directory")
            fs::create_directories(path + "/inside");
        else
            std::ofstream(path, std::ios::binary) << c.bytes;

        UserDefaults defaults(c.name);
        EXPECT_TRUE(defaults.unreadable());
        EXPECT_TRUE(defaults.allKeys().empty());
        UserDefaults again(c.name);
        ASSERT_EQ(problems.lines().size(), 1u);
        EXPECT_NE(problems.lines()[0].find(path + " cannot be read"), std::string::npos) << problems.lines()[0];
        EXPECT_NE(problems.lines()[0].find(c.why), std::string::npos) << problems.lines()[0];

        defaults.setString("k", "v");
        EXPECT_TRUE(defaults.synchronize());
        EXPECT_EQ(UserDefaults(c.name).stringForKey("k"), "v");
        if (std::string(c.name) == "directory")
            EXPECT_TRUE(fs::is_directory(path + ".damaged/inside"));
        else
            EXPECT_EQ(fileBytes(path + ".damaged"), c.bytes);
        // The suite made from the file read before does not set the new file aside.
        again.setString("other", "w");
        EXPECT_TRUE(again.synchronize());
        EXPECT_FALSE(fs::exists(path + ".damaged-2"));
    }
}

// The XML form cannot carry a NUL byte, yet a file may hold one inside a string: the string is
// read up to it (the library keeps nothing after it), and so written back; the rest of the suite
// is read as it was, and the file is named once.
TEST(UserDefaultsTest, AStringHoldingNulInAnXmlFileIsReadUpToIt)
{
    ostrel::test::TempContainer container;
    ProblemLines problems;
    std::string path = UserDefaults::pathForSuite("");
    fs::create_directories(fs::path(path).parent_path());
    const std::string nul(1, '\0');
    std::ofstream(path, std::ios::binary) << kXmlHead << "<key>token</key>\n<string>ab" << nul
                                          << "cd</string>\n<key>AppleLanguages</key>\n<array><string>en" << nul
                                          << "x</string><string>fr</string></array>\n"
                                             "<key>level</key>\n<string>7</string>\n</dict>\n</plist>\n";
    UserDefaults defaults("");
    EXPECT_FALSE(defaults.unreadable());
    EXPECT_EQ(defaults.stringForKey("token"), "ab");
    EXPECT_EQ(defaults.stringArrayForKey("AppleLanguages"), (std::vector<std::string> {"en", "fr"}));
    EXPECT_EQ(defaults.stringForKey("level"), "7");
    ASSERT_EQ(problems.lines().size(), 1u);
    EXPECT_NE(problems.lines()[0].find(path + " holds a string with a NUL byte"), std::string::npos);
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults("").stringForKey("token"), "ab");
    EXPECT_EQ(UserDefaults("").stringForKey("level"), "7");
    EXPECT_FALSE(fs::exists(path + ".damaged"));
}

} // namespace
